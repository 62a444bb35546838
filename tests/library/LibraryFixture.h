/*
 * Gives each library test a fresh data root from DataRootFixture, a LibraryStore bound to it, and
 * helpers that build the paths the store is expected to use. Other helpers write small WAV
 * sources, make a fixed hall entry and capture entries through the store. The members legacy and
 * store are built from root, so they rely on the base class having set root up first. Every helper
 * either only reads files or goes through the store, so a test sees exactly what the store wrote.
 */
#pragma once

#include "library/LibraryStore.h"
#include "tests/support/DataRootFixture.h"
#include "tests/support/TimeZone.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tarnwhistle::test
{

/** A fresh home per test with the data root where the plug-in puts it, the older
    data folder found relative to it, and a store on that root. */
class LibraryFixture : public DataRootFixture
{
protected:
    juce::File legacy = root.getParentDirectory().getParentDirectory().getChildFile("Tarnwhistle");
    LibraryStore store{root};

    juce::File entriesFolder() const { return root.getChildFile("Library").getChildFile("Entries"); }
    juce::File indexFile() const { return root.getChildFile("Library").getChildFile("index.json"); }

    juce::Array<juce::File> entryFolders() const
    {
        // Not recursive: it returns only the folders directly under Entries, not any subfolders
        // inside an entry.
        return entriesFolder().findChildFiles(juce::File::findDirectories, false);
    }

    /** A short 32-bit float WAV; different seeds give different bytes. */
    juce::File writeWav(const juce::String& name, int seed = 1) const
    {
        // Sources are written to an irs subfolder of the test home, apart from the Library folders
        // the store manages.
        const auto file = home.folder().getChildFile("irs").getChildFile(name);
        file.getParentDirectory().createDirectory();
        // JUCE's FileOutputStream writes from the end of an existing file, so the old file is
        // deleted first and a second call with the same name replaces it.
        file.deleteFile();

        juce::AudioBuffer<float> buffer(2, 256);
        juce::Random random(seed);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(channel, i,
                                 (random.nextFloat() * 2.0f - 1.0f) * std::exp(-0.02f * float(i)));

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(new juce::FileOutputStream(file), 48000.0, 2, 32, {}, 0));
        // The writer flushes and closes the file when the unique_ptr is destroyed at the end of
        // this function, so the file is complete once it is returned.
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
        return file;
    }

    /** A captured-looking entry of the hall family with round feature values. */
    static LibraryEntry hallEntry(const juce::String& sourceName = "big_hall.wav")
    {
        LibraryEntry entry;
        entry.sourceName = sourceName;
        entry.profile.valid = true;
        entry.profile.sourceName = sourceName;
        entry.profile.familyName = "Hall";
        entry.profile.predelayMs = 20.0f;
        entry.profile.decaySeconds = 2.3f;
        entry.profile.clarity = 0.2f;
        entry.profile.width = 0.8f;
        entry.profile.damping = 0.4f;
        entry.profile.density = 0.7f;
        return entry;
    }

    // Captures through the store and returns the entry as the store saved it. If the capture
    // fails, the test records a failure with the store's message, and a default entry is returned.
    LibraryEntry capture(const LibraryEntry& entry, const juce::File& source = {},
                         bool* wasDuplicate = nullptr)
    {
        LibraryEntry stored;
        const auto result = store.captureEntry(entry, source, &stored, wasDuplicate);
        EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
        return stored;
    }

    static juce::MemoryBlock bytesOf(const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData(block);
        return block;
    }
};

} // namespace tarnwhistle::test
