// The scene deck in the header: the stored scenes and three commands.

#include "editor/SkelvaneAudioProcessorEditor.h"
#include "editor/StoreFailureItem.h"
#include "look/TarnwhistleLookAndFeel.h"
#include "plugin/SkelvaneAudioProcessor.h"

using namespace tarnwhistle;

void SkelvaneAudioProcessorEditor::refreshSceneDeck()
{
    // The flag lets sceneDeckChanged ignore anything fired while the items are cleared and added
    // again; it is cleared once the rebuild ends.
    sceneDeckRebuilding = true;

    // The summaries are kept so that sceneDeckChanged can map an item back to its scene: item id
    // sceneItemIdBase + i stands for summary i.
    sceneSummaries = audioProcessor.getScenes();
    sceneDeckBox.clear(juce::dontSendNotification);

    activeSceneId = audioProcessor.getActiveSceneId();
    activeSceneName = audioProcessor.getActiveSceneName();
    if (activeSceneName.isEmpty())
        activeSceneName = "Current Scene";
    // Records the processor's scene version as of this rebuild.
    cachedSceneVersion = audioProcessor.getSceneVersion();

    for (int i = 0; i < sceneSummaries.size(); ++i)
        sceneDeckBox.addItem("Scene: " + sceneSummaries.getReference(i).name, sceneItemIdBase + i);
    // In the scenes' place: choosing it only lists them again.
    const auto failure = audioProcessor.getStoreFailure(SkelvaneAudioProcessor::Store::scenes);
    if (failure.isNotEmpty())
        addStoreFailureItem(sceneDeckBox, sceneStoreFailureItemId, failure);

    // The separator divides the scenes or the failure item from the commands and is left out when
    // there is neither.
    if (!sceneSummaries.isEmpty() || failure.isNotEmpty())
        sceneDeckBox.addSeparator();
    sceneDeckBox.addItem("save current scene", saveSceneItemId);
    sceneDeckBox.addItem("rename current scene", renameSceneItemId);
    sceneDeckBox.addItem("remove current scene", removeSceneItemId);
    // Rename and remove need a stored active scene and stay disabled without its id, while save is
    // always enabled.
    sceneDeckBox.setItemEnabled(renameSceneItemId, activeSceneId.isNotEmpty());
    sceneDeckBox.setItemEnabled(removeSceneItemId, activeSceneId.isNotEmpty());

    // The active scene shows as the deck's text with no item selected: a combo
    // box reports no change when its selected item is chosen again, and choosing
    // the active scene must load it again.
    sceneDeckBox.setSelectedId(0, juce::dontSendNotification);
    sceneDeckBox.getProperties().set(TarnwhistleLookAndFeel::nothingSelectedTextIsValueProperty, true);
    sceneDeckBox.setTextWhenNothingSelected("Scene: " + activeSceneName);

    sceneDeckRebuilding = false;
}

void SkelvaneAudioProcessorEditor::sceneDeckChanged()
{
    // Changes during a rebuild are ignored so that clearing and refilling the box neither loads a
    // scene nor opens a prompt.
    if (sceneDeckRebuilding)
        return;

    const auto id = sceneDeckBox.getSelectedId();
    // Only ids inside the range of the current summaries load a scene; with three scenes that is
    // sceneItemIdBase to sceneItemIdBase + 2.
    if (id >= sceneItemIdBase && id < sceneItemIdBase + sceneSummaries.size())
    {
        loadSceneAtIndex(sceneSummaries[id - sceneItemIdBase]);
    }
    else if (id == saveSceneItemId)
    {
        promptSaveScene();
    }
    else if (id == renameSceneItemId)
    {
        promptRenameScene();
    }
    else if (id == removeSceneItemId && activeSceneId.isNotEmpty())
    {
        // On success the editor forgets the active scene and shows the default name; on failure it
        // keeps both and reports the result.
        const auto result = audioProcessor.deleteScene(activeSceneId);
        if (result.wasOk())
        {
            activeSceneId = {};
            activeSceneName = "Current Scene";
        }
        else
        {
            showActionFailure("Scenes", result);
        }
    }

    // Every branch ends in a rebuild, which also clears the selection so the same item can be
    // chosen again; the prompts answer later and rebuild again then.
    refreshSceneDeck();
}

void SkelvaneAudioProcessorEditor::loadSceneAtIndex(const SceneSummary& summary)
{
    // A failed load leaves the editor's scene fields as they were; the caller rebuilds the deck
    // afterwards either way.
    const auto result = audioProcessor.loadScene(summary.sceneId);
    if (result.failed())
    {
        showActionFailure("Scenes", result);
        return;
    }

    // After a load the id and name are read back from the processor, and the panels showing its
    // state are refreshed before the repaint.
    activeSceneId = audioProcessor.getActiveSceneId();
    activeSceneName = audioProcessor.getActiveSceneName();
    if (activeSceneName.isEmpty())
        activeSceneName = "Current Scene";
    refreshLibrarySummary();
    refreshLoadedIrPanel();
    refreshSceneDeck();
    repaint();
}

void SkelvaneAudioProcessorEditor::promptSaveScene()
{
    // The placeholder name is not offered as the field text, so naming a scene that has no name
    // starts from an empty field. The callback holds a SafePointer because the prompt answers
    // later and the editor may be gone by then.
    dialogs->promptForText(*this,
                           {"Save Current Scene", "Enter a scene name.",
                            activeSceneName == "Current Scene" ? juce::String() : activeSceneName, "Save"},
                           [safeThis = juce::Component::SafePointer<SkelvaneAudioProcessorEditor>(this)](
                               int result, const juce::String& text)
                           {
                               if (safeThis != nullptr)
                                   safeThis->saveSceneConfirmed(result, text);
                           });
}

void SkelvaneAudioProcessorEditor::promptRenameScene()
{
    // With no stored scene there is nothing to rename, so the save prompt opens instead.
    if (activeSceneId.isEmpty())
    {
        promptSaveScene();
        return;
    }

    dialogs->promptForText(*this,
                           {"Rename Current Scene", "Update the scene name.", activeSceneName, "Rename"},
                           [safeThis = juce::Component::SafePointer<SkelvaneAudioProcessorEditor>(this)](
                               int result, const juce::String& text)
                           {
                               if (safeThis != nullptr)
                                   safeThis->renameSceneConfirmed(result, text);
                           });
}

void SkelvaneAudioProcessorEditor::saveSceneConfirmed(int result, const juce::String& text)
{
    // Any result but 1, the confirm button, is a cancel and does nothing.
    if (result != 1)
        return;

    // A name that cleans to nothing goes too: the processor refuses it in words.
    const auto name = juce::File::createLegalFileName(text.trim());
    const auto saved = audioProcessor.saveScene(name);
    if (saved.failed())
    {
        showActionFailure("Scenes", saved);
        refreshSceneDeck();
        return;
    }

    activeSceneId = audioProcessor.getActiveSceneId();
    activeSceneName = audioProcessor.getActiveSceneName();
    // If the processor reports no active name, the name just sent is shown instead.
    if (activeSceneName.isEmpty())
        activeSceneName = name;
    refreshSceneDeck();
}

void SkelvaneAudioProcessorEditor::renameSceneConfirmed(int result, const juce::String& text)
{
    if (result != 1)
        return;

    // The store would name such a scene "Untitled Scene"; from the prompt, a
    // name that cleans to nothing is refused as the save prompt refuses it.
    const auto renamed = juce::File::createLegalFileName(text.trim()).isEmpty()
                             ? juce::Result::fail("Scene name cannot be empty")
                             : audioProcessor.renameScene(activeSceneId, text);
    if (renamed.failed())
    {
        showActionFailure("Scenes", renamed);
        refreshSceneDeck();
        return;
    }

    // Only the name is read back; the active id stays as it was.
    activeSceneName = audioProcessor.getActiveSceneName();
    refreshSceneDeck();
}
