#pragma once

#include "records/DnaProfile.h"

namespace tarnwhistle
{

/** Makes a profile that came from outside (a host chunk, a snapshot, a file)
    safe to use: every number finite and inside its documented range, and the
    tap and envelope lists capped. A profile the analysis produced is left as it
    is. */
void sanitiseProfile(DnaProfile& profile);

} // namespace tarnwhistle
