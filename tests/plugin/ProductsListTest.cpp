/*
 * Checks the update-check helpers. Version strings are compared part by part from their digits,
 * and products-list entries are scored by how closely they name this product. A products JSON text
 * is then evaluated into the best entry's latest version and whether it is newer than the running
 * one. The tables cover spelling variants, former names, malformed JSON shapes and very long or
 * deeply nested input.
 */
#include "plugin/ProductsList.h"

#include <gtest/gtest.h>

namespace tarnwhistle
{
namespace
{

TEST(CompareVersionStrings, comparesPartByPartFromTheirDigits)
{
    const struct
    {
        const char* a;
        const char* b;
        // The result is -1, 0 or 1, in the manner of a three-way comparison.
        int expected;
    } cases[] = {
        {"1.0.1", "1.0.1", 0},
        {"1.0.1", "1.0.1.0", 0},
        {"1.0.1", "1.0.2", -1},
        {"1.0.2", "1.0.1", 1},
        {"1.0.1", "1.0.1-beta2", -1}, // the third part reads as 12
        {"1.0.1", "v1.1", -1},
        {"1.0.1", "1.0", 1},
        {"1.0.1", "", 1},
        {"", "", 0},
        {"1.10", "1.9", 1},
        {"1.007", "1.7", 0},
        {"x.y", "0.0", 0},
        // Parts longer than any integer still compare exactly.
        {"1.123456789012345678901234567890", "1.123456789012345678901234567891", -1},
        {"1.999999999999999999999999999999", "1.1000000000000000000000000000000", -1},
        {"100000000000000000000000000000", "99999999999999999999999999999", 1},
        {"000000000000000000000000000001.0", "1", 0},
    };

    // The long cases show parts compared as digit strings rather than integers: "1.999…" is below
    // "1.1000…" because its second part has fewer digits.
    for (const auto& c : cases)
        EXPECT_EQ(compareVersionStrings(c.a, c.b), c.expected) << c.a << " against " << c.b;
}

TEST(ScoreProductEntry, ownProductBeatsFormerNameBeatsOthers)
{
    // Keys and names match after dropping case, spaces, tabs, line breaks, underscores and
    // hyphens, so " Tarn_Whistle\t" scores 3. Addresses match with case, so ".../Tarnwhistle/..."
    // scores 3 and ".../tarnwhistle/" scores 0. The former name scores 1, a 3 from any field wins,
    // and "tarnwhistle2" is no match.
    const struct
    {
        const char* key;
        const char* name;
        const char* download;
        const char* notes;
        int expected;
    } cases[] = {
        {"tarnwhistle", "", "", "", 3},
        {" Tarn_Whistle\t", "", "", "", 3},
        {"TARN-WHISTLE\r\n", "", "", "", 3},
        {"something", "Tarn Whistle", "", "", 3},
        {"x", "", "https://example.com/support/Tarnwhistle/download", "", 3},
        {"x", "", "", "https://example.com/support/Tarnwhistle/notes", 3},
        {"x", "", "https://example.com/support/tarnwhistle/", "", 0}, // addresses match case-sensitively
        {"skelvane", "", "", "", 1},
        {"x", "Skel Vane", "", "", 1},
        {"x", "", "https://example.com/support/skelvane/", "", 1},
        {"skelvane", "Tarnwhistle", "", "", 3},
        {"tarnwhistle2", "other", "", "", 0},
        {"", "", "", "", 0},
    };

    for (const auto& c : cases)
        EXPECT_EQ(scoreProductEntry(c.key, c.name, c.download, c.notes), c.expected)
            << "key '" << c.key << "' name '" << c.name << "'";
}

TEST(EvaluateProductsList, picksTheBestEntrysVersion)
{
    // The highest score wins, and among equal scores the later entry's version replaces the
    // earlier one. Blank or whitespace-only versions are skipped, and surrounding spaces are
    // trimmed. A score-0 entry still reports its version but never signals an update. Non-object
    // products, values or versions yield nothing.
    const struct
    {
        const char* what;
        const char* json;
        bool updateAvailable;
        const char* latestVersion;
    } cases[] = {
        {"own entry, newer", R"({"products":{"tarnwhistle":{"latest_version":"1.0.2"}}})", true, "1.0.2"},
        {"former product only (score 1), newer", R"({"products":{"skelvane":{"latest_version":"1.0.2"}}})",
         true, "1.0.2"},
        {"key spelled with case, space and hyphen",
         R"({"products":{" Tarn-Whistle ":{"name":"x","latest_version":" 1.0.2 "}}})", true, "1.0.2"},
        {"two score-3 entries: the later one's version",
         R"({"products":{"tarnwhistle":{"latest_version":"1.0.5"},"Tarn_Whistle":{"latest_version":"1.0.3"}}})",
         true, "1.0.3"},
        {"score 1 after score 3 does not replace",
         R"({"products":{"tarnwhistle":{"latest_version":"1.0.2"},"skelvane":{"latest_version":"2.0"}}})",
         true, "1.0.2"},
        {"empty version ignored",
         R"({"products":{"skelvane":{"latest_version":"1.0.4"},"tarnwhistle":{"latest_version":""}}})", true,
         "1.0.4"},
        {"spaces-only version ignored",
         R"({"products":{"tarnwhistle":{"latest_version":"1.0.4"},"Tarnwhistle ":{"latest_version":"   "}}})",
         true, "1.0.4"},
        {"same version", R"({"products":{"tarnwhistle":{"latest_version":"1.0.1"}}})", false, "1.0.1"},
        {"older version", R"({"products":{"tarnwhistle":{"latest_version":"1.0"}}})", false, "1.0"},
        {"only an unrelated product", R"({"products":{"otherverb":{"name":"Other","latest_version":"9.0"}}})",
         false, "9.0"},
        {"unrelated first, own after",
         R"({"products":{"a":{"latest_version":"9.0"},"tarnwhistle":{"latest_version":"1.0.2"}}})", true,
         "1.0.2"},
        {"own entry without a version", R"({"products":{"tarnwhistle":{"name":"Tarnwhistle"}}})", false, ""},
        {"products as an array", R"({"products":[{"name":"Tarnwhistle","latest_version":"1.0.2"}]})", false,
         ""},
        {"product value not an object", R"({"products":{"tarnwhistle":"1.0.2"}})", false, ""},
        {"version not a string", R"({"products":{"tarnwhistle":{"latest_version":{"v":"2.0"}}}})", false, ""},
        {"no products", R"({"items":{}})", false, ""},
        {"top level an array", R"([{"products":{}}])", false, ""},
        {"not JSON", "<html>Not here</html>", false, ""},
        {"empty", "", false, ""},
    };

    for (const auto& c : cases)
    {
        // Every case is judged against running version 1.0.1.
        const auto outcome = evaluateProductsList(c.json, "1.0.1");
        EXPECT_EQ(outcome.updateAvailable, c.updateAvailable) << c.what;
        EXPECT_EQ(outcome.latestVersion, juce::String(c.latestVersion)) << c.what;
    }
}

TEST(EvaluateProductsList, deeplyNestedTextIsRefusedWithoutExhaustingTheStack)
{
    // 200000 unclosed brackets: the parser must give up and yield an empty outcome rather than
    // recurse that deep.
    const auto text = "{\"products\":" + juce::String::repeatedString("[", 200000) + "}";
    const auto outcome = evaluateProductsList(text, "1.0.1");
    EXPECT_FALSE(outcome.updateAvailable);
    EXPECT_TRUE(outcome.latestVersion.isEmpty());
}

} // namespace
} // namespace tarnwhistle
