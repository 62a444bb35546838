#pragma once

#include "browsers/DexCardComponent.h"
#include "records/LibraryEntry.h"
#include "records/LibraryHistoryEvent.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace juce
{
inline void PrintTo(const StringArray& strings, std::ostream* os)
{
    *os << "{" << strings.joinIntoString(" | ") << "}";
}
} // namespace juce

namespace tarnwhistle::test
{

/** A library entry with a valid profile; the rest as the test sets it. */
LibraryEntry makeEntry(const juce::String& name, const juce::String& family,
                       LibraryEntryStatus status = LibraryEntryStatus::active, juce::int64 updatedAt = 1000,
                       float confidence = 0.8f, float decaySeconds = 1.5f, bool favourite = false);

/** Writes entries (and optional history events) into the data folder. */
void seedLibrary(const juce::Array<LibraryEntry>& entries);
void seedHistory(const juce::Array<LibraryHistoryEvent>& events);

/** Card callbacks that write each call as one line ("activate id", "favourite id 1", ...). */
DexCardComponent::Callbacks recordingCallbacks(std::vector<std::string>& calls);

/** The component with the ID anywhere below root; fails the test when missing. */
template <typename ComponentType = juce::Component>
ComponentType& findChild(juce::Component& root, const juce::String& componentId)
{
    std::function<juce::Component*(juce::Component&)> search =
        [&](juce::Component& parent) -> juce::Component*
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getComponentID() == componentId)
                return child;
            if (auto* found = search(*child))
                return found;
        }
        return nullptr;
    };
    auto* found = dynamic_cast<ComponentType*>(search(root));
    if (found == nullptr)
        throw std::runtime_error(("no child " + componentId).toStdString());
    return *found;
}

juce::String labelText(juce::Component& root, const juce::String& labelId);

/** A user's click: nothing when the button is disabled, hidden or has no room. */
void click(juce::Button& button);

/** The label's text fits its box: every paragraph, wrapped at the box's width,
    within the lines that its height holds. */
bool labelTextFits(const juce::Label& label);

/** The lines the label's text is drawn on, as the framework's label drawing
    lays it out in its box: that squeezes a line to as little as the label's
    minimum horizontal scale (0.7 when unset) before it breaks it. */
int linesDrawn(const juce::Label& label);

/** Every label below root whose text does not fit; empty when all fit. */
juce::StringArray labelsCutOff(juce::Component& root);

/** The names of the entries, in their order. */
juce::StringArray namesIn(const juce::Array<LibraryEntry>& entries);

/** The component as its window shows it. */
juce::Image windowPicture(juce::Component& component);

/** Writes a picture of the component to TARNWHISTLE_SNAPSHOT_DIR when set. */
void saveSnapshot(juce::Component& component, const juce::String& name);

/** Lets the tests show real top-level windows under a bare X server, as a
    host would: X errors are not fatal while it exists (and after). */
class DesktopWindows
{
public:
    DesktopWindows();
};

} // namespace tarnwhistle::test
