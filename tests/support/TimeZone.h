#pragma once

namespace tarnwhistle::test
{

/** Local times in files depend on the zone; pin one with a non-zero offset. */
void useZoneOneHourEastOfUtc();

} // namespace tarnwhistle::test
