#pragma once

#include <functional>

namespace tarnwhistle::test
{

/** Runs the message loop until the condition holds or the time is up; true
    when the condition held. For waiting on jobs whose results arrive through an
    asynchronous update. */
bool runMessageLoopUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

/** Runs the message loop until every message posted before the call has been
    delivered (the queue is first in, first out, so a marker posted now arrives
    after them); true when it did within the bound. For waiting on a message a
    worker has already posted, whose effect may be no visible change. */
bool deliverPostedMessages(int timeoutMs = 20000);

} // namespace tarnwhistle::test
