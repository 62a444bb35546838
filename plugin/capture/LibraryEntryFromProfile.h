#pragma once

#include "records/LibraryEntry.h"

namespace tarnwhistle
{

/** A new, not yet stored library entry for an analysed profile: name, family
    key, source, tags and notes; the store fills in id and times. */
LibraryEntry libraryEntryFromProfile(const DnaProfile& profile);

} // namespace tarnwhistle
