#pragma once

#include "records/DnaProfile.h"

namespace tarnwhistle::test
{

/** Expects every field of two profiles to be equal, numbers exactly. */
void expectSameProfile(const DnaProfile& a, const DnaProfile& b);

} // namespace tarnwhistle::test
