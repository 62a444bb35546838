// What the worst outside input the gates accept costs, beside an ordinary input
// of the same size, for every road outside input takes: a host's state chunk
// (set, then get as a host saving its session does), a scene (listed, loaded
// and saved again), a legacy preset (converted and loaded), a Character file
// (listed, and imported), the library's store files (an entry listed and
// loaded, its history read, a profile import) and an IR file (read).
//
// Every input is exactly at its road's size cap (an IR file, which has none,
// is 2 MiB of 16-bit stereo audio with its metadata at the gate's bounds). The
// ordinary one holds one long value; the others hold what the framework's
// readers and writers work hardest on, as much of it as the gate takes: names
// on one element or object, distinct names, elements, attributes, values,
// references, cue points, labels, loops and markers. A shape the gate refuses
// is named and not timed. After the timings the program prints, for each road,
// the ordinary time, the slowest accepted shape and their ratio, in CPU time
// of the calling thread (every road runs on it), which the other loads of a
// shared machine leave alone.

#include "analysis/IrFileGate.h"
#include "analysis/IrFileReader.h"
#include "library/CharacterStore.h"
#include "library/DataDirectories.h"
#include "library/DataRoot.h"
#include "library/JsonFile.h"
#include "library/LibraryStore.h"
#include "library/ProfileJson.h"
#include "library/SceneJson.h"
#include "library/SceneStore.h"
#include "library/StorePaths.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "plugin/StateChunkReader.h"
#include "records/FolderLister.h"
#include "records/OutsideText.h"
#include "records/StateChunkLimit.h"
#include "tests/plugin/StateChunks.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace tarnwhistle;

// Every state-chunk case is built so that the chunk, header and terminator included, comes to
// exactly this many bytes; the gate is run on that same byte count.
constexpr std::size_t stateCap = static_cast<std::size_t>(maxStateChunkBytes);
constexpr std::size_t storeCap = maxStoreTextBytes;
// 2u << 20 is 2,097,152 bytes. Each IR file, ordinary or shaped, is built to about this size,
// whatever metadata it carries.
constexpr std::size_t irFileBytes = 2u << 20;
// The one id that every store file in this run is written under and loaded by. The scene,
// Character, entry and history paths all derive from it, and the fixed member texts below repeat
// the same id.
const juce::String recordId{"0f8fad5b-d9cb-469f-a165-70867728950e"};

// Left-pads with zeros up to digits characters, so number(42) gives "000042". A value already
// longer than digits keeps all its digits, because jmax holds the pad count at zero.
std::string number(int value, int digits = 6)
{
    auto text = std::to_string(value);
    return std::string(static_cast<std::size_t>(juce::jmax(0, digits - static_cast<int>(text.size()))), '0') +
           text;
}

// ---------------------------------------------------------------- inputs
// Each shape is given the bytes it may use and returns at most that many; the
// rest of the input is filled with one long value, so that every input of a
// road has the same size.
using Shape = std::function<std::string(std::size_t budget)>;

/** Distinct names, each sorting before the last: the framework's pool of names
    keeps them sorted, so each new one goes to its front. */
std::string name(int index)
{
    // name(0) is "a9999999" and name(1) is "a9999998". Every name is 8 bytes, and the names stay
    // distinct for indexes 0 to 9,999,999.
    return "a" + number(9999999 - index, 7);
}

// XML: attributes on the root, or children of it.
struct XmlPart
{
    // The attributes go into the root's start tag, between stateVersion and hostPad. The children
    // go after the fixed PARAM element and before the closing tag.
    std::string attributes, children;
};
using XmlShape = std::function<XmlPart(std::size_t budget)>;

/** count attributes, named from the firstName'th name on, at most budget bytes. */
std::string attributeRun(int count, std::size_t budget, int firstName)
{
    std::string out;
    // Each attribute (space, 8-byte name, =''), is 12 bytes. The loop stops once fewer than 14
    // bytes of budget remain, so the run never exceeds budget.
    for (int i = 0; i < count && out.size() + 14 <= budget; ++i)
        out += " " + name(firstName + i) + "=''";
    return out;
}

// Room left for the wrapper's own names and elements.
constexpr int spareNames = 64;
// The shapes draw distinct names only from this many, which leaves the gate's name count room for
// the wrapper's own names (PARAMETERS, PARAM, stateVersion, hostPad and the rest).
constexpr int manyNames = maxOutsideTextNames - spareNames;
// Element and attribute totals keep a fixed margin under the gate's caps, so the wrapper's own
// elements and attributes still fit.
constexpr int manyElements = maxXmlElements - 32;
constexpr int manyAttributes = maxXmlAttributes - 64;

const std::vector<std::pair<const char*, XmlShape>>& xmlShapes()
{
    // Built once on first use. Each entry pairs the label printed for the shape with the maker
    // that fills a byte budget.
    static const std::vector<std::pair<const char*, XmlShape>> shapes{
        {"attributes on the root",
         [](std::size_t budget)
         {
             // stateVersion and hostPad are the root's two others.
             return XmlPart{attributeRun(maxXmlAttributesPerElement - 2, budget, 0), {}};
         }},
        {"elements full of names",
         [](std::size_t budget)
         {
             XmlPart part;
             // Element i holds attributes i*per through (i+1)*per-1, so the loop ends before the
             // total attribute count passes manyAttributes.
             for (int i = 0; (i + 1) * maxXmlAttributesPerElement <= manyAttributes; ++i)
             {
                 // The starting name wraps modulo manyNames minus one element's worth. Each
                 // element then uses a full run of consecutive names that lies inside the pool of
                 // manyNames.
                 const auto first =
                     (i * maxXmlAttributesPerElement) % (manyNames - maxXmlAttributesPerElement);
                 const auto element = "<e" + attributeRun(maxXmlAttributesPerElement, budget, first) + "/>";
                 // The first element that would overrun the budget ends the run. The part stays
                 // within budget.
                 if (part.children.size() + element.size() > budget)
                     break;
                 part.children += element;
             }
             return part;
         }},
        {"elements of distinct types",
         [](std::size_t budget)
         {
             XmlPart part;
             // Each child is "<" plus an 8-byte name plus "/>", 11 bytes. Once i passes manyNames
             // the names repeat, so the count of distinct names stays under the gate's cap.
             for (int i = 0; i < manyElements && part.children.size() + 12 <= budget; ++i)
                 part.children += "<" + name(i % manyNames) + "/>";
             return part;
         }},
        {"children",
         [](std::size_t budget)
         {
             XmlPart part;
             // Every child has the same 4-byte name, so this shape tests element count alone, with
             // no new names.
             for (int i = 0; i < manyElements && part.children.size() + 4 <= budget; ++i)
                 part.children += "<P/>";
             return part;
         }},
        {"profile children between others",
         [](std::size_t budget)
         {
             XmlPart part;
             // Each pair is 22 + 4 = 26 bytes and holds two elements. Capping the pairs at
             // manyElements / 2 keeps the element total under manyElements.
             for (int i = 0; i < manyElements / 2 && part.children.size() + 26 <= budget; ++i)
                 part.children += "<IMPORTED_IR_PROFILE/><P/>";
             return part;
         }},
        {"references in one value",
         [](std::size_t budget)
         {
             // As many references as the gate takes in a value this long.
             const auto length = budget - 16;
             // The count is chosen so that references times value length stays within 2^30. For a
             // 1 MiB value that gives 1,024 references, a stride of 1,024, and segments of "&amp;"
             // plus 1,019 'r'. When the value is longer than 2^30 the count is zero, and jmax
             // makes the stride the whole length.
             const auto references = (std::size_t(1) << 30) / length;
             std::string value;
             const auto stride = length / juce::jmax<std::size_t>(1, references);
             while (value.size() + stride <= length)
                 value += "&amp;" + std::string(stride > 5 ? stride - 5 : 0, 'r');
             // The value goes into one extra root attribute. It adds a name but no elements.
             return XmlPart{" hostNote='" + value + "'", {}};
         }},
    };
    return shapes;
}

/** A state chunk of exactly the state cap around the part. */
std::string stateChunkText(const XmlPart& part)
{
    // The root's own attributes come in the order stateVersion, then the part's attributes, then
    // hostPad. Tail opens with the '>' that closes the root's start tag.
    const std::string head = "<PARAMETERS stateVersion=\"7\"";
    const std::string tail = "><PARAM id=\"mix\" value=\"0.4\"/>";
    const std::string close = "</PARAMETERS>";
    // The leading 8 + 1 counts the chunk header and terminator that the caller's wrapping adds.
    // The literal " hostPad=''" counts the attribute around the padding.
    const auto fixed = 8 + 1 + head.size() + tail.size() + close.size() + part.attributes.size() +
                       part.children.size() + std::string(" hostPad=''").size();
    // The pad fills the chunk out to stateCap. If the part alone already exceeds the cap, the pad
    // is empty and the chunk runs over, and gateTakes then refuses it.
    const auto pad = stateCap > fixed ? stateCap - fixed : 0;
    return head + part.attributes + " hostPad='" + std::string(pad, 'p') + "'" + tail + part.children + close;
}

std::size_t stateBudget()
{
    // The chunk's header and terminator, the text around the part and a margin.
    const auto empty = stateChunkText({});
    // The only lowercase 'p' in the empty chunk is padding, so this count is the pad length. The
    // rest of empty.size() is fixed wrapper text.
    const auto pad = static_cast<std::size_t>(std::count(empty.begin(), empty.end(), 'p'));
    // A part of this size still leaves the pad at 16 bytes or more.
    return stateCap - 9 - (empty.size() - pad) - 16;
}

// JSON: a value placed as a member of a valid store object.
constexpr int manyValues = maxJsonValues - 64;

// Builds count zero-valued members, each 12 bytes plus a separating comma. objectOf(2, 0) gives
// {"a9999999":0,"a9999998":0}.
std::string objectOf(int count, int firstName)
{
    std::string out = "{";
    for (int i = 0; i < count; ++i)
        out += (i > 0 ? "," : "") + std::string("\"") + name(firstName + i) + "\":0";
    return out + "}";
}

const std::vector<std::pair<const char*, Shape>>& jsonShapes()
{
    static const std::vector<std::pair<const char*, Shape>> shapes{
        {"members of one object", [](std::size_t) { return objectOf(maxJsonMembersPerObject, 0); }},
        {"objects full of names",
         [](std::size_t budget)
         {
             std::string out = "[";
             // Each object counts as its members plus itself toward the value total, so the loop
             // ends before that total reaches manyValues.
             for (int i = 0; (i + 1) * (maxJsonMembersPerObject + 1) < manyValues; ++i)
             {
                 const auto first = (i * maxJsonMembersPerObject) % (manyNames - maxJsonMembersPerObject);
                 const auto object = (i > 0 ? "," : "") + objectOf(maxJsonMembersPerObject, first);
                 // The +1 keeps a byte for the closing ']'.
                 if (out.size() + object.size() + 1 > budget)
                     break;
                 out += object;
             }
             return out + "]";
         }},
        {"items of one array",
         [](std::size_t budget)
         {
             std::string out = "[0";
             // Each item adds 2 bytes. The extra byte in the check is kept for the closing ']'.
             for (int i = 1; i < manyValues && out.size() + 3 <= budget; ++i)
                 out += ",0";
             return out + "]";
         }},
        {"empty objects",
         [](std::size_t budget)
         {
             std::string out = "[{}";
             // Each ",{}" adds 3 bytes. The number of objects is held to half of manyValues.
             for (int i = 1; i < manyValues / 2 && out.size() + 4 <= budget; ++i)
                 out += ",{}";
             return out + "]";
         }},
        {"escapes in one string",
         [](std::size_t budget)
         {
             std::string out = "\"";
             while (out.size() + 7 <= budget)
                 out += "\\u00e9";
             return out + "\"";
         }},
    };
    return shapes;
}

/** Wraps the value as the member x_bench of the object whose members come
    first, padded with a long string to exactly size bytes. */
std::string jsonObject(const std::string& members, const std::string& value, std::size_t size)
{
    // With no members, value "0" and size 30, head is {"x_bench":0,"x_pad":" (22 bytes), tail is 2
    // bytes, and the pad is 6. Below the head and tail total, the pad is empty and the result is
    // longer than size.
    const auto head = "{" + members + (members.empty() ? "" : ",") + "\"x_bench\":" + value + ",\"x_pad\":\"";
    const std::string tail = "\"}";
    const auto pad = size > head.size() + tail.size() ? size - head.size() - tail.size() : 0;
    return head + std::string(pad, 'p') + tail;
}

std::size_t jsonBudget(const std::string& members, std::size_t size)
{
    // This is the wrapper's length with the one-byte value "0" and no pad, plus one byte,
    // subtracted from size. A value of this many bytes leaves a pad of at least 2 and an object of
    // exactly size bytes.
    return size - jsonObject(members, "0", 0).size() - 1;
}

// ---------------------------------------------------------------- roads
juce::ScopedJuceInitialiser_GUI* framework = nullptr;

// Created on first use and shared by every road and case that calls it. Scenes, state and imports
// from earlier runs stay in it.
SkelvaneAudioProcessor& processor()
{
    static auto* instance = new SkelvaneAudioProcessor();
    return *instance;
}

juce::File root()
{
    // Each store path the roads write, clear or read is built from this folder. main points HOME
    // at the run's own folder before any call.
    return getDataDirectory();
}

void write(const juce::File& file, const std::string& bytes)
{
    // The parent is created first, because clearStores or removeTree may have just removed it.
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.data(), bytes.size());
}

std::string sceneFile(const juce::MemoryBlock& state, const std::string& value, std::size_t size)
{
    SceneRecord scene;
    scene.sceneId = recordId;
    scene.name = "Bench";
    scene.stateBlob = state;
    // The scene is serialized to one line and its outer braces are stripped. Its members then sit
    // beside x_bench and x_pad in one object padded to size.
    auto members = toOneLineJson(sceneToJson(scene)).toStdString();
    members = members.substr(1, members.size() - 2);
    return jsonObject(members, value, size);
}

// A fixed, well-formed record for each store road. The shaped value is added beside these members
// as the extra member x_bench.
const std::string characterMembers =
    "\"format_version\":2,\"kind\":\"tarnchar\",\"character_id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\","
    "\"name\":\"Hall\",\"family\":\"Hall\",\"created_at\":\"2023-11-14T22:13:20.000Z\","
    "\"updated_at\":\"2023-11-14T22:15:00.000Z\",\"parameter_state\":{\"space_size\":0.5}";
const std::string entryMembers =
    "\"format_version\":1,\"dna_id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"name\":\"Hall\","
    "\"family\":\"Hall\",\"status\":\"active\",\"created_at\":\"2023-11-14T22:13:20.000Z\","
    "\"updated_at\":\"2023-11-14T22:15:00.000Z\",\"profile\":{\"valid\":true,\"decay_seconds\":2.4}";
const std::string historyMembers =
    "\"event_id\":\"7c9e6679-7425-40de-944b-e07fc1f90ae7\",\"dna_id\":\"0f8fad5b-d9cb-469f-a165-"
    "70867728950e\","
    "\"type\":\"renamed\",\"timestamp\":\"2023-11-14T22:15:00.000Z\",\"summary\":\"Renamed to Hall\"";
const std::string profileMembers = "\"valid\":true,\"family_name\":\"Hall\",\"decay_seconds\":2.4";

/** One road: what is written before the clock runs, and what runs under it. */
struct Road
{
    // Must match a Case's kind exactly, because main pairs cases with roads by this text.
    const char* kind;
    // Runs with the clock paused, and writes the input wherever the road reads it.
    std::function<void(const std::string& input)> prepare;
    // The only work that is timed.
    std::function<void()> run;
};

void clearStores()
{
    // Removes the scene, Character, library-entry and Presets folders, then recreates the store
    // folders. Each prepare leaves only the one file it writes, so each listing finds one record.
    for (const auto& folder : {sceneFileFor(root(), recordId).getParentDirectory(),
                               characterFileFor(root(), recordId).getParentDirectory(),
                               libraryEntriesDirectory(root()), root().getChildFile("Presets")})
        FolderLister::removeTree(folder);
    ensureLibraryDirectories(root());
    ensureScenesDirectory(root());
    ensureCharactersDirectory(root());
}

juce::File importFile()
{
    // Lies beside the data folder, not in it, so clearStores and the legacy road's removal of the
    // whole root leave it alone.
    return root().getParentDirectory().getChildFile("bench-import.tarncharacter");
}

Road irRoad(const char* kind, const char* extension)
{
    // The extension matches the road's format. gateTakes picks the same extension from the "FORM"
    // prefix when it checks the file.
    const auto file = importFile().withFileExtension(extension);
    return {kind, [file](const std::string& input) { write(file, input); },
            [file]
            {
                juce::String error;
                // The error text is discarded. Keeping the result stops the read from being
                // optimized away.
                benchmark::DoNotOptimize(readIrFile(file, error));
            }};
}

std::vector<Road> roads()
{
    // The input is copied into pendingState during the untimed prepare, so the copy is not timed.
    // savedState receives each get and is reused.
    static juce::MemoryBlock pendingState;
    static juce::MemoryBlock savedState;
    return {
        {"state chunk: set and get",
         [](const std::string& input) { pendingState.replaceAll(input.data(), input.size()); },
         []
         {
             // The chunk is set, and the state is then read back out, as a host saving its session
             // does.
             processor().setStateInformation(pendingState.getData(),
                                             static_cast<int>(pendingState.getSize()));
             processor().getStateInformation(savedState);
         }},
        {"scene: list, load, save",
         [](const std::string& input)
         {
             clearStores();
             // The scene file is written at recordId's path, so loadScene below finds it by that
             // id.
             write(sceneFileFor(root(), recordId), input);
         },
         []
         {
             benchmark::DoNotOptimize(processor().getScenes());
             processor().loadScene(recordId);
             // Saving writes a new scene. The next prepare's clearStores removes it, so every
             // iteration lists the same single file.
             processor().saveScene("Bench Saved");
         }},
        {"legacy preset: convert, load",
         [](const std::string& input)
         {
             // The whole root is removed, so no scene written by an earlier iteration remains
             // beside the preset. Only the scenes folder is recreated before the preset is written
             // under Presets.
             FolderLister::removeTree(root());
             ensureScenesDirectory(root());
             write(root().getChildFile("Presets").getChildFile("Old.tarnpreset"), input);
         },
         []
         {
             SceneStore store(root());
             // Lists the scenes, which include whatever was made from the preset, and loads each
             // one through the shared processor.
             for (const auto& scene : store.listScenes())
                 processor().loadScene(scene.sceneId);
         }},
        {"Character file: listing",
         [](const std::string& input)
         {
             clearStores();
             write(characterFileFor(root(), recordId), input);
         },
         [] { benchmark::DoNotOptimize(CharacterStore(root()).listCharacters()); }},
        {"Character file: import",
         [](const std::string& input)
         {
             clearStores();
             write(importFile(), input);
         },
         [] { processor().importCharacterFile(importFile()); }},
        {"library entry: list, load",
         [](const std::string& input)
         {
             clearStores();
             // The entry's dna.json is the only file in the library entries folder. Listing and
             // loading by recordId both reach it.
             write(entryDirectoryFor(root(), recordId)->getChildFile("dna.json"), input);
         },
         []
         {
             const LibraryStore store(root());
             benchmark::DoNotOptimize(store.listEntries(true));
             benchmark::DoNotOptimize(store.loadEntry(recordId));
         }},
        {"history line",
         [](const std::string& input)
         {
             clearStores();
             // A newline is appended so the file holds one complete history line of the input.
             write(historyFileFor(root(), recordId), input + "\n");
         },
         [] { benchmark::DoNotOptimize(LibraryStore(root()).readHistory(recordId)); }},
        {"profile file", [](const std::string& input) { write(importFile(), input); },
         [] { benchmark::DoNotOptimize(dnaProfileFromJson(readJsonFile(importFile()))); }},
        irRoad("IR file: WAV", "wav"),
        irRoad("IR file: AIFF", "aif"),
    };
}

// ---------------------------------------------------------------- IR files
void putLittle(std::string& out, juce::uint32 value, int bytes = 4)
{
    // Least significant byte first: putLittle(out, 48000) appends 0x80 0xBB 0x00 0x00.
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

void putBig(std::string& out, juce::uint32 value, int bytes = 4)
{
    // Most significant byte first: putBig(out, 2, 2) appends 0x00 0x02.
    for (int i = bytes; --i >= 0;)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::string chunk(const char* id, const std::string& body, bool aiff)
{
    // The chunk is a 4-byte id, then the body size in the container's byte order, then the body.
    // The size field leaves out the pad byte that evens an odd body.
    std::string out(id, 4);
    aiff ? putBig(out, static_cast<juce::uint32>(body.size()))
         : putLittle(out, static_cast<juce::uint32>(body.size()));
    out += body;
    if (body.size() & 1)
        out += '\0';
    return out;
}

constexpr std::size_t metadataCap = static_cast<std::size_t>(maxIrMetadataChunkBytes);

/** A 16-bit stereo file of exactly irFileBytes: the chunks, then audio to the end. */
std::string irFile(const std::string& chunks, bool aiff)
{
    std::string head, body;
    if (aiff)
    {
        std::string comm;
        // The COMM body holds 2 channels, a frame count filled in later, 16 bits per sample and
        // the 10-byte sample rate field, 18 bytes in all.
        putBig(comm, 2, 2);
        const auto frameCountAt = comm.size();
        putBig(comm, 0);
        putBig(comm, 16, 2);
        comm += std::string("\x40\x0e\xbb\x80\0\0\0\0\0\0", 10);
        // 12 bytes of FORM header, 8 of COMM header, the COMM body, the extra chunks, and 16 for
        // SSND's header plus its 8-byte offset and block size. With no extra chunks this is 54,
        // giving (2,097,152 − 54) / 4 = 524,274 frames.
        const auto fixed = 12 + 8 + comm.size() + chunks.size() + 16;
        const auto frames = static_cast<juce::uint32>((irFileBytes - fixed) / 4);
        std::string count;
        putBig(count, frames);
        // The frame count is patched in only now, because it depends on the size of the COMM chunk
        // that contains it.
        comm.replace(frameCountAt, 4, count);
        std::string ssnd(8, '\0');
        for (juce::uint32 i = 0; i < frames; ++i)
            putBig(ssnd, (i * 7919u) & 0xffffffffu);
        body = chunk("COMM", comm, true) + chunks + chunk("SSND", ssnd, true);
        head = "FORM";
        putBig(head, static_cast<juce::uint32>(body.size() + 4));
        return head + "AIFF" + body;
    }

    std::string fmt;
    // A 16-byte fmt body: format tag 1, 2 channels, 48,000 frames a second, 192,000 bytes a
    // second, 4 bytes a frame, 16 bits a sample.
    putLittle(fmt, 1, 2);
    putLittle(fmt, 2, 2);
    putLittle(fmt, 48000);
    putLittle(fmt, 48000 * 4);
    putLittle(fmt, 4, 2);
    putLittle(fmt, 16, 2);
    // 12 bytes of RIFF header, the 8-byte fmt header plus its body, the extra chunks and the data
    // header. With no extra chunks this is 44, and the data comes to 2,097,108 bytes, so the file
    // is exactly 2,097,152 bytes.
    const auto fixed = 12 + 8 + fmt.size() + chunks.size() + 8;
    std::string data;
    for (std::size_t i = 0; data.size() + 4 <= irFileBytes - fixed; ++i)
        putLittle(data, static_cast<juce::uint32>(i * 7919u));
    body = chunk("fmt ", fmt, false) + chunks + chunk("data", data, false);
    head = "RIFF";
    putLittle(head, static_cast<juce::uint32>(body.size() + 4));
    return head + "WAVE" + body;
}

const std::vector<std::pair<const char*, std::function<std::string()>>>& irShapes()
{
    // Each maker returns a whole file. cases() files a shape under the AIFF road only when its
    // output starts with "FORM", which holds for the last shape alone.
    static const std::vector<std::pair<const char*, std::function<std::string()>>> shapes{
        {"iXML full of names",
         []
         {
             std::string xml = "<BWFXML>";
             // Elements are built as in "elements full of names". The check keeps the closing
             // </BWFXML> (9 bytes) inside the metadata cap.
             for (int i = 0; (i + 1) * maxXmlAttributesPerElement <= manyAttributes; ++i)
             {
                 const auto first =
                     (i * maxXmlAttributesPerElement) % (manyNames - maxXmlAttributesPerElement);
                 const auto element =
                     "<e" + attributeRun(maxXmlAttributesPerElement, metadataCap, first) + "/>";
                 if (xml.size() + element.size() + 9 > metadataCap)
                     break;
                 xml += element;
             }
             return irFile(chunk("iXML", xml + "</BWFXML>", false), false);
         }},
        {"iXML elements",
         []
         {
             std::string xml = "<BWFXML>";
             for (int i = 0; i < manyElements && xml.size() + 4 + 9 <= metadataCap; ++i)
                 xml += "<e/>";
             return irFile(chunk("iXML", xml + "</BWFXML>", false), false);
         }},
        {"cue points",
         []
         {
             std::string cue;
             // A count, then one 24-byte point per entry: id, position, the "data" chunk id, chunk
             // start, block start and sample offset. Ids and positions are numbered by entry.
             const auto count = static_cast<juce::uint32>(maxIrMetadataEntries);
             putLittle(cue, count);
             for (juce::uint32 i = 0; i < count; ++i)
             {
                 putLittle(cue, i);
                 putLittle(cue, i);
                 cue += "data";
                 putLittle(cue, 0);
                 putLittle(cue, 0);
                 putLittle(cue, i);
             }
             return irFile(chunk("cue ", cue, false), false);
         }},
        {"labels",
         []
         {
             std::string list = "adtl";
             for (juce::uint32 i = 0; i < static_cast<juce::uint32>(maxIrMetadataEntries); ++i)
             {
                 // Each labl body is a 4-byte cue id and "abc" with a terminating zero, 8 bytes.
                 // Every subchunk is therefore 16 bytes and needs no pad.
                 std::string label;
                 putLittle(label, i);
                 label += "abc";
                 label += '\0';
                 list += chunk("labl", label, false);
             }
             return irFile(chunk("LIST", list, false), false);
         }},
        {"sample loops",
         []
         {
             std::string smpl;
             const auto count = static_cast<juce::uint32>(maxIrMetadataEntries);
             // Seven zero header fields, then the loop count, then a sampler-data size of zero.
             // After that come count loops of six 4-byte fields, each set to the loop's index.
             for (int i = 0; i < 7; ++i)
                 putLittle(smpl, 0);
             putLittle(smpl, count);
             putLittle(smpl, 0);
             for (juce::uint32 i = 0; i < count; ++i)
                 for (int k = 0; k < 6; ++k)
                     putLittle(smpl, i);
             return irFile(chunk("smpl", smpl, false), false);
         }},
        {"broadcast extension text",
         [] { return irFile(chunk("bext", std::string(metadataCap, 'b'), false), false); }},
        {"AIFF markers and comments",
         []
         {
             std::string mark, comt;
             // Markers and comments each take half the entry cap, so together they reach it. Ids
             // are masked to 15 bits, so they stay positive as signed 16-bit values and repeat
             // past 32,767.
             const auto markers = static_cast<juce::uint32>(maxIrMetadataEntries / 2);
             putBig(mark, markers, 2);
             for (juce::uint32 i = 0; i < markers; ++i)
             {
                 putBig(mark, i & 0x7fff, 2);
                 putBig(mark, i);
                 // A pascal string of length 1 holding "m", which brings each marker to 8 bytes
                 // with no pad.
                 mark += std::string("\x01m", 2);
             }
             const auto comments = static_cast<juce::uint32>(maxIrMetadataEntries / 2);
             putBig(comt, comments, 2);
             for (juce::uint32 i = 0; i < comments; ++i)
             {
                 putBig(comt, 0);
                 putBig(comt, i & 0x7fff, 2);
                 putBig(comt, 2, 2);
                 // Each comment is a 4-byte timestamp, a marker id, a text length of 2 and the
                 // text "cc", 10 bytes.
                 comt += "cc";
             }
             return irFile(chunk("MARK", mark, true) + chunk("COMT", comt, true), true);
         }},
    };
    return shapes;
}

// ---------------------------------------------------------------- cases
struct Case
{
    // kind names the road that runs the input, and shape is the printed label. input holds the
    // whole file or chunk, byte for byte.
    std::string kind, shape, input;
};

/** Whether the road's gate takes the input: a shape the gate refuses costs
    nothing and says nothing of the worst that is accepted. */
bool gateTakes(const Case& c)
{
    const auto* data = c.input.data();
    // State and legacy-preset inputs are whole chunks, and both go through the state-chunk gate.
    if (c.kind.rfind("state", 0) == 0 || c.kind.rfind("legacy", 0) == 0)
        return checkStateChunk(data, static_cast<int>(c.input.size())).wasOk();
    if (c.kind.rfind("IR", 0) == 0)
    {
        const auto file = importFile().withFileExtension(c.input.rfind("FORM", 0) == 0 ? "aif" : "wav");
        write(file, c.input);
        // The file is written where the IR road would read it, passed through the IR gate, and
        // deleted again.
        const auto taken = admitIrFile(file, 1 << 24).admitted;
        file.deleteFile();
        return taken;
    }
    // Every remaining road reads a store file, so each input must first pass the outside-text gate
    // as JSON within the store cap.
    if (checkOutsideText(data, c.input.size(), OutsideTextKind::json, storeCap).failed())
        return false;
    if (c.kind.rfind("scene", 0) != 0)
        return true;
    // A scene also carries a state chunk. Its decoded state_blob_base64 must pass the state-chunk
    // gate as well, and a blob that does not decode is refused.
    const auto state = stateBlobFromText(parseStoreJson(c.input)["state_blob_base64"].toString());
    return state.has_value() && checkStateChunk(state->getData(), static_cast<int>(state->getSize())).wasOk();
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    // The ordinary chunk has an empty part, so apart from the wrapper it is one long hostPad
    // value.
    const auto ordinaryChunk = stateChunkText({});
    std::vector<std::pair<std::string, std::string>> chunks{{"ordinary", ordinaryChunk}};
    for (const auto& [shape, make] : xmlShapes())
        chunks.emplace_back(shape, stateChunkText(make(stateBudget())));

    // Wraps the text as a state chunk with header and terminator and copies its bytes into a
    // string case input.
    const auto asChunk = [](const std::string& text)
    {
        const auto block = test::chunkOfText(text);
        return std::string(static_cast<const char*>(block.getData()), block.getSize());
    };
    for (const auto& [shape, text] : chunks)
        all.push_back({"state chunk: set and get", shape, asChunk(text)});
    for (const auto& [shape, text] : chunks)
        all.push_back({"legacy preset: convert, load", shape, asChunk(text)});

    // A scene at the store cap: its state, then JSON around it.
    const auto stateOf = [&](const std::string& text) { return test::chunkOfText(text); };
    // Every scene case is padded to the store cap. The shaped state chunks are carried inside the
    // scene, so the state gate applies to them as well as the JSON gate.
    all.push_back({"scene: list, load, save", "ordinary", sceneFile(stateOf(ordinaryChunk), "0", storeCap)});
    for (const auto& [shape, text] : chunks)
        if (shape != "ordinary")
            all.push_back(
                {"scene: list, load, save", "state: " + shape, sceneFile(stateOf(text), "0", storeCap)});
    {
        // The same scene with no padding and value "0", measured to find how many bytes a JSON
        // shape may take.
        const auto base = sceneFile(stateOf(ordinaryChunk), "0", 0);
        const auto budget = storeCap - base.size() - 1;
        for (const auto& [shape, make] : jsonShapes())
            all.push_back({"scene: list, load, save", std::string("file: ") + shape,
                           sceneFile(stateOf(ordinaryChunk), make(budget), storeCap)});
    }

    // The five JSON-only roads each get an ordinary file plus every JSON shape beside their own
    // members. Both Character roads share one member text.
    const std::pair<const char*, const std::string*> jsonRoads[] = {
        {"Character file: listing", &characterMembers},
        {"Character file: import", &characterMembers},
        {"library entry: list, load", &entryMembers},
        {"history line", &historyMembers},
        {"profile file", &profileMembers}};
    for (const auto& [kind, members] : jsonRoads)
    {
        all.push_back({kind, "ordinary", jsonObject(*members, "0", storeCap)});
        for (const auto& [shape, make] : jsonShapes())
            all.push_back(
                {kind, shape, jsonObject(*members, make(jsonBudget(*members, storeCap)), storeCap)});
    }

    all.push_back({"IR file: WAV", "ordinary", irFile({}, false)});
    all.push_back({"IR file: AIFF", "ordinary", irFile({}, true)});
    for (const auto& [shape, make] : irShapes())
    {
        // The file's first bytes decide its road. This keeps each IR case filed with the format it
        // is built in.
        auto input = make();
        const auto* kind = input.rfind("FORM", 0) == 0 ? "IR file: AIFF" : "IR file: WAV";
        all.push_back({kind, shape, std::move(input)});
    }
    return all;
}

// Mean CPU seconds per iteration, keyed by road kind and then shape. runCase fills it and
// printRatios reads it.
std::map<std::string, std::map<std::string, double>> secondsOf;

// The time this thread ran, which the other loads of a shared machine leave
// alone: every road runs on the calling thread.
double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds are joined into one double, so differences between calls give
    // elapsed CPU seconds.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void runCase(benchmark::State& state, const Case& c, const Road& road)
{
    double total = 0;
    for (auto _ : state)
    {
        // Prepare runs with the benchmark clock paused. Its writes then count neither in the
        // framework's times nor in total.
        state.PauseTiming();
        road.prepare(c.input);
        state.ResumeTiming();
        // CPU time of this thread is measured around run alone, independent of the framework's own
        // wall-clock timer.
        const auto start = threadSeconds();
        road.run();
        total += threadSeconds() - start;
    }
    // Each case runs once, so this entry is written once. The mean divides by the fixed 3
    // iterations set in main.
    secondsOf[c.kind][c.shape] = total / static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(c.input.size());
}

void printRatios(const std::vector<const Case*>& refused)
{
    for (const auto* c : refused)
        std::printf("refused by the gate, not timed: %s / %s\n", c->kind.c_str(), c->shape.c_str());

    std::printf("\n%-30s %12s  %-40s %12s %7s\n", "road (mean CPU seconds)", "ordinary",
                "slowest accepted shape", "slowest", "ratio");
    // A fresh road list is used only for its kinds, so the table follows road order.
    for (const auto& road : roads())
    {
        const auto& times = secondsOf[road.kind];
        // A road with no ordinary timing is skipped, for example when a command-line filter left
        // it out or its ordinary input was refused.
        if (times.count("ordinary") == 0)
            continue;
        std::string worst;
        double worstSeconds = 0;
        for (const auto& [shape, seconds] : times)
            if (shape != "ordinary" && seconds >= worstSeconds)
                worst = shape, worstSeconds = seconds;
        const auto ordinary = times.at("ordinary");
        // The ratio is the slowest accepted shape's mean over the ordinary mean.
        std::printf("%-30s %12.4f  %-40s %12.4f %7.2f\n", road.kind, ordinary, worst.c_str(), worstSeconds,
                    worstSeconds / ordinary);
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Every store the roads touch lives in a folder of this run alone.
    char folder[] = "/tmp/tarnwhistle-input-cost-XXXXXX";
    // mkdtemp rewrites the X's in place with a fresh, unique folder name. If that fails, the
    // program exits with 1 before touching any store.
    if (::mkdtemp(folder) == nullptr)
        return 1;
    ::setenv("HOME", folder, 1);
    ::setenv("XDG_CONFIG_HOME", (std::string(folder) + "/.config").c_str(), 1);
    // Started only after HOME and XDG_CONFIG_HOME point into the run's folder.
    framework = new juce::ScopedJuceInitialiser_GUI();

    ensureLibraryDirectories(getDataDirectory());
    // Both lists are static because the registered lambdas capture cases and roads by reference.
    // They must outlive the benchmark runs, and the vectors must never reallocate.
    static const auto allRoads = roads();
    static const auto allCases = cases();
    // The gate is checked once per case before registering. A refused case is never timed and is
    // listed by printRatios.
    std::vector<const Case*> refused;
    for (const auto& c : allCases)
        if (!gateTakes(c))
            refused.push_back(&c);
    // Each accepted case is registered against the one road with its kind, at a fixed 3 iterations
    // reported in milliseconds.
    for (const auto& c : allCases)
        for (const auto& road : allRoads)
            if (c.kind == road.kind && std::find(refused.begin(), refused.end(), &c) == refused.end())
                benchmark::RegisterBenchmark((c.kind + " / " + c.shape).c_str(),
                                             [&c, &road](benchmark::State& state)
                                             { runCase(state, c, road); })
                    ->Iterations(3)
                    ->Unit(benchmark::kMillisecond);

    // Command-line flags such as filters are read only after every case is registered.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The table is printed after all benchmarks finish, so secondsOf is complete.
    printRatios(refused);

    // The whole run folder, with every store it held, is removed before exit.
    FolderLister::removeTree(juce::File(folder));
    return 0;
}
