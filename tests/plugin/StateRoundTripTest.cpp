// What the processor accepts it must write again in a form it accepts: through
// the host, through a scene, a Character and a library entry. The chunks here
// are as a host or another program may hand them over: attribute values in
// single quotes holding raw quotes, or raw tabs, which the framework's writer
// escapes into references several times their length.

#include "plugin/ProfileState.h"
#include "plugin/StateChunkReader.h"
#include "tests/plugin/ActionsFixture.h"
#include "tests/plugin/StateChunks.h"
#include "tests/support/RepeatedText.h"
#include "voicing/CharacterRowId.h"

#include <map>
#include <string>
#include <vector>

using tarnwhistle::DnaProfile;
using tarnwhistle::test::ActionsFixture;
using tarnwhistle::test::chunkOfText;
using tarnwhistle::test::repeated;
using tarnwhistle::test::save;
using tarnwhistle::test::treeOf;

namespace
{
const std::string quotes = repeated("\"", 13400);
const std::string tabs = repeated("\t", 16400);

/** A stand-in written where a value goes, then replaced by the raw text. */
juce::String token(const char* name)
{
    return juce::String("@") + name + "@";
}

/** Replaces each token's double-quoted value by the given text in single
    quotes, written as it is. */
std::string withRawValues(std::string text, const std::map<std::string, std::string>& values)
{
    for (const auto& [name, value] : values)
    {
        const auto quoted = "\"" + token(name.c_str()).toStdString() + "\"";
        const auto at = text.find(quoted);
        EXPECT_NE(at, std::string::npos) << name;
        if (at != std::string::npos)
            text.replace(at, quoted.size(), "'" + value + "'");
    }
    return text;
}

/** Text as the value of a single-quoted attribute: its quotes stay raw. */
std::string forSingleQuotes(const std::string& text)
{
    std::string escaped;
    for (const auto c : text)
    {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '\'')
            escaped += "&apos;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

constexpr std::size_t chunkFraming = 9; // the header and the terminator

/** Whether the processor's gate takes the chunk, with its reason when it does not. */
::testing::AssertionResult accepted(const juce::MemoryBlock& chunk)
{
    const auto verdict = tarnwhistle::checkStateChunk(chunk.getData(), static_cast<int>(chunk.getSize()));
    if (verdict.wasOk())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "refused: " << verdict.getErrorMessage();
}

void restore(SkelvaneAudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
}

std::vector<float> parameterValues(SkelvaneAudioProcessor& processor)
{
    std::vector<float> values;
    for (const auto* id : tarnwhistle::ParameterIds::inLayoutOrder)
        values.push_back(processor.parameters.getRawParameterValue(id)->load());
    return values;
}

DnaProfile quotedHall(const juce::String& sourceName)
{
    DnaProfile profile;
    profile.valid = true;
    profile.sourcePath = "/irs/hall.wav";
    profile.sourceName = sourceName;
    profile.familyName = "Hall";
    profile.decaySeconds = 2.75f;
    profile.predelayMs = 24.0f;
    // As many taps and envelope points as a profile keeps, each number
    // written with all its digits: the longest structure text there is.
    for (int i = 1; i <= 12; ++i)
        profile.earlyTaps.push_back({i * 7.123457f, 1.0f / static_cast<float>(i), -1.0f / 3.0f, 0.3f, 0.2f});
    for (int i = 0; i < 64; ++i)
        profile.tailStructure.envelope.push_back({i * 93.71429f, i * -2.2857143f});
    return profile;
}

/** quotedHall with a token in place of each of its texts: "<prefix>Path",
    "<prefix>Name", "<prefix>Family" and "<prefix>Notes". */
DnaProfile tokenHall(const std::string& prefix)
{
    auto profile = quotedHall(token((prefix + "Name").c_str()));
    profile.sourcePath = token((prefix + "Path").c_str());
    profile.familyName = token((prefix + "Family").c_str());
    profile.analysisNotes = token((prefix + "Notes").c_str());
    return profile;
}

/** The texts of tokenHall(prefix) as quotedHall("hall.wav") has them. */
std::map<std::string, std::string> hallTexts(const std::string& prefix)
{
    return {{prefix + "Path", "/irs/hall.wav"},
            {prefix + "Name", "hall.wav"},
            {prefix + "Family", "Hall"},
            {prefix + "Notes", ""}};
}

/** One way in for text the writer escapes: where it sits in the chunk and what it holds. */
struct OutsideCase
{
    const char* what;
    std::map<std::string, std::string> values; // by token: the raw text in single quotes
    bool padToTheCap = false;                  // an unknown attribute fills the chunk to the size cap
};

/** The text of a chunk that the gate accepts: a state with some parameters
    moved, the active scene "Verse", a profile and an embedded IR active; the
    case's texts put in raw. */
std::string chunkText(const OutsideCase& c)
{
    SkelvaneAudioProcessor source;
    for (const auto& [id, value] : {std::pair{"mix", 0.4f}, {"width", 0.25f}, {"predelayMs", 40.0f}})
    {
        auto* parameter = source.parameters.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
    source.setActiveLibraryEntry(std::nullopt, tokenHall("profile"), "");
    auto tree = treeOf(save(source));

    auto values = hallTexts("profile");
    auto embeddedTexts = hallTexts("embedded");
    for (const auto& [name, value] : c.values)
        (name.rfind("embedded", 0) == 0 ? embeddedTexts : values)[name] = value;

    // The embedded IR's own XML carries its texts in single quotes too, and the
    // chunk carries that XML in a single-quoted attribute.
    const auto embeddedXml =
        withRawValues(tarnwhistle::profileToXmlString(tokenHall("embedded")).toStdString(), embeddedTexts);

    tree.setProperty("activeSceneName", token("sceneName"), nullptr);
    tree.setProperty("activeCharacterName", token("characterName"), nullptr);
    tree.setProperty("embeddedCharacterIrXml", token("embedded"), nullptr);
    tree.setProperty("embeddedCharacterIrBlend", 0.5, nullptr);
    for (const auto* unknown : {"hostNote", "hostPad"})
        tree.setProperty(unknown, token(unknown), nullptr);

    values.insert({{"sceneName", "Verse"},
                   {"characterName", ""},
                   {"embedded", forSingleQuotes(embeddedXml)},
                   {"hostNote", "kept"},
                   {"hostPad", ""}});

    const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    auto text = withRawValues(tree.createXml()->toString(format).toStdString(), values);
    const auto cap = static_cast<std::size_t>(tarnwhistle::maxStateChunkBytes) - chunkFraming;
    EXPECT_LE(text.size(), cap);
    if (c.padToTheCap && text.size() < cap)
    {
        const auto pad = std::string("hostPad=''");
        text.insert(text.find(pad) + pad.size() - 1, std::string(cap - text.size(), 'a'));
    }
    return text;
}

/** Each text the processor keeps in a chunk beside the parameters, holding the
    same long run. */
std::map<std::string, std::string> everyTextHolding(const std::string& run)
{
    std::map<std::string, std::string> texts{{"sceneName", run}, {"characterName", run}};
    for (const auto* prefix : {"profile", "embedded"})
        for (const auto& [name, ignored] : hallTexts(prefix))
            texts[name] = run;
    return texts;
}

const OutsideCase outsideCases[] = {
    {"13,400 quotes in an unknown attribute", {{"hostNote", quotes}}},
    {"16,400 tabs in an unknown attribute", {{"hostNote", tabs}}},
    {"a chunk of exactly the size cap, without the XML declaration", {}, true},
    {"13,400 quotes in the active scene's name", {{"sceneName", quotes}}},
    {"13,400 quotes in the active profile's source name", {{"profileName", quotes}}},
    {"13,400 quotes in the embedded IR's source name", {{"embeddedName", quotes}}},
    {"a chunk of exactly the size cap, most of it the scene's name",
     {{"sceneName", repeated("\"", 1000) + repeated("v", 980000)}},
     true},
    // U+10FFFF: four bytes as it comes, a ten-character reference once written
    // and fourteen characters inside the embedded IR's XML.
    {"every text the processor keeps, 20,000 characters beyond the first plane each",
     everyTextHolding(repeated("\xf4\x8f\xbf\xbf", 20000))},
};

class StateRoundTrip : public ActionsFixture
{
};
} // namespace

TEST_F(StateRoundTrip, everyAcceptedChunkIsWrittenAgainInAFormThatIsAccepted)
{
    for (const auto& c : outsideCases)
    {
        SCOPED_TRACE(c.what);
        const auto chunk = chunkOfText(chunkText(c));
        ASSERT_TRUE(accepted(chunk));

        SkelvaneAudioProcessor restored;
        restore(restored, chunk);
        const auto written = save(restored);
        EXPECT_LE(written.getSize(), static_cast<std::size_t>(tarnwhistle::maxStateChunkBytes));
        EXPECT_TRUE(accepted(written));
        EXPECT_TRUE(treeOf(written).hasProperty("embeddedCharacterIrXml"));

        // A host that reloads the session gets the same sound.
        SkelvaneAudioProcessor reloaded;
        restore(reloaded, written);
        EXPECT_EQ(parameterValues(reloaded), parameterValues(restored));
        EXPECT_TRUE(reloaded.hasImportedIrProfile());
        EXPECT_EQ(reloaded.getImportedIrProfile().decaySeconds, 2.75f);
        EXPECT_TRUE(accepted(save(reloaded)));
    }
}

TEST_F(StateRoundTrip, aSceneSavedFromAnAcceptedStateLoadsAgain)
{
    for (const auto& c : outsideCases)
    {
        SCOPED_TRACE(c.what);
        restore(processor, chunkOfText(chunkText(c)));
        const auto sound = parameterValues(processor);

        const auto saved = processor.saveScene("Round Trip");
        EXPECT_EQ(saved.getErrorMessage(), juce::String());
        if (saved.failed())
            continue;
        const auto sceneId = processor.getActiveSceneId();
        processor.parameters.getParameter("mix")->setValueNotifyingHost(1.0f);

        EXPECT_EQ(processor.loadScene(sceneId).getErrorMessage(), juce::String());
        EXPECT_EQ(parameterValues(processor), sound);
        ASSERT_TRUE(processor.deleteScene(sceneId).wasOk());
    }
}

// What cannot be written again is left out, as little as will do: first an
// unknown attribute that alone breaks the reader's limits, then whatever the
// processor does not know, and only then are its own texts shortened.
TEST_F(StateRoundTrip, whatCannotBeWrittenAgainIsLeftOutTheUnknownFirst)
{
    struct Expected
    {
        const OutsideCase& input;
        bool hostNoteKept, hostPadKept;
        const char* sceneName; // nullptr: a leading part of what came in
    };
    const Expected expectations[] = {
        {outsideCases[0], false, true, "Verse"},
        {outsideCases[2], false, false, "Verse"},
        {outsideCases[3], false, false, nullptr},
        {outsideCases[7], false, false, nullptr},
    };

    for (const auto& e : expectations)
    {
        SCOPED_TRACE(e.input.what);
        SkelvaneAudioProcessor restored;
        restore(restored, chunkOfText(chunkText(e.input)));
        const auto written = treeOf(save(restored));
        EXPECT_TRUE(written.isValid());
        if (!written.isValid())
            continue;

        EXPECT_EQ(written.hasProperty("hostNote"), e.hostNoteKept);
        EXPECT_EQ(written.hasProperty("hostPad"), e.hostPadKept);
        const auto sceneName = written.getProperty("activeSceneName").toString();
        if (e.sceneName != nullptr)
        {
            EXPECT_EQ(sceneName, e.sceneName);
        }
        else
        {
            const auto cameIn = juce::String::fromUTF8(e.input.values.at("sceneName").c_str());
            EXPECT_TRUE(sceneName.isNotEmpty());
            EXPECT_LT(sceneName.length(), cameIn.length());
            EXPECT_TRUE(cameIn.startsWith(sceneName));
        }

        const auto profile = tarnwhistle::profileFromValueTree(written);
        ASSERT_TRUE(profile.has_value());
        if (const auto name = e.input.values.find("profileName"); name != e.input.values.end())
        {
            EXPECT_TRUE(juce::String::fromUTF8(name->second.c_str()).startsWith(profile->sourceName));
        }
        else
        {
            EXPECT_EQ(profile->sourceName, "hall.wav");
        }
        EXPECT_EQ(profile->decaySeconds, 2.75f);
    }
}

// The framework reads each parameter from the last child that names it,
// whatever its type; the chunk's profile child is written afresh, so the value
// it carried must go with it.
TEST_F(StateRoundTrip, aParameterValueKeptInTheProfileChildComesBackTheSame)
{
    const auto chunk =
        chunkOfText(R"(<PARAMETERS stateVersion="7"><PARAM id="mix" value="0.1"/>)"
                    R"(<IMPORTED_IR_PROFILE id="mix" value="0.9" valid="1" sourceName="hall.wav"/>)"
                    R"(</PARAMETERS>)");
    SkelvaneAudioProcessor restored;
    restore(restored, chunk);
    ASSERT_FLOAT_EQ(restored.parameters.getRawParameterValue("mix")->load(), 0.9f);

    const auto written = save(restored);
    SkelvaneAudioProcessor reloaded;
    restore(reloaded, written);
    EXPECT_EQ(parameterValues(reloaded), parameterValues(restored));
    EXPECT_TRUE(reloaded.hasImportedIrProfile());
}

// A Character keeps the embedded IR as XML text inside its file; the text it
// is given must read back, however the name of the IR was written when it came in.
TEST_F(StateRoundTrip, aCharacterSavedFromAnAcceptedStateKeepsItsEmbeddedIr)
{
    restore(processor, chunkOfText(chunkText(outsideCases[5])));
    ASSERT_TRUE(processor.createSoundSnapshot().hasProperty("embedded_imported_ir_xml"));

    tarnwhistle::CharacterRow saved;
    ASSERT_TRUE(
        processor.saveCharacter(processor.characterRowFromCurrentState("Quoted Hall", "Hall", {}), &saved)
            .wasOk());
    processor.clearEmbeddedImportedIR();

    ASSERT_TRUE(
        processor.activateCharacterRow(tarnwhistle::characterRowId(saved), saved.characterId).wasOk());
    const auto embedded = tarnwhistle::profileFromXmlString(
        processor.createSoundSnapshot().getProperty("embedded_imported_ir_xml", {}).toString());
    ASSERT_TRUE(embedded.has_value());
    EXPECT_EQ(embedded->decaySeconds, 2.75f);
    EXPECT_TRUE(accepted(save(processor)));
}

TEST_F(StateRoundTrip, anActiveLibraryEntryWithAQuotedNameIsWrittenAgainInAFormThatIsAccepted)
{
    auto entry = hallEntry(juce::String(quotes));
    const auto stored = storeEntry(entry);
    ASSERT_TRUE(processor.activateLibraryEntry(stored.dnaId, false).wasOk());
    ASSERT_TRUE(processor.getImportedIrProfile().sourceName == juce::String(quotes));

    const auto written = save(processor);
    EXPECT_TRUE(accepted(written));

    // The reload finds the entry in the library again and takes its profile whole.
    SkelvaneAudioProcessor reloaded;
    restore(reloaded, written);
    EXPECT_EQ(reloaded.getActiveLibraryEntryId(), stored.dnaId);
    EXPECT_TRUE(reloaded.getImportedIrProfile().sourceName == juce::String(quotes));
}

TEST(ProfileXmlText, aProfileWhoseTextsEscapeLongReadsBack)
{
    struct Case
    {
        const char* what;
        juce::String DnaProfile::*field;
        std::string text;
    };
    const Case cases[] = {
        {"13,400 quotes in the source name", &DnaProfile::sourceName, quotes},
        {"16,400 tabs in the notes", &DnaProfile::analysisNotes, tabs},
        {"a source path as long as the reader's cap", &DnaProfile::sourcePath, repeated("p", 1 << 20)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto profile = quotedHall("hall.wav");
        profile.*(c.field) = juce::String(c.text);

        const auto read = tarnwhistle::profileFromXmlString(tarnwhistle::profileToXmlString(profile));
        EXPECT_TRUE(read.has_value());
        if (!read.has_value())
            continue;
        EXPECT_EQ(read->decaySeconds, 2.75f);
        EXPECT_EQ(read->earlyTaps.size(), 12u);
        EXPECT_TRUE(juce::String(c.text).startsWith((*read).*(c.field)));
        EXPECT_EQ(read->familyName, "Hall");
    }
}
