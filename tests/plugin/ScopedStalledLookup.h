#pragma once

#include <juce_core/juce_core.h>

namespace tarnwhistle::test
{

/** A name server that does not answer, for one host name: while an object of
    this class lives, every lookup of that name waits inside this test
    program's own getaddrinfo (which the dynamic linker finds before the C
    library's; every other name goes on to the real one) until the lookups are
    released or the longest stall has passed, and then fails as an unknown
    name.

    Lookups run on threads of libcurl's own that nobody joins, so the end of
    the scope releases them and waits, bounded, until each has left the
    stalled function; none is still in there when the test ends. */
class ScopedStalledLookup
{
public:
    static constexpr const char* hostName = "stalled-lookup.invalid";
    /** Long enough that a caller who waits for the lookup shows clearly. */
    static constexpr int longestStallMs = 20000;

    ScopedStalledLookup();
    ~ScopedStalledLookup();

    /** An address on the stalled host. */
    static juce::String siteAddress() { return juce::String("http://") + hostName; }

    /** Waits (bounded) until at least one lookup of the name is held. */
    bool waitUntilStalled(int timeoutMs = longestStallMs) const;

    /** Lookups of the name that have been held since the scope began. */
    int stalledCount() const;

    /** Lets every held lookup go and waits (bounded) until all have left the
        stalled function; false when one is still inside. Later lookups of the
        name fail at once. */
    bool release(int timeoutMs = longestStallMs);

private:
    bool released = false;

    JUCE_DECLARE_NON_COPYABLE(ScopedStalledLookup)
};

} // namespace tarnwhistle::test
