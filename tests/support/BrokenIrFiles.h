#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle::test
{

/** Something with an IR file's name that holds no IR: what an IR pack copied
    from elsewhere, or a user's own mistakes, can put beside the real files. */
struct BrokenIrFile
{
    const char* what;
    /** A FIFO or a device must never be opened: reading either would block or never end. */
    bool isRegularFile;
    bool (*make)(const juce::File& file);
};

inline const BrokenIrFile brokenIrFiles[] = {
    {"named pipe", false,
     [](const juce::File& file) { return ::mkfifo(file.getFullPathName().toRawUTF8(), 0600) == 0; }},
    {"link to a device", false,
     [](const juce::File& file)
     { return ::symlink("/dev/zero", file.getFullPathName().toRawUTF8()) == 0; }},
    {"sparse file", true,
     [](const juce::File& file)
     {
         // A gigabyte of nothing, of which the disk holds almost none.
         juce::FileOutputStream out(file);
         if (!out.openedOk() || !out.setPosition(juce::int64(1) << 30) || !out.writeByte(0))
             return false;
         out.flush();
         return out.getStatus().wasOk();
     }},
    {"text", true, [](const juce::File& file) { return file.replaceWithText("not audio at all"); }},
};

} // namespace tarnwhistle::test
