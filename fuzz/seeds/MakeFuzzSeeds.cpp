// Writes the fuzz targets' seed corpus with the project's own writers, so the
// seeds are what the plug-in really saves: fuzz_make_seeds <corpus folder>.

#include "library/CharacterJson.h"
#include "library/HistoryEventJson.h"
#include "library/JsonFile.h"
#include "library/LibraryEntryJson.h"
#include "library/ProfileJson.h"
#include "library/SceneJson.h"
#include "plugin/ProfileState.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "plugin/StateChunkReader.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
using namespace tarnwhistle;

// One profile with every kind of field filled, shared by the state chunk, the library entry and
// the Character seeds.
DnaProfile sampleProfile()
{
    DnaProfile profile;
    profile.valid = true;
    profile.sourceName = juce::String(juce::CharPointer_UTF8("Hall \xc3\xa9t\xc3\xa9.wav"));
    profile.familyName = "Hall";
    profile.analysisConfidence = 0.625f;
    profile.sourceSampleRate = 48000.0;
    profile.sourceChannelCount = 2;
    profile.predelayMs = 12.0f;
    profile.decaySeconds = 2.4f;
    profile.width = 0.8f;
    // Non-empty tap and envelope lists, so the read-back count checks in the store entry compare
    // real lengths rather than zero against zero.
    profile.earlyTaps = {{7.0f, 0.5f, -0.2f, 0.3f, 0.1f}, {13.5f, 0.3f, 0.4f, 0.5f, 0.2f}};
    profile.tailStructure.envelope = {{0.0f, 0.0f}, {250.0f, -18.0f}, {900.0f, -48.0f}};
    profile.tailStructure.midRt = 2.4f;
    return profile;
}

// Writes the text without a Unicode header and with "\n" line endings; false when the file could
// not be replaced.
bool write(const juce::File& file, const juce::String& text)
{
    return file.replaceWithText(text, false, false, "\n");
}

// Saves a fresh processor's state as is, then decodes that chunk, adds a profile child and the
// embedded Character IR properties, and encodes it again in JUCE's XML-to-binary form; false when
// the processor's own chunk does not decode.
bool writeStateChunks(const juce::File& folder)
{
    SkelvaneAudioProcessor processor;
    juce::MemoryBlock plain;
    processor.getStateInformation(plain);

    // A chunk as it looks after an IR was loaded and a Character blended in.
    const auto xml = readStateChunkXml(plain.getData(), static_cast<int>(plain.getSize()));
    if (xml == nullptr)
        return false;
    auto state = juce::ValueTree::fromXml(*xml);
    state.appendChild(profileToValueTree(sampleProfile()), nullptr);
    state.setProperty("embeddedCharacterIrXml", profileToXmlString(sampleProfile()), nullptr);
    state.setProperty("embeddedCharacterIrBlend", 0.5, nullptr);
    juce::MemoryBlock withProfile;
    juce::AudioProcessor::copyXmlToBinary(*state.createXml(), withProfile);

    return folder.getChildFile("default.chunk").replaceWithData(plain.getData(), plain.getSize()) &&
           folder.getChildFile("with-profile.chunk")
               .replaceWithData(withProfile.getData(), withProfile.getSize());
}

// Writes 48 stereo frames at 48 kHz: a pattern of -1, 0 and 1 scaled by 0.5, shifted by one sample
// between channels, under a decay of e^(-0.1 i). At i = 0 the left sample is -0.5 and the right 0;
// at i = 2 the left is 0.5 × e^-0.2, about 0.41.
bool writeAudio(juce::AudioFormat& format, const juce::File& file, int bits,
                const juce::StringPairArray& metadata)
{
    juce::AudioBuffer<float> buffer(2, 48);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample(ch, i, std::exp(-0.1f * static_cast<float>(i)) * (((i + ch) % 3) - 1.0f) * 0.5f);

    // FileOutputStream writes on from the end of an existing file, so the old seed is removed
    // first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out = std::make_unique<juce::FileOutputStream>(file);
    // The writer takes the stream over only when it is made; until then out still owns it and
    // frees it on the early return, and the release below stops a second delete once the writer
    // owns it.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(out.get(), 48000.0, 2, bits, metadata, 0));
    if (writer == nullptr)
        return false;
    out.release();
    return writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}

bool writeIrFiles(const juce::File& folder)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    auto tagged = juce::WavAudioFormat::createBWAVMetadata("room", "tarnwhistle", "ref", juce::Time(), 0, "");
    tagged.set("NumSampleLoops", "1");
    tagged.set("Loop0Start", "4");
    tagged.set("Loop0End", "40");
    tagged.set("NumCuePoints", "1");
    tagged.set("Cue0Identifier", "1");
    tagged.set("Cue0Offset", "8");
    tagged.set("NumCueLabels", "1");
    tagged.set("CueLabel0Identifier", "1");
    tagged.set("CueLabel0Text", "start");
    tagged.set(juce::WavAudioFormat::riffInfoSource, "tarnwhistle");
    tagged.set(juce::WavAudioFormat::riffInfoComment, "comment");
    tagged.set("IXML", "<?xml version=\"1.0\"?><BWFXML><IXML_VERSION>1.5</IXML_VERSION></BWFXML>");

    juce::StringPairArray markers;
    markers.set("NumCuePoints", "1");
    markers.set("Cue0Identifier", "1");
    markers.set("Cue0Offset", "8");
    markers.set("NumCueLabels", "1");
    markers.set("CueLabel0Identifier", "1");
    markers.set("CueLabel0Text", "start");
    markers.set("NumCueNotes", "1");
    markers.set("CueNote0TimeStamp", "0");
    markers.set("CueNote0Identifier", "1");
    markers.set("CueNote0Text", "note");

    // Five IR seeds: WAV at 32 and 16 bits, AIFF at 16 and 24 bits, and FLAC, two of them carrying
    // loop, cue, label, note, RIFF info or iXML metadata; the first failure stops the rest.
    return writeAudio(wav, folder.getChildFile("float.wav"), 32, {}) &&
           writeAudio(wav, folder.getChildFile("tagged.wav"), 16, tagged) &&
           writeAudio(aiff, folder.getChildFile("plain.aif"), 16, {}) &&
           writeAudio(aiff, folder.getChildFile("marked.aif"), 24, markers) &&
           writeAudio(flac, folder.getChildFile("plain.flac"), 16, {});
}

// Scene and Character seeds go to both folders; the library entry, a history of two identical
// newline-ended event lines and a bare profile go only to the store folder.
bool writeStoreFiles(const juce::File& folder, const juce::File& sceneActions)
{
    LibraryEntry entry;
    entry.dnaId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    entry.name = "Hall";
    entry.family = "Hall";
    entry.createdAt = 1700000000000;
    entry.updatedAt = 1700000100000;
    entry.sourceName = "hall.wav";
    entry.tags = {"warm", "big"};
    entry.notes = {"Confidence 63%"};
    entry.profile = sampleProfile();

    LibraryHistoryEvent event;
    event.eventId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    event.dnaId = entry.dnaId;
    event.type = "renamed";
    event.timestamp = 1700000100000;
    event.summary = "Renamed to Hall";

    // A scene holds a real state chunk; a Character its sound and lineage.
    SkelvaneAudioProcessor processor;
    SceneRecord scene;
    scene.sceneId = entry.dnaId;
    scene.name = "Verse";
    scene.createdAt = 1700000000000;
    scene.updatedAt = 1700000100000;
    scene.linkedDnaId = entry.dnaId;
    scene.linkedDnaName = entry.name;
    processor.getStateInformation(scene.stateBlob);

    CharacterRow character;
    character.characterId = entry.dnaId;
    character.name = "Hall v2.1";
    character.family = "Hall";
    character.createdAt = 1700000000000;
    character.updatedAt = 1700000100000;
    character.sourceDnaId = entry.dnaId;
    character.lastIrName = "hall.wav";
    character.blendPercent = "40";
    character.mergeCount = 1;
    // The var holds the object by reference count, so no delete is needed; the sound carries the
    // profile in its JSON form.
    auto* sound = new juce::DynamicObject();
    sound->setProperty("space_size", 0.5);
    sound->setProperty("character_ir_profile", dnaProfileToJson(entry.profile));
    character.parameterState = juce::var(sound);

    // The scene and Character actions read the same files through the processor.
    const auto sceneText = toOneLineJson(sceneToJson(scene));
    const auto characterText = toOneLineJson(characterRowToJson(character));
    // The scene and Character texts are written once for the processor's actions and once for the
    // store readers.
    return write(sceneActions.getChildFile("scene.json"), sceneText) &&
           write(sceneActions.getChildFile("character.json"), characterText) &&
           write(folder.getChildFile("scene.json"), sceneText) &&
           write(folder.getChildFile("character.json"), characterText) &&
           write(folder.getChildFile("entry.json"), toOneLineJson(libraryEntryToJson(entry))) &&
           write(folder.getChildFile("history.jsonl"), toOneLineJson(historyEventToJson(event)) + "\n" +
                                                           toOneLineJson(historyEventToJson(event)) + "\n") &&
           write(folder.getChildFile("profile.json"), toOneLineJson(dnaProfileToJson(entry.profile)));
}
} // namespace

int main(int argc, char** argv)
{
    // Without exactly one folder argument the usage goes to stderr and the exit code is 2.
    if (argc != 2)
    {
        std::cerr << "usage: fuzz_make_seeds <corpus folder>\n";
        return 2;
    }

    // Keeps JUCE's framework started for the whole run, around the processors and audio writers
    // made below.
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File corpus(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    // Makes a named subfolder and returns it even if creation failed; such a failure shows up when
    // the writes into it fail.
    const auto folder = [&corpus](const char* name)
    {
        auto result = corpus.getChildFile(name);
        result.createDirectory();
        return result;
    };

    // A legacy preset holds a state chunk byte for byte.
    const bool ok = writeStateChunks(folder("state_chunk")) && writeStateChunks(folder("legacy_preset")) &&
                    writeIrFiles(folder("ir_file")) &&
                    writeStoreFiles(folder("store_json"), folder("scene_actions"));
    // The chain above stops at its first failure, so later folders are neither made nor filled;
    // both chunk folders get the same seeds, and the exit code is 0 only when every write
    // succeeded.
    std::cerr << (ok ? "seeds written to " : "could not write every seed to ") << corpus.getFullPathName()
              << "\n";
    return ok ? 0 : 1;
}
