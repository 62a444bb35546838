#pragma once

#include <functional>

namespace tarnwhistle::test
{

/** Runs the message loop until the condition holds or the time is up; true
    when the condition held. For waiting on jobs whose results arrive through an
    asynchronous update. */
bool runMessageLoopUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

} // namespace tarnwhistle::test
