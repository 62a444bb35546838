/*
 * Prepares a test-only data folder for each editor test: SetUp makes the processor, saves two
 * scenes from its default state, stores one Hall Character and captures one IR. The editor is made
 * only by openEditor, which hands it a FakeEditorDialogs so that prompts and warnings are
 * recorded, not shown. The helpers drive combo boxes and buttons as a user would and read back
 * what the deck shows. TearDown destroys the editor before the processor it was built over.
 */
#include "tests/editor/SeededEditorFixture.h"

#include "library/CharacterStore.h"
#include "library/DataRoot.h"
#include "library/SceneStore.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestAudioFiles.h"

namespace tarnwhistle::test
{

void SeededEditorFixture::SetUp()
{
    // IR source files live inside the temporary home, apart from the data directory.
    irs = home.folder().getChildFile("irs");
    irs.createDirectory();
    processor = std::make_unique<SkelvaneAudioProcessor>();

    const auto root = getDataDirectory();
    SceneStore scenes(root);
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    // Vocal Booth is saved first and becomes firstSceneId, Drum Hall second and becomes
    // secondSceneId; the time value only selects which id gets set.
    for (const auto& [name, time] : {std::pair<const char*, juce::int64>{"Vocal Booth", 1}, {"Drum Hall", 2}})
    {
        SceneRecord scene;
        scene.sceneId = juce::Uuid().toDashedString();
        scene.name = name;
        // Both scenes hold the same state blob, taken from a freshly made processor.
        scene.stateBlob = state;
        ASSERT_TRUE(scenes.saveScene(scene).wasOk());
        (time == 1 ? firstSceneId : secondSceneId) = scene.sceneId;
        juce::Thread::sleep(5); // distinct update times keep the list order fixed
    }

    CharacterRow character;
    character.characterId = juce::Uuid().toDashedString();
    character.name = "Hall(1)+Old Church";
    character.family = "Hall";
    character.managerRowId = "stock:Hall";
    character.managerSelectedCharacterId = character.characterId;
    character.lastIrName = "Old Church";
    character.blendPercent = "40%";
    character.mergeCount = 1;
    character.parameterState = processor->createSoundSnapshot();
    CharacterStore characters(root);
    ASSERT_TRUE(characters.saveCharacter(character).wasOk());
    // storedCharacter keeps the row as it was read back from the store, so tests compare against
    // what was actually stored.
    storedCharacter = *characters.loadCharacter(character.characterId);

    captureIr("big_church.wav");
}

void SeededEditorFixture::TearDown()
{
    // The editor goes first because it was constructed over the processor.
    editor.reset();
    processor.reset();
}

void SeededEditorFixture::captureIr(const juce::String& fileName)
{
    const auto file = irs.getChildFile(fileName);
    const auto noise = makeDecayingNoise(2, 48000, 48000.0, 1.4, 7);
    ASSERT_TRUE(writeTestAudioFile(file, noise, 48000.0));
    processor->captureIrFileToLibrary(file);
    // The capture's analysis runs in the background, so the message loop is run until it ends,
    // then the profile must be loaded.
    ASSERT_TRUE(runMessageLoopUntil([this] { return !processor->isAnalysisRunning(); }));
    ASSERT_TRUE(processor->hasImportedIrProfile());
}

void SeededEditorFixture::openEditor()
{
    editor = std::make_unique<SkelvaneAudioProcessorEditor>(*processor);
    auto fake = std::make_unique<FakeEditorDialogs>();
    // After setDialogs the editor owns the fake; the fixture keeps only a raw pointer, valid while
    // the editor lives.
    dialogs = fake.get();
    editor->setDialogs(std::move(fake));
}

juce::String SeededEditorFixture::deckText() const
{
    auto& deck = child<juce::ComboBox>("sceneDeckBox");
    // A selected id of 0 means nothing is selected, and then the deck shows its placeholder text.
    return deck.getSelectedId() != 0 ? deck.getText() : deck.getTextWhenNothingSelected();
}

juce::StringArray SeededEditorFixture::comboItems(const juce::String& componentId) const
{
    auto& box = child<juce::ComboBox>(componentId);
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add(box.getItemText(i));
    return items;
}

void SeededEditorFixture::choose(const juce::String& componentId, int itemId)
{
    // sendNotificationSync makes the editor's handler run before choose returns, so the test can
    // check the result at once.
    child<juce::ComboBox>(componentId).setSelectedId(itemId, juce::sendNotificationSync);
}

void SeededEditorFixture::click(const juce::String& buttonId)
{
    auto& button = child<juce::Button>(buttonId);
    // A disabled button would ignore the click, so this is asserted first.
    ASSERT_TRUE(button.isEnabled()) << buttonId;
    button.triggerClick();
    // A click is delivered through the message loop.
    pumpMessages(20);
}

} // namespace tarnwhistle::test
