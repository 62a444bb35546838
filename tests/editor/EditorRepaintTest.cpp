// An idle editor on screen repaints only what its timer asks for: the REVERB
// VIEW, eight times a second. A window that keeps scheduling its own repaints
// shows up here as a paint count far above that.

#include "editor/EditorLayout.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/WindowManager.h"

namespace tarnwhistle::test
{
namespace
{
class CountingEditor : public SkelvaneAudioProcessorEditor
{
public:
    using SkelvaneAudioProcessorEditor::SkelvaneAudioProcessorEditor;

    void paint(juce::Graphics& g) override
    {
        paintedAreas.add(g.getClipBounds());
        SkelvaneAudioProcessorEditor::paint(g);
    }

    juce::Array<juce::Rectangle<int>> paintedAreas;
};

TEST(EditorRepaint, idleEditorRepaintsOnlyTheReverbViewAtItsTimerRate)
{
    if (!windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (the test command starts one)";

    SkelvaneAudioProcessor processor;
    CountingEditor editor(processor);
    editor.setTopLeftPosition(40, 40);
    editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible(true);

    ASSERT_TRUE(runMessageLoopUntil([&] { return editor.isShowing() && !editor.paintedAreas.isEmpty(); }))
        << "the window is painted when it appears";
    pumpMessages(1500); // the repaints that showing a window brings are over by now

    // The count is taken over at least a second and until the trace has moved
    // a few times; a loaded machine only makes the timer slower, so the rate
    // is judged against the time that really passed.
    editor.paintedAreas.clear();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto elapsedMs = [start] { return juce::Time::getMillisecondCounterHiRes() - start; };
    runMessageLoopUntil([&] { return elapsedMs() >= 1000.0 && editor.paintedAreas.size() >= 4; });
    const auto seconds = elapsedMs() / 1000.0;

    const auto paints = editor.paintedAreas.size();
    EXPECT_GE(paints, 4) << "the live trace keeps moving";
    EXPECT_LE(paints, static_cast<int>(8.0 * seconds) + 4)
        << "no more than the timer asks for in " << seconds << " s";

    const auto reverbView = computeEditorLayout(editor.getLocalBounds()).reverbViewSection;
    for (const auto& area : editor.paintedAreas)
        EXPECT_TRUE(reverbView.contains(area)) << area.toString();

    editor.removeFromDesktop();
}
} // namespace
} // namespace tarnwhistle::test
