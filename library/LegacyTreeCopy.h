#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tarnwhistle
{

/** Copies the real folders and regular files below an older data folder into a
    new folder, each file checked whole, and keeps, for everything it could not
    copy, where it is below the older folder and why it stayed there. Nothing in
    the older folder is changed.

    Links, pipes, devices and sockets are left behind without a word: a link
    could lead back up the tree (and copy for ever) or out of the older folder,
    and opening a pipe, device or socket to copy it would block. */
class LegacyTreeCopy
{
public:
    struct LeftBehind
    {
        juce::String path; // below the older folder, "/" after a folder's name
        juce::String reason;
    };

    /** False only when target itself could not be created. Anything below
        source that could not be copied is left behind; the rest is copied. */
    bool copy(const juce::File& source, const juce::File& target);

    const std::vector<LeftBehind>& leftBehind() const noexcept { return left; }

    /** Plain text for the user: what stayed behind and why, and where to find it. */
    juce::String noteText(const juce::File& source) const;

private:
    void copyFolder(const juce::File& source, const juce::File& target, const juce::String& path);
    void leave(const juce::String& path, const juce::String& reason);

    std::vector<LeftBehind> left;
};

} // namespace tarnwhistle
