/*
 * Tests the gate that checks outside XML and JSON text before a parser sees it, and the parsers
 * that run only behind it. Each table row gives a label, the text, its kind and the exact message
 * checkOutsideText must return; an empty message means the text passes. The rows cover encoding,
 * nesting, markup shapes, number sizes, and counts of elements, attributes, members, values and
 * distinct names, both at each bound and one past it. Further tests cover the byte cap, a NUL
 * ending the text, Unicode spaces under two locales, surrogate escapes in JSON strings, and
 * opening only regular files.
 */
#include "records/OutsideText.h"
#include "records/RegularFile.h"
#include "tests/support/RepeatedText.h"
#include "tests/support/ScopedLocale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

using namespace tarnwhistle;
using tarnwhistle::test::repeated;

namespace
{
// One table row: a label for SCOPED_TRACE, the bytes to check, the grammar that applies, and the
// message expected back.
struct Case
{
    const char* what;
    std::string text;
    OutsideTextKind kind;
    const char* reason; // empty when the text passes
};

// Runs the gate with a cap of 1 << 20 bytes (1,048,576) and returns the Result's message, which
// juce::Result leaves empty on success, so it can be compared directly with a passing row's empty
// reason.
juce::String verdictOf(const Case& c)
{
    return checkOutsideText(c.text.data(), c.text.size(), c.kind, 1 << 20).getErrorMessage();
}
} // namespace

TEST(OutsideText, theGateRefusesWhatBreaksTheFrameworksParsersAndPassesWhatWeWrite)
{
    using K = OutsideTextKind;
    // The bounds show in pairs of rows: 64 nested elements pass and 65 are refused, 64 nested
    // arrays pass, and 10,000 references in one attribute pass while 20,000 are refused. The quote
    // rows pass only if a quote of the other kind, or an escaped one, inside a string is taken as
    // text, so the brackets after the string are still counted.
    const Case cases[] = {
        // What we write, and what real files hold
        {"our state chunk", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<P a=\"x &gt; y\"><C b='1'/></P>",
         K::xml, ""},
        {"comment, CDATA and a plain document type",
         "<!DOCTYPE P><P><!-- <not> <?an instruction?> --><![CDATA[<<<]]>text</P>", K::xml, ""},
        {"a '>' inside an attribute", "<P a=\"<b>\"/>", K::xml, ""},
        {"64 levels of elements", repeated("<A>", 64) + repeated("</A>", 64), K::xml, ""},
        {"a store file", "{\"name\": \"H\\u00e9 \\\"[\", \"tags\": ['[[', \"]]\"]}", K::json, ""},
        {"64 levels of arrays", repeated("[", 64) + repeated("]", 64), K::json, ""},
        {"text with multibyte characters", "[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\"]", K::json, ""},
        // Faults found by fuzzing and audit
        {"processing instruction then text",
         "<E><?"
         "?>e",
         K::xml, "XML holds a processing instruction or document type"},
        {"instruction after the declaration", "<?xml version=\"1.0\"?><?x?><P/>", K::xml,
         "XML holds a processing instruction or document type"},
        {"document type with an internal subset", "<!DOCTYPE P [<!ENTITY e \"x\">]><P/>", K::xml,
         "XML holds a processing instruction or document type"},
        {"invalid byte at the end", "<M i=\"\xff", K::xml, "Text is not valid UTF-8"},
        {"truncated sequence at the end", "[\"\xe2\x82", K::json, "Text is not valid UTF-8"},
        {"overlong encoding", "[\"\xc0\xaf\"]", K::json, "Text is not valid UTF-8"},
        {"surrogate", "[\"\xed\xbf\xbf\"]", K::json, "Text is not valid UTF-8"},
        {"65 levels of elements", repeated("<A>", 65), K::xml, "Text nests too deeply"},
        {"26,000 levels of elements", repeated("<A>", 26000), K::xml, "Text nests too deeply"},
        {"elements hidden in neither quote", "<P a='\"'>" + repeated("<A>", 100), K::xml,
         "Text nests too deeply"},
        {"100,000 brackets", repeated("[", 100000), K::json, "Text nests too deeply"},
        {"single quotes hiding a double quote", "[ '\"', " + repeated("[", 100000), K::json,
         "Text nests too deeply"},
        {"double quotes hiding a single quote", "[ \"'\", " + repeated("{\"a\":", 100), K::json,
         "Text nests too deeply"},
        {"escaped quote inside a string", "[ \"\\\"\", " + repeated("[", 100), K::json,
         "Text nests too deeply"},
        {"closing before opening", "]]]" + repeated("[", 100), K::json, "JSON brackets do not match"},
        {"markup never closed", "<P><!-- open", K::xml, "XML markup is not closed"},
        // Where a walk that guessed differently from the reader would lose count
        {"quote in a tag name", "<R><A'>" + repeated("<A>", 100) + "'>", K::xml, "XML markup is malformed"},
        {"quote in a closing tag", "<R><P></x '>" + repeated("<A>", 100) + "'>", K::xml,
         "Text nests too deeply"},
        {"quoted '>' in a document type", "<!DOCTYPE x \">" + repeated("<A>", 100) + "\">", K::xml,
         "Text nests too deeply"},
        {"character reference that swallows the quote", "<R a=\"&#x\">" + repeated("<A>", 100), K::xml,
         "XML markup is malformed"},
        {"decimal reference that reads past markup", "<R a=\"&#1\"/>" + repeated("<A>", 3) + ";\">", K::xml,
         "XML markup is malformed"},
        {"unknown entity that skips to a far ';'", "<R a=\"&x\">" + repeated("</R>", 3) + ";\"/>", K::xml,
         "XML markup is malformed"},
        {"reference to no character", "<R a=\"&#0;\"/>", K::xml, "XML markup is malformed"},
        {"reference past U+10FFFF", "<R>&#x110000;</R>", K::xml, "XML markup is malformed"},
        {"non-ASCII attribute name", "<R \xc3\xa9=\"" + repeated("</R>", 3) + "\"/>", K::xml,
         "XML markup is malformed"},
        {"instruction inside a start tag (found by fuzzing)", "<P a=\"\" b<?xml=\"\" c=\"?>\"/>", K::xml,
         "XML markup is malformed"},
        {"attribute without a value", "<R a>" + repeated("<A>", 3), K::xml, "XML markup is malformed"},
        {"10,000 references in one attribute", "<R a=\"" + repeated("&lt;", 10000) + "\"/>", K::xml, ""},
        {"20,000 references in one attribute", "<R a=\"" + repeated("&lt;", 20000) + "\"/>", K::xml,
         "XML attribute holds too many references"},
        {"references we write", "<R a=\"&#13;&#10;&lt;&AMP;&#x20AC;\">&quot;&apos;&gt;</R>", K::xml, ""},
        {"an attribute named twice (found by fuzzing)", "<R><P id=\"mix\" value=\"0.1\" value=\"0.9\"/></R>",
         K::xml, "XML element names an attribute twice"},
        {"the same attribute on two elements", "<R value=\"1\"><P value=\"2\"/><P value=\"3\"/></R>", K::xml,
         ""},
        // Numbers the framework's JSON reader gathers without a bound
        {"numbers we write", "[0, -12, 0.5, -1.25e-7, 3E+38, 1700000000000, 123456789012345678]", K::json,
         ""},
        {"exponent of 400 with leading zeros", "[1e-400, 2E000400]", K::json, ""},
        {"digits inside strings", "[\"12345678901234567890\", 'e99999']", K::json, ""},
        {"19 integer digits", "[1234567890123456789]", K::json, "JSON number has too many digits"},
        {"20 digits before a fraction", "{\"a\": -12345678901234567890.5}", K::json,
         "JSON number has too many digits"},
        {"exponent of 401", "[1e401]", K::json, "JSON number's exponent is out of range"},
        {"exponent of 11 digits", "[1.5e-99999999999]", K::json, "JSON number's exponent is out of range"},
        {"minus before a letter", "[- x99999999999999999999]", K::json, "JSON number is malformed"},
    };

    // SCOPED_TRACE tags any failure with the row's label, and EXPECT_EQ, unlike ASSERT_EQ, lets
    // every later row run after one fails.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(verdictOf(c), c.reason);
    }
}

namespace
{
// Attributes or members named n<first>, n<first + 1>, ...
std::string attributes(int count, int first = 0)
{
    std::string text;
    // For count 2 and first 3 this gives " n3='' n4=''": each name is new, and the empty
    // single-quoted values keep the text short.
    for (int i = first; i < first + count; ++i)
        text += " n" + std::to_string(i) + "=''";
    return text;
}

// For example, object(2, 5) gives {"n5": 0,"n6": 0}. Whatever beforeColon holds is placed between
// each name's closing quote and its colon.
std::string object(int count, int first = 0, const std::string& beforeColon = "")
{
    std::string text = "{";
    for (int i = first; i < first + count; ++i)
        text += (i > first ? ",\"n" : "\"n") + std::to_string(i) + "\"" + beforeColon + ": 0";
    return text + "}";
}

// Self-closing elements <n0/> through <n(count-1)/>, each adding one new name to the gate's count
// of distinct names.
std::string elementsOfDistinctNames(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<n" + std::to_string(i) + "/>";
    return text;
}

// Object i numbers its members from i * maxJsonMembersPerObject on, so no member name repeats
// anywhere in the array and each object holds exactly the per-object bound.
std::string objectsOfDistinctNames(int objects, const std::string& beforeColon = "")
{
    std::string text = "[";
    for (int i = 0; i < objects; ++i)
        text +=
            (i > 0 ? "," : "") + object(maxJsonMembersPerObject, i * maxJsonMembersPerObject, beforeColon);
    return text + "]";
}
} // namespace

// The framework looks each attribute or member up among those before it and
// each name up in one sorted pool, and builds objects for every element and
// value: beyond these bounds a text costs far more than its size.
TEST(OutsideText, theGateBoundsHowManyThingsOneTextHolds)
{
    using K = OutsideTextKind;
    // One element holding exactly the per-element bound of attributes; repeating it fills the
    // text-wide bound, and a='' on <R> adds one attribute beyond that repeat.
    const auto fullElement = "<P" + attributes(maxXmlAttributesPerElement) + "/>";
    // <R> is itself an element and a name, so the element rows use maxXmlElements - 1 children and
    // the name rows leave one name for R. An attribute n<maxOutsideTextNames> on <R> then goes one
    // name past the bound. The colon row shows that colons inside a string and the members of an
    // inner object do not count toward the outer object's members.
    const Case cases[] = {
        {"as many attributes on one element as taken", fullElement, K::xml, ""},
        {"one attribute more", "<P" + attributes(maxXmlAttributesPerElement + 1) + "/>", K::xml,
         "XML element holds too many attributes"},
        {"as many attributes in one text as taken",
         "<R>" + repeated(fullElement, maxXmlAttributes / maxXmlAttributesPerElement) + "</R>", K::xml, ""},
        {"one attribute more in the text",
         "<R a=''>" + repeated(fullElement, maxXmlAttributes / maxXmlAttributesPerElement) + "</R>", K::xml,
         "XML holds too many attributes"},
        {"as many elements as taken", "<R>" + repeated("<P/>", maxXmlElements - 1) + "</R>", K::xml, ""},
        {"one element more", "<R>" + repeated("<P/>", maxXmlElements) + "</R>", K::xml,
         "XML holds too many elements"},
        {"as many distinct names of elements as taken",
         "<R>" + elementsOfDistinctNames(maxOutsideTextNames - 1) + "</R>", K::xml, ""},
        {"one element's name more", "<R>" + elementsOfDistinctNames(maxOutsideTextNames) + "</R>", K::xml,
         "Text holds too many distinct names"},
        {"one attribute's name more",
         "<R" + attributes(1, maxOutsideTextNames) + ">" + elementsOfDistinctNames(maxOutsideTextNames - 1) +
             "</R>",
         K::xml, "Text holds too many distinct names"},
        {"as many members of one object as taken", object(maxJsonMembersPerObject), K::json, ""},
        {"one member more", object(maxJsonMembersPerObject + 1), K::json,
         "JSON object holds too many members"},
        {"colons in strings and members of inner objects",
         "{\"a\": \"" + repeated(":", 300) + "\", \"b\": " + object(maxJsonMembersPerObject - 2) + "}",
         K::json, ""},
        {"as many distinct member names as taken",
         objectsOfDistinctNames(maxOutsideTextNames / maxJsonMembersPerObject), K::json, ""},
        {"one member's name more",
         "[" + objectsOfDistinctNames(maxOutsideTextNames / maxJsonMembersPerObject) + ", {\"x\" : 1}]",
         K::json, "Text holds too many distinct names"},
        {"as many values as taken", "[0" + repeated(",0", maxJsonValues - 1) + "]", K::json, ""},
        {"one value more", "[0" + repeated(",0", maxJsonValues) + "]", K::json, "JSON holds too many values"},
        {"one empty object more", "[{}" + repeated(",{}", maxJsonValues / 2) + "]", K::json,
         "JSON holds too many values"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(verdictOf(c), c.reason);
    }
}

// The framework's JSON reader skips whatever iswspace takes for white space,
// which under a UTF-8 locale holds the Unicode spaces: a name followed by one
// before its colon is a member all the same, and must be counted as one.
TEST(OutsideText, namesAreBoundedWhateverSpaceStandsBeforeTheirColons)
{
    const std::string ideographicSpace = "\xe3\x80\x80", emSpace = "\xe2\x80\x83",
                      lineSeparator = "\xe2\x80\xa8";
    // One object more than needed to fill the distinct-names bound, with the given space between
    // every name and its colon; the gate must still count these as names and refuse the text.
    const auto overTheBound = [](const std::string& space)
    { return objectsOfDistinctNames(maxOutsideTextNames / maxJsonMembersPerObject + 1, space); };

    // What the framework's writer makes of names and values that hold such spaces.
    juce::DynamicObject::Ptr written = new juce::DynamicObject();
    // A name and value holding two of the spaces above, so the writer's output carries them inside
    // strings, where they are text rather than space between tokens.
    const auto spaced = juce::String(juce::CharPointer_UTF8("Hall\xe3\x80\x80\xe2\x80\x83"
                                                            "B"));
    written->setProperty(juce::Identifier(spaced), spaced);
    // Mixes an int, a double, the spaced string and an empty object, so the round trip below
    // covers numbers and nesting as well as strings.
    written->setProperty("list",
                         juce::Array<juce::var>{1, 2.5, spaced, juce::var(new juce::DynamicObject())});
    const juce::var writtenValue(written.get());

    // The same checks run under a UTF-8 locale and under plain C. The isWhitespace(0x3000) check
    // confirms which of the two treats that character as space, so each pass is known to run under
    // the locale it names.
    for (const auto* locale : {"C.UTF-8", "C"})
    {
        test::ScopedLocale scoped(locale);
        // ASSERT ends the test if the locale cannot be set, since every check after it depends on
        // that locale.
        ASSERT_TRUE(scoped.wasApplied()) << locale;
        SCOPED_TRACE(locale);
        EXPECT_EQ(juce::CharacterFunctions::isWhitespace(static_cast<juce::juce_wchar>(0x3000)),
                  std::strcmp(locale, "C.UTF-8") == 0);

        for (const auto& space : {ideographicSpace, emSpace, lineSeparator})
        {
            const auto text = overTheBound(space);
            // The gate and the parser behind it must both refuse: the gate with a failed Result,
            // the parser with a void var.
            EXPECT_TRUE(checkOutsideText(text.data(), text.size(), OutsideTextKind::json, 1 << 20).failed());
            EXPECT_TRUE(
                parseOutsideJson(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), 1 << 20)
                    .isVoid());
        }
        // A single member passes every bound, yet it is refused, because the gate takes only plain
        // ASCII between tokens, whatever the locale treats as space.
        EXPECT_EQ(verdictOf({"one member", "{\"a\"" + ideographicSpace + ": 1}", OutsideTextKind::json, ""}),
                  "JSON holds a character between its tokens that is not plain ASCII");
        // A control byte between tokens is refused by that same rule, although it is ASCII.
        EXPECT_EQ(verdictOf({"a control character",
                             "[1,\x1c"
                             "2]",
                             OutsideTextKind::json, ""}),
                  "JSON holds a character between its tokens that is not plain ASCII");

        // Text the framework's own writer makes, on one line and across many, must pass the gate
        // and read back equal. Both sides are compared as one-line JSON with at most 15 decimal
        // places.
        for (const auto oneLine : {true, false})
        {
            const auto text = juce::JSON::toString(writtenValue, oneLine, 15);
            const auto read = parseOutsideJson(text, 1 << 20);
            EXPECT_EQ(juce::JSON::toString(read, true, 15), juce::JSON::toString(writtenValue, true, 15))
                << text;
        }
    }
}

TEST(OutsideText, sizeIsCappedAndANulEndsTheText)
{
    const std::string text = "[1,2,3]";
    // The cap counts bytes: "[1,2,3]" is 7 bytes, so a cap of 6 refuses it and a cap of 7 takes
    // it.
    EXPECT_EQ(checkOutsideText(text.data(), text.size(), OutsideTextKind::json, 6).getErrorMessage(),
              "Text is too large");
    EXPECT_TRUE(checkOutsideText(text.data(), text.size(), OutsideTextKind::json, 7).wasOk());

    // What follows a NUL never reaches a parser, as with the framework's strings.
    const std::string withNul = std::string("[1]") + '\0' + repeated("[", 1000);
    // The full buffer is 3 + 1 + 1,000 = 1,004 bytes, far over the cap of 8, and 1,000 open
    // brackets would nest too deeply, so passing shows the gate checks only the "[1]" before the
    // NUL.
    EXPECT_TRUE(checkOutsideText(withNul.data(), withNul.size(), OutsideTextKind::json, 8).wasOk());
}

TEST(OutsideText, parsersRunOnlyBehindTheGate)
{
    // When the gate refuses, parseOutsideXml returns nullptr and parseOutsideJson a void var. Both
    // texts here exceed the nesting bound.
    EXPECT_EQ(parseOutsideXml(juce::String(repeated("<A>", 30000)), 1 << 20), nullptr);
    EXPECT_TRUE(parseOutsideJson(juce::String("[ '\"', " + repeated("[", 100000)), 1 << 20).isVoid());

    // Text that passes reaches the parser: the root's tag is P, and the single-quoted 'two' reads
    // as a string.
    const auto xml = parseOutsideXml(juce::String("<P a=\"1\"><C/></P>"), 1 << 20);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("P"));
    EXPECT_EQ(parseOutsideJson("{\"a\": [1, 'two']}", 1 << 20)["a"][1].toString(), "two");
}

TEST(OutsideText, surrogateEscapesBecomeWholeCharactersOrReplacementMarks)
{
    // read returns the first element of the parsed array as text; utf8 builds the expected String
    // from UTF-8 bytes.
    const auto read = [](const char* json) { return parseOutsideJson(json, 1 << 20)[0].toString(); };
    const auto utf8 = [](const char* text) { return juce::String(juce::CharPointer_UTF8(text)); };

    // What the framework's JSON writer makes of an emoji reads back as that emoji.
    const auto written =
        juce::JSON::toString(juce::var(juce::Array<juce::var>{utf8("Verse \xf0\x9f\x8e\xb9")}));
    ASSERT_TRUE(written.contains("\\ud83c\\udfb9"));
    EXPECT_EQ(parseOutsideJson(written, 1 << 20)[0].toString(), utf8("Verse \xf0\x9f\x8e\xb9"));

    // A high escape followed by a low one joins into one character. Each unpaired escape becomes
    // one U+FFFD, and the character after it is kept. This covers a lone high escape, a low before
    // a high, a high before an ordinary escape, and a high at the end of the string.
    EXPECT_EQ(read("[\"\\uD83C\\uDFB9 \\u00e9\"]"), utf8("\xf0\x9f\x8e\xb9 \xc3\xa9"));
    EXPECT_EQ(read("[\"a\\ud83cb\"]"), utf8("a\xef\xbf\xbd"
                                            "b"));
    EXPECT_EQ(read("[\"\\udfb9\\ud83c\"]"), utf8("\xef\xbf\xbd\xef\xbf\xbd"));
    EXPECT_EQ(read("['\\ud83c\\u0041']"), utf8("\xef\xbf\xbd"
                                               "A"));
    EXPECT_EQ(read("[\"\\ud83c\"]"), utf8("\xef\xbf\xbd"));
    // An escaped backslash before "u" starts no escape.
    EXPECT_EQ(read("[\"\\\\ud83c\"]"), "\\ud83c");

    // Every string read is one a UTF-8 writer can keep, so the gate takes it back.
    for (const auto* json : {"[\"\\ud83c\\udfb9\"]", "[\"\\udfb9x\"]", "[\"x\\ud83c\"]"})
    {
        const auto text = read(json);
        // Measured with strlen, so the check stops at the first NUL, as a reader of the raw UTF-8
        // would.
        EXPECT_TRUE(isStrictUtf8(text.toRawUTF8(), std::strlen(text.toRawUTF8()))) << json;
    }
}

TEST(RegularFile, onlyRegularFilesAreOpened)
{
    // createTempFile names a file in the temp folder, and createDirectory makes that name a
    // folder, which holds this test's file and FIFO.
    const auto folder = juce::File::createTempFile("regular");
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("dna.json");
    ASSERT_TRUE(file.replaceWithText("{}"));
    const auto fifo = folder.getChildFile("history.jsonl");
    // mkfifo with mode 0600 makes a named pipe that only the owner can read and write; this needs
    // a POSIX system.
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Only the plain file is taken; a FIFO, a folder, a device and a missing path are each
    // refused.
    EXPECT_TRUE(isRegularFile(file));
    EXPECT_FALSE(isRegularFile(fifo));
    EXPECT_FALSE(isRegularFile(folder));
    EXPECT_FALSE(isRegularFile(juce::File("/dev/zero")));
    EXPECT_FALSE(isRegularFile(folder.getChildFile("missing")));

    // Opening the FIFO would block this thread for ever; it is never opened.
    EXPECT_FALSE(readRegularFileBytes(fifo, 1024).has_value());
    EXPECT_FALSE(readRegularFileBytes(juce::File("/dev/zero"), 1024).has_value());
    // The limit is in bytes: "{}" is 2 bytes, so a limit of 1 gives no value and a limit of 2
    // reads the whole file.
    EXPECT_FALSE(readRegularFileBytes(file, 1).has_value());
    ASSERT_TRUE(readRegularFileBytes(file, 2).has_value());
    EXPECT_EQ(readRegularFileBytes(file, 2)->toString(), "{}");

    // Removes the folder together with the file and FIFO inside it.
    folder.deleteRecursively();
}
