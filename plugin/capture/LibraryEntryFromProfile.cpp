/*
 * Builds an unsaved library entry from an analysed profile. It copies the source fields and the
 * whole profile, and adds a display name, a lowercase family key, tags and notes.
 */
#include "plugin/capture/LibraryEntryFromProfile.h"

#include "records/DisplayName.h"
#include "records/WholePercent.h"

namespace tarnwhistle
{

LibraryEntry libraryEntryFromProfile(const DnaProfile& profile)
{
    LibraryEntry entry;
    entry.name = makeDisplayName(profile.sourceName);
    // When the source name gives an empty display name, the family name plus " capture" is used
    // instead.
    if (entry.name.isEmpty())
        entry.name = makeDisplayName(profile.familyName + " capture");

    entry.family = profile.familyName.toLowerCase();
    entry.sourceName = profile.sourceName;
    entry.sourcePath = profile.sourcePath;

    entry.tags.addIfNotAlreadyThere("captured");
    // The family tag is skipped when empty, and addIfNotAlreadyThere keeps a family called
    // "captured" from being tagged twice.
    if (entry.family.isNotEmpty())
        entry.tags.addIfNotAlreadyThere(entry.family);

    if (profile.analysisNotes.isNotEmpty())
        entry.notes.add(profile.analysisNotes);
    entry.notes.add("Confidence " + juce::String(tarnwhistle::wholePercent(profile.analysisConfidence)) + "%");
    // Two decimals: a decay of 1.234 s gives "Tail 1.23 s".
    entry.notes.add("Tail " + juce::String(profile.decaySeconds, 2) + " s");

    entry.profile = profile;
    return entry;
}

} // namespace tarnwhistle
