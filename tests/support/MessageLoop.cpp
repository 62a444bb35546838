/*
 * Helpers that let a test thread drive the JUCE message loop. runMessageLoopUntil polls a
 * condition between short dispatch slices. deliverPostedMessages posts a marker and waits for it
 * through that loop, and pumpMessages repeats that a few times before a plain timed run.
 */
#include "tests/support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace tarnwhistle::test
{

bool runMessageLoopUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        // Short 5 ms slices let the condition be checked often, so a wait ends soon after it holds
        // rather than at the timeout.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

bool deliverPostedMessages(int timeoutMs)
{
    // Shared, so a marker delivered after a timed-out wait still has its flag.
    const auto delivered = std::make_shared<std::atomic<bool>>(false);
    if (!juce::MessageManager::callAsync([delivered] { *delivered = true; }))
        return false;
    return runMessageLoopUntil([delivered] { return delivered->load(); }, timeoutMs);
}

void pumpMessages(int milliseconds)
{
    // Three rounds let a message delivered in one round post another, which the next marker still
    // waits behind. A failed post or a timed-out wait ends the rounds early.
    for (int handOver = 0; handOver < 3; ++handOver)
        if (!deliverPostedMessages())
            break;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

} // namespace tarnwhistle::test
