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

    pumpMessages(1500);
    ASSERT_TRUE(editor.isShowing());
    ASSERT_FALSE(editor.paintedAreas.isEmpty()) << "the window was painted when it appeared";

    editor.paintedAreas.clear();
    pumpMessages(1000);

    const auto paints = editor.paintedAreas.size();
    EXPECT_GE(paints, 4) << "the live trace keeps moving";
    EXPECT_LE(paints, 12) << "no more than the timer asks for";

    const auto reverbView = computeEditorLayout(editor.getLocalBounds()).reverbViewSection;
    for (const auto& area : editor.paintedAreas)
        EXPECT_TRUE(reverbView.contains(area)) << area.toString();

    editor.removeFromDesktop();
}
} // namespace
} // namespace tarnwhistle::test
