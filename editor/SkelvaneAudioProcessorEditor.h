#pragma once

#include "editor/EditorDialogs.h"
#include "editor/EditorLayout.h"
#include "editor/PanelOverlayButton.h"
#include "look/TarnwhistleLookAndFeel.h"
#include "records/SceneRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <utility>

class SkelvaneAudioProcessor;
class UpdateCheckResult;
class BrowserWindowHost;

/** The plug-in's one fixed-size window: header, the CHARACTER + IR section, the
    live REVERB VIEW and the shape controls with their macro row. Every control
    is found by its component ID (the member's name; a shape slider by its
    parameter ID, its caption by "caption." and the parameter ID). */
class SkelvaneAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit SkelvaneAudioProcessorEditor(SkelvaneAudioProcessor& owner);
    ~SkelvaneAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent& event) override;

    /** Shows what the update check found. Message thread. */
    void applyUpdateCheckResult(const UpdateCheckResult& result);

    /** DISTANCE: most of the travel goes to the near field, up to the 3.5 m knee. */
    class DistanceSlider : public juce::Slider
    {
    public:
        double valueToProportionOfLength(double value) override;
        double proportionOfLengthToValue(double proportion) override;
    };

    /** An amount shown in percent that also reads typed percentages. */
    class PercentSlider : public juce::Slider
    {
    public:
        juce::String getTextFromValue(double value) override;
        double getValueFromText(const juce::String& text) override;
    };

    static constexpr int shapeSlotCount = tarnwhistle::EditorLayout::shapeSlotCount;

    /** The scene deck's item ids: the commands sit below the scenes' range, so
        no number of scenes reaches them. */
    static constexpr int sceneItemIdBase = 1000;
    static constexpr int saveSceneItemId = 901;
    static constexpr int renameSceneItemId = 902;
    static constexpr int removeSceneItemId = 903;
    /** The item that says why the scenes could not be listed, in their place. */
    static constexpr int sceneStoreFailureItemId = 904;

    /** While a store could not be listed, the timer lists it again through the
        processor every this many ticks (three seconds), so that what it holds
        shows once it can be read, without the user doing anything. */
    static constexpr int storeRetryTicks = 24;

    /** Where prompts, message boxes and file choosers go (the desktop's own
        unless replaced). */
    void setDialogs(std::unique_ptr<tarnwhistle::EditorDialogs> replacement);

    /** What each timer tick does to the panels and the scene deck while the
        window shows: each rebuilds only what its change keys find moved. */
    void refreshPanelsFromProcessor();

    /** The browser windows this editor opens (one at a time). */
    BrowserWindowHost& getBrowserWindows() { return *browserWindows; }
    void mouseDown(const juce::MouseEvent& event) override;

private:
    void timerCallback() override;
    /** Lists each store whose last listing failed again, every storeRetryTicks
        calls while one does. */
    void askFailingStoresAgain();

    void triggerSupportUpdateCheck();
    void refreshSupportLinkText();

    // Character and IR panel.
    void refreshLoadedIrPanel();
    void applyLoadedIrControlState(bool loaded, bool analysisRunning);
    void updateCutTextTooltips();
    void refreshLibrarySummary();
    void refreshCharacterLineage();
    void refreshCharacterSelector();
    void selectBaseCharacterRow();
    void refreshMorphCaption();
    void refreshToggleButtons();
    void toggleWetOnly();
    void beginCaptureFileChooser();
    void removeLoadedIr();
    juce::String currentCharacterName() const;
    juce::String activeStoredCharacterId() const;
    juce::String selectedBaseFamily() const;
    void showActionFailure(const juce::String& title, const juce::Result& result);

    // Macros.
    void applyMacro(int index);

    // Scene deck.
    void refreshSceneDeck();
    void sceneDeckChanged();
    void loadSceneAtIndex(const tarnwhistle::SceneSummary& summary);
    void promptSaveScene();
    void promptRenameScene();
    void saveSceneConfirmed(int result, const juce::String& text);
    void renameSceneConfirmed(int result, const juce::String& text);

    // Character merge, export and import.
    void mergeLoadedIrIntoCharacter();
    void promptExportCurrentCharacter();
    void exportCurrentCharacterChosen(const juce::File& chosen);
    void exportCharacterTo(const juce::File& target);
    void promptImportCharacter();
    void importCharacterChosen(const juce::File& chosen);
    void selectSelectorRow(const juce::String& rowId);
    juce::var currentCharacterLoadState() const;

    void setUpCaptionLabel(juce::Label& label, const juce::String& text, float height, bool centred);
    void setUpShapeSlider(juce::Slider& slider);
    void setUpActionButton(juce::TextButton& button, const juce::String& text);
    void setUpToggleButton(juce::TextButton& button, const juce::String& text);
    void setUpOverlayButton(juce::TextButton& button, const juce::String& tooltip);
    void makeShapeControlsVisible();
    void assignComponentIds();
    void applyStackingOrder();
    void layoutControlColumns(juce::Rectangle<int> area,
                              std::initializer_list<std::pair<juce::Slider*, juce::Label*>> controls);

    void flipSwitchParameter(const char* parameterId, bool wasOn);
    void applyStoredBlendRule();

    int currentStockCharacterIndex() const;
    juce::String currentBaseFamily() const;
    juce::String stockNameAtCurrentIndex() const;

    juce::Slider& shapeSlider(int slot) { return *shapeSliders[static_cast<std::size_t>(slot)]; }
    juce::Label& shapeCaption(int slot) { return shapeCaptions[static_cast<std::size_t>(slot)]; }

    SkelvaneAudioProcessor& audioProcessor;
    std::unique_ptr<TarnwhistleLookAndFeel> lookAndFeel;

    juce::Label titleLabel, taglineLabel, supportLinkLabel;
    juce::Label characterTitleLabel, characterNameLabel, characterHintLabel;
    juce::Label baseCharacterLabel, loadedIrLabel;
    juce::Label loadedIrNameLabel, loadedIrDescriptionLabel;
    juce::Label libraryTitleLabel, librarySummaryLabel, libraryHintLabel;

    juce::ComboBox sceneDeckBox, baseCharacterBox, blendTowardBox;

    std::array<juce::Label, shapeSlotCount> shapeCaptions;
    std::array<std::unique_ptr<juce::Slider>, shapeSlotCount> shapeSliders;

    juce::TextButton earlyToggle, lateToggle;
    juce::TextButton captureLabButton, libraryButton, importButton, exportButton, removeIrButton,
        loadIrButton, mergeButton;
    PanelOverlayButton characterManagerOverlay, irLibraryOverlay;
    juce::TextButton earlyPopOverlay, tailGlowOverlay, wetOnlyOverlay;

    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, shapeSlotCount>
        sliderAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> blendTowardAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> earlyAttachment, lateAttachment;

    juce::Rectangle<int> headerArea, characterSection, reverbViewSection, shapeSection;
    std::array<juce::Rectangle<int>, tarnwhistle::EditorLayout::subPanelCount> subPanelAreas;

    std::array<juce::TextButton, tarnwhistle::EditorLayout::macroCount> macroButtons;
    std::array<juce::Rectangle<int>, tarnwhistle::EditorLayout::macroCount> macroButtonAreas;
    int lastMacroIndex = -1;

    float cachedPredelayMs = -1.0f;
    float cachedDecaySeconds = -1.0f;

    bool updateCheckStarted = false;
    bool updateAvailable = false;
    juce::String latestVersion;
    int updateCheckTicket = 0;

    int ticksSinceStoresAsked = 0;

    juce::String activeSceneId;
    juce::String activeSceneName{"Current Scene"};
    juce::Array<tarnwhistle::SceneSummary> sceneSummaries;
    int cachedSceneVersion = -1;
    bool sceneDeckRebuilding = false;

    float storedBlend = 0.52f;

    // Change detection of the Character and IR panel. The loaded-IR texts and
    // the selector also follow the active Character's name and the host's
    // "spaceCharacter", which move none of the other keys.
    int cachedStatusVersion = -1;
    bool cachedAnalysisRunning = false;
    int cachedPanelLibraryVersion = -1;
    int cachedCaptureProgressVersion = -1;
    int cachedPanelCharacterVersion = -1;
    int cachedPanelStockIndex = -1;
    int cachedSelectorCharacterVersion = -1;
    int cachedSelectorStockIndex = -1;
    int cachedLineageCharacterVersion = -1;
    int cachedSummaryLibraryVersion = -1;
    int cachedSummarySceneVersion = -1;
    juce::String cachedCharacterName;
    juce::String cachedActiveEntryId;
    bool cachedFavouritesOnly = false;
    juce::String cachedSearchText;
    int cachedIrLibrarySortMode = -1;
    bool cachedHasImportedIr = false;
    bool selectorRebuilding = false;
    std::array<juce::String, 6> familyLatestCharacterName;
    int savedIrCount = 0;
    int favouriteIrCount = 0;
    juce::StringArray selectorRowIds, selectorCharacterIds, selectorFamilies;

    // Browsing settings the library windows read and write.
    juce::String librarySearchText;
    bool libraryFavouritesOnly = false;
    int irLibrarySortMode = 0;

    std::unique_ptr<tarnwhistle::EditorDialogs> dialogs;
    juce::TooltipWindow tooltipWindow{this};

    void setUpBrowserWindows();
    std::unique_ptr<BrowserWindowHost> browserWindows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SkelvaneAudioProcessorEditor)
};
