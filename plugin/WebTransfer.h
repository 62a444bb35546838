#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace tarnwhistle
{

/** How long and how much one plain GET may take. */
struct WebTransferLimits
{
    int connectTimeoutMs = 3500;
    /** From the start of the transfer to its last byte. */
    int totalTimeoutMs = 10000;
    int maxBodyBytes = 256 * 1024;
    int maxRedirects = 4;
};

struct WebTransferResult
{
    /** The whole reply arrived within the limits; false for a failed
        connection, a time-out, too many redirects, a body over the cap or a
        transfer stopped through its flag. */
    bool complete = false;
    /** The final reply's status after redirects; 0 when none arrived. */
    int status = 0;
    juce::MemoryBlock body;
};

/** Fetches an address with a plain GET (HTTP or HTTPS, peers verified against
    the system's certificates), following redirects up to the limit.

    Every object of the transfer lives on the calling thread and is touched by
    it alone. Another thread stops the transfer by setting `stop`: the transfer
    looks at it at least every 50 ms and then ends, incomplete. Neither that end
    nor the connect time-out waits for a name lookup still under way: libcurl
    finishes it on a thread of its own, and libcurl stays loaded for the rest
    of the process so that thread can. */
WebTransferResult fetchWithGet(const juce::URL& address, const WebTransferLimits& limits,
                               const std::atomic<bool>& stop);

} // namespace tarnwhistle
