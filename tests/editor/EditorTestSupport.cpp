/*
 * Runs the message loop for a set time so timers fire.
 */
#include "tests/editor/EditorTestSupport.h"

namespace tarnwhistle::test
{

void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

} // namespace tarnwhistle::test
