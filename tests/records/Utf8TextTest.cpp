// Text built from bytes that are not valid UTF-8, through every way the
// framework has of taking UTF-8 bytes, at every length up to a file name's
// limit: it must never write past what it counted, never read past the bytes
// it was given, and never read a malformed sequence as an ASCII character.
// The same holds for the text paths that take such bytes through a StringRef
// that points at them, not at a String: what they write is exactly what a
// String made from those bytes holds.

#include "records/OutsideText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr size_t fileNameLimit = 255;

struct MalformedForm
{
    const char* what;
    std::string bytes;
    int replacements; // U+FFFD characters one copy reads as
};

// Each reads as one U+FFFD per longest start that could still have been valid.
const std::vector<MalformedForm> malformedForms = {
    {"overlong two-byte '/'", "\xc0\xaf", 2},
    {"overlong two-byte U+007F", "\xc1\xbf", 2},
    {"overlong three-byte '/'", "\xe0\x80\xaf", 3},
    {"overlong three-byte U+07FF", "\xe0\x9f\xbf", 3},
    {"overlong four-byte '4'", "\xf0\x80\x80\xb4", 4},
    {"overlong four-byte '.'", "\xf0\x80\x80\xae", 4},
    {"overlong four-byte U+FFFF", "\xf0\x8f\xbf\xbf", 4},
    {"five-byte lead", "\xf8\x88\x80\x80\x80", 5},
    {"six-byte lead", "\xfc\x84\x80\x80\x80\x80", 6},
    {"lone continuation byte", "\x80", 1},
    {"lone last continuation byte", "\xbf", 1},
    {"three-byte lead cut off", "\xe2\x82", 1},
    {"four-byte lead cut off", "\xf0\x9f\x8e", 1},
    {"lead byte alone", "\xf4", 1},
    {"encoded high surrogate", "\xed\xa0\x80", 3},
    {"encoded low surrogate", "\xed\xbf\xbf", 3},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", 4},
    {"byte never in UTF-8", "\xfe\xff", 2},
};

const std::vector<std::pair<const char*, std::string>> validTexts = {
    {"ASCII", "Hall L.wav"},
    {"two-byte", "Caf\xc3\xa9 \xc3\x98resund"},
    {"three-byte", "\xe6\x95\x99\xe4\xbc\x9a \xe2\x82\xac"},
    {"four-byte", "\xf0\x9f\x8e\xb9 \xf0\x9f\x8f\x9b"},
    {"highest code point", "\xf4\x8f\xbf\xbf"},
    {"lowest of each length", "\x01\xc2\x80\xe0\xa0\x80\xf0\x90\x80\x80"},
    {"the replacement character itself", "\xef\xbf\xbd"},
    {"byte-order mark", "\xef\xbb\xbf"},
};

// Every constructor and append that takes UTF-8 bytes. Each gets a buffer of
// exactly the bytes it may read: the end-pointer and length forms have no null
// character after their bytes.
struct Constructor
{
    const char* what;
    std::function<juce::String(const std::string& bytes)> make;
};

juce::String fromExactBuffer(const std::string& bytes,
                             const std::function<juce::String(const char*, const char*)>& make)
{
    std::vector<char> exact(bytes.begin(), bytes.end());
    return make(exact.data(), exact.data() + exact.size());
}

const std::vector<Constructor> constructors = {
    {"String (CharPointer_UTF8)",
     [](const std::string& b) { return juce::String(juce::CharPointer_UTF8(b.c_str())); }},
    {"String (CharPointer_UTF8, maxChars)",
     [](const std::string& b) { return juce::String(juce::CharPointer_UTF8(b.c_str()), b.size()); }},
    {"String (start, end)",
     [](const std::string& b)
     {
         return fromExactBuffer(b,
                                [](const char* s, const char* e) {
                                    return juce::String(juce::CharPointer_UTF8(s), juce::CharPointer_UTF8(e));
                                });
     }},
    {"fromUTF8 (null-terminated)", [](const std::string& b) { return juce::String::fromUTF8(b.c_str()); }},
    {"fromUTF8 (length)",
     [](const std::string& b)
     {
         return fromExactBuffer(b, [](const char* s, const char* e)
                                { return juce::String::fromUTF8(s, static_cast<int>(e - s)); });
     }},
    {"String (std::string)", [](const std::string& b) { return juce::String(b); }},
    {"String (StringRef)", [](const std::string& b) { return juce::String(juce::StringRef(b.c_str())); }},
    {"operator+= (const char*)",
     [](const std::string& b)
     {
         juce::String s("x");
         s += b.c_str();
         return s.substring(1);
     }},
    {"appendCharPointer (start, end)",
     [](const std::string& b)
     {
         return fromExactBuffer(b,
                                [](const char* s, const char* e)
                                {
                                    juce::String text("x");
                                    text.appendCharPointer(juce::CharPointer_UTF8(s),
                                                           juce::CharPointer_UTF8(e));
                                    return text.substring(1);
                                });
     }},
    {"StringPool::getPooledString (start, end)",
     [](const std::string& b)
     {
         return fromExactBuffer(b,
                                [](const char* s, const char* e)
                                {
                                    // A pool that holds something, so the new text is compared.
                                    juce::StringPool pool;
                                    pool.getPooledString("m");
                                    return pool.getPooledString(juce::CharPointer_UTF8(s),
                                                                juce::CharPointer_UTF8(e));
                                });
     }},
    {"CharPointer_UTF8::writeAll (CharPointer_UTF8)",
     [](const std::string& b)
     {
         const juce::CharPointer_UTF8 source(b.c_str());
         std::vector<char> buffer(juce::CharPointer_UTF8::getBytesRequiredFor(source) + 1);
         juce::CharPointer_UTF8(buffer.data()).writeAll(source);
         return juce::String::fromUTF8(buffer.data(), static_cast<int>(buffer.size()) - 1);
     }},
};

std::string bytesOf(const juce::String& text)
{
    return std::string(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::string repeated(const std::string& form, size_t copies)
{
    std::string bytes;
    for (size_t i = 0; i < copies; ++i)
        bytes += form;
    return bytes;
}

// The bytes a string holds up to its null character, whatever it counts them as.
std::string heldBytesOf(const juce::String& text)
{
    return text.toRawUTF8();
}

// Text paths that write what a StringRef points at. Each is given outside
// bytes in a buffer of exactly their size with its null character, and must
// write what a String made from them holds (expected, from those held bytes).
struct Writer
{
    const char* what;
    std::function<std::string(juce::StringRef outside)> write;
    std::function<std::string(const std::string& held)> expected;
};

const std::vector<Writer> writers = {
    {"String::repeatedString",
     [](juce::StringRef t) { return heldBytesOf(juce::String::repeatedString(t, 3)); },
     [](const std::string& h) { return h + h + h; }},
    {"StringArray::joinIntoString (separator)",
     [](juce::StringRef t) {
         return heldBytesOf(juce::StringArray{"a", "b", "c"}.joinIntoString(t));
     },
     [](const std::string& h) { return "a" + h + "b" + h + "c"; }},
    {"operator<< (OutputStream&, StringRef)",
     [](juce::StringRef t)
     {
         juce::MemoryOutputStream out;
         out << t;
         return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
     },
     [](const std::string& h) { return h; }},
    {"String::replaceSection",
     [](juce::StringRef t) { return heldBytesOf(juce::String("abcd").replaceSection(1, 2, t)); },
     [](const std::string& h) { return "a" + h + "d"; }},
    {"String::replace", [](juce::StringRef t) { return heldBytesOf(juce::String("a-b-c").replace("-", t)); },
     [](const std::string& h) { return "a" + h + "b" + h + "c"; }},
    {"String::replaceFirstOccurrenceOf",
     [](juce::StringRef t) { return heldBytesOf(juce::String("a-b-c").replaceFirstOccurrenceOf("-", t)); },
     [](const std::string& h) { return "a" + h + "b-c"; }},
};

std::string throughWriter(const Writer& writer, const std::string& bytes)
{
    const std::vector<char> exact(bytes.c_str(), bytes.c_str() + bytes.size() + 1);
    return writer.write(juce::StringRef(juce::CharPointer_UTF8(exact.data())));
}

std::string replacementCharacters(int count)
{
    return repeated("\xef\xbf\xbd", static_cast<size_t>(count));
}
} // namespace

TEST(Utf8Text, malformedBytesReadOnlyAsReplacementCharactersThroughEveryConstructor)
{
    for (const auto& form : malformedForms)
    {
        for (size_t copies = 1; copies * form.bytes.size() <= fileNameLimit; ++copies)
        {
            const auto input = repeated(form.bytes, copies);
            for (const auto& constructor : constructors)
            {
                const auto where =
                    std::string(form.what) + " x" + std::to_string(copies) + " via " + constructor.what;
                const auto text = constructor.make(input);
                const auto bytes = bytesOf(text);

                ASSERT_EQ(std::strlen(text.toRawUTF8()), bytes.size()) << where;
                ASSERT_TRUE(tarnwhistle::isStrictUtf8(bytes.data(), bytes.size())) << where;
                ASSERT_EQ(text.length(), form.replacements * static_cast<int>(copies)) << where;
                for (const auto c : text)
                    ASSERT_EQ(c, static_cast<juce::juce_wchar>(0xfffd)) << where;
            }
        }
    }
}

TEST(Utf8Text, validTextComesOutByteForByteThroughEveryConstructor)
{
    for (const auto& [what, valid] : validTexts)
        for (const auto& constructor : constructors)
            EXPECT_EQ(bytesOf(constructor.make(valid)), valid) << what << " via " << constructor.what;
}

TEST(Utf8Text, steppingForwardBackwardAndCountingAgreeOnEveryByteString)
{
    // Malformed forms between valid characters and ASCII, so a step that swallows
    // or splits a neighbour shows.
    for (const auto& form : malformedForms)
    {
        const auto bytes = "a" + form.bytes + "\xc3\xa9" + form.bytes + "/" + form.bytes;
        const juce::CharPointer_UTF8 start(bytes.c_str());

        std::vector<const char*> forward;
        for (auto p = start; !p.isEmpty(); ++p)
            forward.push_back(p.getAddress());
        EXPECT_EQ(forward.size(), start.length()) << form.what;
        EXPECT_EQ(static_cast<int>(forward.size()), 3 + 3 * form.replacements) << form.what;

        std::vector<const char*> backward;
        for (auto p = start.findTerminatingNull(); p.getAddress() > start.getAddress();)
            backward.insert(backward.begin(), (--p).getAddress());
        EXPECT_EQ(backward, forward) << form.what;

        EXPECT_FALSE(juce::CharPointer_UTF8::isValidString(bytes.c_str(), static_cast<int>(bytes.size())))
            << form.what;
    }
    for (const auto& [what, valid] : validTexts)
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(valid.c_str(), static_cast<int>(valid.size())))
            << what;
}

TEST(Utf8Text, aMalformedSlashNeverBecomesAPathStep)
{
    const auto base = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("drop");
    for (const auto* dots :
         {"x\xc0\xaf..\xc0\xaf..", "x\xe0\x80\xaf..\xe0\x80\xaf..", "\xf0\x80\x80\xaf..\xf0\x80\x80\xaf"})
    {
        const auto path = base.getFullPathName() + "/" + juce::String::fromUTF8(dots);
        const juce::File file(path);
        EXPECT_EQ(file.getParentDirectory(), base) << file.getFullPathName();
        EXPECT_EQ(file.getFileName(), path.fromLastOccurrenceOf("/", false, false));
        EXPECT_FALSE(file.getFileName().containsChar('/'));
        EXPECT_EQ(base.getChildFile(juce::String::fromUTF8(dots)).getParentDirectory(), base);
    }
}

TEST(Utf8Text, textTheEncoderWritesAlwaysReadsBackAsTheSameCharacters)
{
    // Code points UTF-8 cannot hold are written as U+FFFD, in as many bytes as
    // were counted for them.
    const juce::juce_wchar codePoints[] = {0xd800, 0xdfff, 0x110000, 0x7fffffff, 0x41, 0x10ffff, 0};
    const juce::String text{juce::CharPointer_UTF32(codePoints)};
    const auto bytes = bytesOf(text);
    EXPECT_TRUE(tarnwhistle::isStrictUtf8(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
                     "A\xf4\x8f\xbf\xbf");
    EXPECT_EQ(text.length(), 6);
}

TEST(Utf8Text, textPathsWriteOutsideBytesAsAStringMadeFromThemHoldsThem)
{
    // Between valid neighbours, so a path that copies raw bytes or drops a
    // neighbour shows as well as one that overflows.
    for (const auto& form : malformedForms)
    {
        for (size_t copies = 1; copies * form.bytes.size() <= fileNameLimit; ++copies)
        {
            const auto input = "\xc3\xa9" + repeated(form.bytes, copies) + "/";
            const auto held =
                "\xc3\xa9" + replacementCharacters(form.replacements * static_cast<int>(copies)) + "/";
            for (const auto& writer : writers)
            {
                const auto where =
                    std::string(form.what) + " x" + std::to_string(copies) + " via " + writer.what;
                const auto written = throughWriter(writer, input);

                ASSERT_TRUE(tarnwhistle::isStrictUtf8(written.data(), written.size())) << where;
                ASSERT_TRUE(
                    juce::CharPointer_UTF8::isValidString(written.data(), static_cast<int>(written.size())))
                    << where;
                ASSERT_EQ(written, writer.expected(held)) << where;
            }
        }
    }
    for (const auto& [what, valid] : validTexts)
        for (const auto& writer : writers)
            EXPECT_EQ(throughWriter(writer, valid), writer.expected(valid)) << what << " via " << writer.what;
}

TEST(Utf8Text, countingUpToAnEndReadsNothingPastIt)
{
    // Counts as many characters as a String made from the same bytes and end holds.
    for (const auto& form : malformedForms)
    {
        for (size_t copies = 1; copies * form.bytes.size() <= fileNameLimit; ++copies)
        {
            const auto input = repeated(form.bytes, copies);
            const std::vector<char> exact(input.begin(), input.end());
            const juce::CharPointer_UTF8 start(exact.data()), end(exact.data() + exact.size());
            EXPECT_EQ(start.lengthUpTo(end), static_cast<size_t>(form.replacements) * copies)
                << form.what << " x" << copies;
        }
    }
    for (const auto& [what, valid] : validTexts)
    {
        const juce::CharPointer_UTF8 start(valid.c_str());
        EXPECT_EQ(start.lengthUpTo(juce::CharPointer_UTF8(valid.c_str() + valid.size())),
                  static_cast<size_t>(juce::String(start).length()))
            << what;
    }
}
