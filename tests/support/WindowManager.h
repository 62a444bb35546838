#pragma once

namespace tarnwhistle::test
{

/** True when the X server of DISPLAY has a window manager running (one that
    announces itself on the root window, as openbox does). A real top-level
    window needs one: without it the framework's window calls can fail. The test
    command starts one for the whole X server before any test program. */
bool windowManagerIsRunning();

} // namespace tarnwhistle::test
