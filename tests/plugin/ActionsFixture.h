#pragma once

#include "library/LibraryStore.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "tests/support/DataRootFixture.h"
#include "tests/support/TimeZone.h"

namespace tarnwhistle::test
{

/** The counters the windows poll, taken together so a test can say which moved. */
struct Counters
{
    int status = 0, library = 0, scene = 0, character = 0;

    static Counters of(const SkelvaneAudioProcessor& p)
    {
        return {p.getStatusVersion(), p.getLibraryVersion(), p.getSceneVersion(), p.getCharacterVersion()};
    }

    /** How far each counter moved since this snapshot, as "status library scene character". */
    juce::String movedIn(const SkelvaneAudioProcessor& p) const
    {
        const auto now = of(p);
        return juce::String(now.status - status) + " " + juce::String(now.library - library) + " " +
               juce::String(now.scene - scene) + " " + juce::String(now.character - character);
    }
};

/** A processor on a data root of its own, with a store on the same root for
    setting up and inspecting what is on disk. */
class ActionsFixture : public DataRootFixture
{
protected:
    ActionsFixture() { useZoneOneHourEastOfUtc(); }

    LibraryStore library{root};
    std::unique_ptr<SkelvaneAudioProcessor> owned = std::make_unique<SkelvaneAudioProcessor>();
    SkelvaneAudioProcessor& processor = *owned;

    static LibraryEntry hallEntry(const juce::String& sourceName = "big_hall.wav")
    {
        LibraryEntry entry;
        entry.sourceName = sourceName;
        entry.profile.valid = true;
        entry.profile.sourceName = sourceName;
        entry.profile.familyName = "Hall";
        entry.profile.predelayMs = 31.0f;
        entry.profile.decaySeconds = 2.3f;
        entry.profile.clarity = 0.2f;
        entry.profile.width = 0.8f;
        entry.profile.damping = 0.4f;
        entry.profile.density = 0.7f;
        entry.profile.spaceSize = 0.8f;
        entry.profile.distanceReferenceMeters = 8.0f;
        entry.profile.earlyMix = 0.5f;
        entry.profile.lateMix = 0.7f;
        entry.profile.primaryCharacterIndex = 1;
        entry.profile.secondaryCharacterIndex = 3;
        entry.profile.morphAmount = 0.25f;
        return entry;
    }

    /** An entry that no capture of hallEntry would count as its duplicate. */
    static LibraryEntry plateEntry(const juce::String& sourceName = "bright_plate.wav")
    {
        auto entry = hallEntry(sourceName);
        entry.profile.familyName = "Plate";
        entry.profile.decaySeconds = 1.1f;
        entry.profile.spaceSize = 0.3f;
        entry.profile.density = 0.2f;
        entry.profile.clarity = -0.4f;
        return entry;
    }

    /** Stores an entry as a capture would; returns it as stored. */
    LibraryEntry storeEntry(const LibraryEntry& entry = hallEntry())
    {
        LibraryEntry stored;
        const auto result = library.captureEntry(entry, {}, &stored, nullptr);
        EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
        return stored;
    }

    juce::File entryFolder(const juce::String& dnaId) const
    {
        return root.getChildFile("Library").getChildFile("Entries").getChildFile(dnaId);
    }

    float raw(const char* id) const { return processor.parameters.getRawParameterValue(id)->load(); }
};

} // namespace tarnwhistle::test
