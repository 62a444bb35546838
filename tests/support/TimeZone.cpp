/*
 * Pins TZ to a fixed one-hour-east zone, then tzset applies it.
 */
#include "tests/support/TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace tarnwhistle::test
{

void useZoneOneHourEastOfUtc()
{
    setenv("TZ", "CET-1", 1);
    tzset();
}

} // namespace tarnwhistle::test
