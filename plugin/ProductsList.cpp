/*
 * Decides whether a newer release is on offer by reading the maker's JSON products list. Each
 * entry under "products" is scored by how surely it names this product, using its key, name and
 * support addresses. The highest-scoring entry that gives a latest version wins, and a later entry
 * wins a tie. That version is compared with the running one part by part, and the digits of each
 * part are compared as text, so version numbers of any size compare exactly.
 */
#include "plugin/ProductsList.h"

#include "library/JsonFile.h"

namespace tarnwhistle
{

namespace
{
// "Tarn-Whistle " becomes "tarnwhistle": the text is trimmed, lower-cased, and stripped of spaces,
// tabs, line breaks, underscores and hyphens.
juce::String normalisedProductKey(const juce::String& text)
{
    return text.trim().toLowerCase().removeCharacters(" \t\r\n_-");
}

// Plain substring tests, so the address must appear with exactly this case.
bool eitherContains(const juce::String& first, const juce::String& second, const char* path)
{
    return first.contains(path) || second.contains(path);
}

/** A version part's digits without leading zeros, so that two parts compare by
    length first and then digit by digit, however long they are. */
juce::String significantDigits(const juce::String& part)
{
    auto digits = part.retainCharacters("0123456789");
    int firstNonZero = 0;
    while (firstNonZero < digits.length() && digits[firstNonZero] == '0')
        ++firstNonZero;
    return digits.substring(firstNonZero);
}

/** An entry's field as text: strings and numbers as written, anything else
    (missing, an object, a list) empty. */
juce::String textOf(const juce::var& value)
{
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble())
        return value.toString();
    return {};
}

// Both inputs are digit runs without leading zeros, so the longer run is the larger number: "10"
// beats "9" on length alone.
int compareDigitRuns(const juce::String& a, const juce::String& b)
{
    if (a.length() != b.length())
        return a.length() < b.length() ? -1 : 1;
    // At equal length, text order is number order: "19" against "21" gives -1.
    const auto order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
} // namespace

int scoreProductEntry(const juce::String& key, const juce::String& name, const juce::String& downloadUrl,
                      const juce::String& releaseNotesUrl)
{
    // Keys and names are normalised before the match; the addresses are matched as written.
    const auto k = normalisedProductKey(key);
    const auto n = normalisedProductKey(name);

    // This product's own signs are checked first, so an entry that carries both products' signs
    // scores 3.
    if (eitherContains(downloadUrl, releaseNotesUrl, "/support/Tarnwhistle/") || k == "tarnwhistle" ||
        n == "tarnwhistle")
        return 3;
    if (eitherContains(downloadUrl, releaseNotesUrl, "/support/skelvane/") || k == "skelvane" ||
        n == "skelvane")
        return 1;
    return 0;
}

int compareVersionStrings(const juce::String& a, const juce::String& b)
{
    // "2.10.0" splits into "2", "10" and "0".
    const auto partsA = juce::StringArray::fromTokens(a, ".", "");
    const auto partsB = juce::StringArray::fromTokens(b, ".", "");
    // The loop runs over the longer list, so "1.2" against "1.2.0" compares the third parts "" and
    // "0"; both reduce to "" and the versions are equal.
    const auto count = juce::jmax(partsA.size(), partsB.size());

    for (int i = 0; i < count; ++i)
    {
        // StringArray's operator[] gives an empty string past the end: a missing part reads as 0.
        const auto order = compareDigitRuns(significantDigits(partsA[i]), significantDigits(partsB[i]));
        if (order != 0)
            return order;
    }
    return 0;
}

UpdateCheckOutcome evaluateProductsList(const juce::String& text, const juce::String& currentVersion)
{
    // A parse that fails, or text that is not an object, leaves the checks below to return the
    // empty outcome.
    const auto root = parseStoreJson(text);
    auto* products = root["products"].getDynamicObject();
    if (!root.isObject() || products == nullptr)
        return {};

    juce::String version;
    int best = 0;
    // Properties are visited in the order the object keeps them, and with >= a later entry with
    // the same score replaces an earlier one.
    for (const auto& property : products->getProperties())
    {
        const auto& entry = property.value;
        if (!entry.isObject())
            continue;

        const auto score =
            scoreProductEntry(property.name.toString(), textOf(entry["name"]), textOf(entry["download_url"]),
                              textOf(entry["release_notes_url"]));
        // best starts at 0, so an entry that scores 0 can still set the version while nothing
        // better has been seen. It can never make an update available, because that needs best
        // above 0.
        if (score >= best)
        {
            const auto latest = textOf(entry["latest_version"]).trim();
            // An entry with no usable latest_version is skipped entirely and does not raise best,
            // so a lower-scoring entry later in the list can still win.
            if (latest.isNotEmpty())
            {
                version = latest;
                best = score;
            }
        }
    }

    UpdateCheckOutcome outcome;
    outcome.latestVersion = version;
    // Only a strictly newer version counts: "1.4.0" running against a listed "1.4" gives no
    // update.
    outcome.updateAvailable =
        best > 0 && version.isNotEmpty() && compareVersionStrings(currentVersion, version) < 0;
    return outcome;
}

} // namespace tarnwhistle
