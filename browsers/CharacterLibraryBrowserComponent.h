#pragma once

#include "browsers/CaptureDropTargetComponent.h"
#include "browsers/CaptureWindowCounters.h"
#include "browsers/DexGridComponent.h"
#include "library/LegacyCopyNote.h"
#include "records/CaptureRecords.h"

#include <optional>

class SkelvaneAudioProcessor;

/** The IR Library window's content: the active and needs-review entries as
    compact cards, a page at a time, with search, favourites, six sorts and a
    drop zone that captures dropped IR files or folders. Reads the processor on
    its own timer and rebuilds when the library or a capture moved, or when the
    note of what the first-use copy left behind, which its summary line names
    while it is there, was removed or changed. */
class CharacterLibraryBrowserComponent : public CaptureDropTargetComponent, private juce::Timer
{
public:
    struct HeaderActions
    {
        std::function<void()> onChooseSource;
        std::function<void(const juce::String& text)> onSearchChanged;
        std::function<void(bool favouritesOnly)> onFavouritesOnlyChanged;
        std::function<void(int mode)> onSortChanged;
    };

    CharacterLibraryBrowserComponent(SkelvaneAudioProcessor& processor, const juce::String& searchText,
                                     bool favouritesOnly, int sortMode, HeaderActions headerActions,
                                     DexCardComponent::Callbacks callbacks);
    ~CharacterLibraryBrowserComponent() override;

    /** Rebuilds when forced or when a watched counter moved; a timer tick never
        throws away a card rename that is being typed. */
    void refreshIrLibrary(bool force);

    /** Timer ticks (six a second) between two looks at the file of the note
        the summary line names, whether the user removed or changed it, and
        at whether the older data folder's copy, while it is due, came in. */
    static constexpr int noteCheckTicks = 18;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent& event) override;

    DexGridComponent* getGrid() const { return grid.get(); }

private:
    void timerCallback() override;
    void droppedCaptureStarted() override;
    bool isRenamingACard() const;

    HeaderActions headerActions;
    juce::String searchText;
    bool favouritesOnly;
    int sortMode;
    DexCardComponent::Callbacks callbacks;
    tarnwhistle::CaptureProgress lastCaptureProgress;
    juce::Label titleLabel, summaryLabel, descriptionLabel, failureLabel;
    juce::TextEditor searchEditor;
    juce::TextButton favouritesButton, prevButton, nextButton;
    juce::ComboBox sortBox, pageSizeBox;
    juce::Label pageLabel;
    juce::Viewport viewport;
    std::unique_ptr<DexGridComponent> grid;
    CaptureWindowCounters seenCounters;
    int seenLibraryVersion = -1;
    // Found again only when it may have changed, never at every tick.
    std::optional<tarnwhistle::LegacyCopyNote> note;
    int ticksSinceNoteChecked = 0;
    bool noteChanged = false;
    // Why the first-use copy is not in yet, while it is due.
    juce::String copyDue;
    bool copyDueChanged = false;
    bool summaryWraps = false;
    int pageIndex = 0;
    int pageSize = 50;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CharacterLibraryBrowserComponent)
};
