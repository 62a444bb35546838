#pragma once

#include "records/LibraryEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One library entry as a card: badges, name, family, figures, notes and a row
    of action buttons. It never calls the processor: every button goes to one
    of the callbacks that its window handed down. */
class DexCardComponent : public juce::Component
{
public:
    struct Callbacks
    {
        std::function<void(const juce::String& dnaId)> onActivate;
        std::function<void(const juce::String& dnaId, bool favourite)> onSetFavourite;
        std::function<void(const juce::String& dnaId, const juce::String& name)> onRename;
        std::function<void(const juce::String& dnaId, const juce::String& name)> onExport;
        std::function<void(const juce::String& dnaId, const juce::String& name)> onShowHistory;
        std::function<void(const juce::String& dnaId)> onApprove;
        std::function<void(const juce::String& dnaId)> onRemove;
        std::function<void(const juce::String& dnaId)> onRestore;
    };

    /** The IR Library's compact cards. */
    static constexpr int irLibraryCardHeight = 172;
    /** The other windows' cards: every line of the card and a full button row
        (12 + 24 + 8 + 26 + 104 + 4 + 30 + 12). */
    static constexpr int regularCardHeight = 220;

    static int cardHeight(bool irLibraryMode) { return irLibraryMode ? irLibraryCardHeight : regularCardHeight; }

    DexCardComponent(tarnwhistle::LibraryEntry entry, juce::String activeEntryId, Callbacks callbacks,
                     bool irLibraryMode, int displayIndex);
    ~DexCardComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    bool isActive() const { return entry.dnaId == activeEntryId; }
    bool isRenaming() const { return renaming; }
    const tarnwhistle::LibraryEntry& getEntry() const { return entry; }

private:
    void attachClickHandlers();
    void openInlineEditor();
    void commitCardRename();
    void cancelInlineEditor();
    void closeWindow();
    bool isCompact() const;
    juce::String descriptionText() const;

    tarnwhistle::LibraryEntry entry;
    juce::String activeEntryId;
    Callbacks callbacks;
    bool irLibraryMode;
    juce::TextButton useButton, renameButton, shareButton, favouriteButton, historyButton, removeButton;
    juce::TextEditor renameEditor;
    juce::Rectangle<int> nameArea;
    bool renaming = false;
    int displayIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DexCardComponent)
};
