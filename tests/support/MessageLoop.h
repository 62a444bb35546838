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

/** Delivers every message posted before the call and what their delivery posts
    in turn, a few hand-overs deep, then lets the loop run for the given time
    too, for what timers and the window system add. A fixed time alone can end,
    on a loaded machine, before a message already waiting is delivered. */
void pumpMessages(int milliseconds);

} // namespace tarnwhistle::test
