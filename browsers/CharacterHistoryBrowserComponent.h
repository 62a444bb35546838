#pragma once

#include "browsers/CharacterHistoryLaneRowComponent.h"

#include <vector>

/** The Character Manager window's content: one row per stock family and per
    imported lineage, read at opening; it never polls. Rows read while the
    stored Characters could not be listed come with that failure, which the
    window says under its title. */
class CharacterHistoryBrowserComponent : public juce::Component
{
public:
    CharacterHistoryBrowserComponent(std::vector<tarnwhistle::CharacterHistorySlot> rows,
                                     CharacterHistoryCallbacks callbacks,
                                     const juce::String& storeFailure = {});
    ~CharacterHistoryBrowserComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    int getNumRows() const { return rowComponents.size(); }
    CharacterHistoryLaneRowComponent* getRow(int index) const { return rowComponents[index]; }
    /** True while a card's new name is being typed. */
    bool isRenamingANode() const;

private:
    juce::Label titleLabel, subtitleLabel, hintLabel;
    juce::Viewport viewport;
    juce::Component holder;
    juce::TextButton closeButton;
    juce::OwnedArray<CharacterHistoryLaneRowComponent> rowComponents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CharacterHistoryBrowserComponent)
};
