// The editor's update check end to end against a server of the test's own on
// 127.0.0.1: the badge and the support link's text, what a failed check leaves,
// an editor closed while its request runs, and the support link's click.

#include "editor/SupportPage.h"
#include "look/Palette.h"
#include "plugin/UpdateCheckService.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScopedUpdateCheckSite.h"
#include "tests/support/WindowManager.h"

#include <thread>

namespace tarnwhistle::test
{
namespace
{
using Behaviour = LoopbackHttpServer::Behaviour;
using Reply = LoopbackHttpServer::Reply;

// A product list naming version 1.0.2; since the case that lists 1.0.1 expects no badge, this is
// the answer here that counts as newer.
const char* const newerList =
    R"({"products":{"tarnwhistle":{"name":"Tarnwhistle","latest_version":"1.0.2"}}})";

bool noRequestRunning()
{
    // The count comes from the service as a whole rather than from one editor, so it falls to zero
    // only once no check of any editor is left running.
    return UpdateCheckService::getRunningRequestCount() == 0;
}

juce::String supportLinkText(SkelvaneAudioProcessorEditor& editor)
{
    // The support link's state is read from the label's tooltip, found by component ID; the cast
    // to a reference throws std::bad_cast if that child is not a juce::Label.
    return dynamic_cast<juce::Label&>(*editor.findChildWithID("supportLinkLabel")).getTooltip();
}

/** The badge sits on the lower right corner of the product name (32, 28, 280,
    29 in the window); this pixel lies inside its disc. */
bool showsBadge(SkelvaneAudioProcessorEditor& editor)
{
    // Renders the whole editor to an image, so the test judges what is drawn rather than component
    // state.
    const auto image = editor.createComponentSnapshot(editor.getLocalBounds());
    // By the comment above, the name's right edge is 32 + 280 = 312 and its bottom is 28 + 29 =
    // 57, so this pixel is just inside that corner.
    const auto pixel = image.getPixelAt(311, 57);
    const auto difference = std::abs(pixel.getRed() - trackColour.getRed()) +
                            std::abs(pixel.getGreen() - trackColour.getGreen()) +
                            std::abs(pixel.getBlue() - trackColour.getBlue());
    // The three channel differences are summed and must stay under 12: a pixel off by 3 in each
    // channel still counts as the badge, but one off by 12 in a single channel does not.
    return difference < 12;
}

// One server behaviour and what the editor must show once the check is over; stalls selects the
// shorter time-out so a held reply ends within the test.
struct Case
{
    const char* what;
    LoopbackHttpServer::Handler handler;
    bool badge;
    bool stalls = false;
};

TEST(EditorUpdateCheck, showsANewerVersionAndNothingWhenTheCheckFails)
{
    // The JSON is valid and names a newer version, so only its size of over 300 KB can make the
    // editor show nothing.
    const juce::String oversized = R"({"products":{"tarnwhistle":{"latest_version":"1.0.2"}},"pad":")" +
                                   juce::String::repeatedString("x", 300 * 1024) + "\"}";
    // Only the plain newer answer and four redirects expect a badge; five redirects, error
    // statuses, broken or wrongly shaped JSON, both stalls and the oversized body must leave the
    // plain text.
    const Case cases[] = {
        {"200 with a newer entry", [](const juce::String&) { return Reply::withStatus(200, newerList); },
         true},
        {"4 redirects", [](const juce::String& path) { return Reply::afterRedirects(path, 4, newerList); },
         true},
        {"200 with this version",
         [](const juce::String&)
         { return Reply::withStatus(200, R"({"products":{"tarnwhistle":{"latest_version":"1.0.1"}}})"); },
         false},
        {"404", [](const juce::String&) { return Reply::withStatus(404, newerList); }, false},
        {"500", [](const juce::String&) { return Reply::withStatus(500, newerList); }, false},
        {"not JSON", [](const juce::String&) { return Reply::withStatus(200, "{\"products\": oops"); },
         false},
        {"products as an array",
         [](const juce::String&) {
             // The same entry placed inside an array is not read: products must be an object keyed
             // by product.
             return Reply::withStatus(200,
                                      R"({"products":[{"name":"Tarnwhistle","latest_version":"1.0.2"}]})");
         },
         false},
        {"5 redirects", [](const juce::String& path) { return Reply::afterRedirects(path, 5, newerList); },
         false},
        {"stalled past the time-out",
         [](const juce::String&) { return Reply::withStatus(200, newerList, Behaviour::stallBeforeReply); },
         false, true},
        {"stalled mid-body",
         [](const juce::String&) { return Reply::withStatus(200, newerList, Behaviour::stallMidBody); },
         false, true},
        {"oversized body", [oversized](const juce::String&) { return Reply::withStatus(200, oversized); },
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets its own server and site, so no reply or setting carries over into the
        // next case.
        LoopbackHttpServer server(c.handler);
        ASSERT_TRUE(server.isListening());
        // Stalling cases use the stall time-out, so the check gives up instead of waiting out the
        // total one.
        const ScopedUpdateCheckSite site(server.siteAddress(), c.stalls
                                                                   ? ScopedUpdateCheckSite::stallTimeoutMs
                                                                   : ScopedUpdateCheckSite::totalTimeoutMs);

        SkelvaneAudioProcessor processor;
        // Constructing the editor starts the request, and the text is checked at once, before the
        // message loop has run to deliver any answer.
        SkelvaneAudioProcessorEditor editor(processor);
        EXPECT_EQ(supportLinkText(editor), "Open support page") << "before the answer";

        // While the server holds the reply back, the message thread keeps running.
        if (c.stalls)
        {
            ASSERT_TRUE(runMessageLoopUntil([&] { return server.isHolding(); }));
            auto heldWhenDelivered = false;
            // A message posted while the reply is held must run while it is still held, which
            // shows the request does not block the message thread.
            juce::MessageManager::callAsync([&] { heldWhenDelivered = server.isHolding(); });
            EXPECT_TRUE(runMessageLoopUntil([&] { return heldWhenDelivered; }));
        }

        // The answer is posted before the running count drops, so after waiting for the count the
        // posted messages still have to be delivered before the text is read.
        ASSERT_TRUE(runMessageLoopUntil(noRequestRunning));
        ASSERT_TRUE(deliverPostedMessages()) << "the answer, posted before the request ended";

        EXPECT_EQ(supportLinkText(editor),
                  c.badge ? "Open support page (update 1.0.2 available)" : "Open support page");
        EXPECT_EQ(showsBadge(editor), c.badge);
        // At least one request, since each redirect adds another.
        EXPECT_GE(server.requestCount(), 1);
    }
}

TEST(EditorUpdateCheck, anEditorClosedWhileItsRequestRunsIsNeverReached)
{
    // stallMidBody stops part way through the body, so the request is still running when the
    // editor closes.
    LoopbackHttpServer server([](const juce::String&)
                              { return Reply::withStatus(200, newerList, Behaviour::stallMidBody); });
    ASSERT_TRUE(server.isListening());
    // No time cap within the test: only closing and the processor's end stop the request.
    const ScopedUpdateCheckSite site(server.siteAddress(), 600000);

    auto processor = std::make_unique<SkelvaneAudioProcessor>();
    auto editor = std::make_unique<SkelvaneAudioProcessorEditor>(*processor);
    ASSERT_TRUE(runMessageLoopUntil([&] { return server.isHolding(); }));

    // Right after the editor and then the processor are destroyed, the running count must already
    // be zero, so teardown ends the request rather than leaving a thread behind.
    editor.reset();
    processor.reset();
    EXPECT_EQ(UpdateCheckService::getRunningRequestCount(), 0) << "no request thread outlives the processors";

    // Gives any late message from the ended request a chance to run against the destroyed editor
    // before the server is asked whether the client hung up.
    pumpMessages(100);
    EXPECT_TRUE(runMessageLoopUntil([&] { return server.hangUpCount() == 1; })) << "the request was given up";
}

TEST(EditorUpdateCheck, anAnswerArrivingAfterTheEditorClosedDoesNothing)
{
    LoopbackHttpServer server([](const juce::String&) { return Reply::withStatus(200, newerList); });
    ASSERT_TRUE(server.isListening());
    const ScopedUpdateCheckSite site(server.siteAddress());

    SkelvaneAudioProcessor processor;
    auto editor = std::make_unique<SkelvaneAudioProcessorEditor>(processor);

    // The answer is posted, but the message loop does not run until the editor is gone.
    for (int i = 0; i < 2000 && !noRequestRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above waits at most 2000 × 5 ms, about 10 seconds, and sleeps rather than pumping,
    // so the posted answer stays queued.
    ASSERT_TRUE(noRequestRunning());
    // The editor is destroyed while its answer is still waiting in the queue.
    editor.reset();

    ASSERT_TRUE(deliverPostedMessages()) << "the answer reaches no editor";

    // The next editor asks again and shows what it hears.
    SkelvaneAudioProcessorEditor reopened(processor);
    // The reopened editor for the same processor sends its own request; a count of 2 shows it
    // asked again rather than only taking the earlier answer.
    ASSERT_TRUE(runMessageLoopUntil(noRequestRunning));
    ASSERT_TRUE(deliverPostedMessages());
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(supportLinkText(reopened), "Open support page (update 1.0.2 available)");
}

// Sends a move, a left-button press and a release at one point straight to the peer; the time
// rises 100 ms per event and carries across calls, so the timestamps of later clicks keep
// increasing.
void clickAt(juce::ComponentPeer& peer, juce::Point<float> position, juce::int64& time)
{
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    peer.handleMouseEvent(source, position, {}, 0.0f, 0.0f, time += 100);
    peer.handleMouseEvent(source, position, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time += 100);
    peer.handleMouseEvent(source, position, {}, 0.0f, 0.0f, time += 100);
}

TEST(EditorUpdateCheck, theProductNameOpensTheSupportPageOncePerClick)
{
    if (!windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (the test command starts one)";

    juce::StringArray opened;
    // Swaps in a launcher that records each URL instead of opening it; the previous launcher is
    // returned and put back at the end.
    const auto previous =
        SupportPage::replaceLauncher([&opened](const juce::URL& url) { opened.add(url.toString(false)); });

    {
        // The site address the support URL is built from; the inner scope ends the site and the
        // editor before the launcher is restored.
        const ScopedUpdateCheckSite site("https://maker.test");
        SkelvaneAudioProcessor processor;
        SkelvaneAudioProcessorEditor editor(processor);
        editor.setTopLeftPosition(40, 40);
        // The editor needs a real peer on the desktop so that mouse events reach it.
        editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor.setVisible(true);
        // Lets the window appear and lay out before any click is sent.
        pumpMessages(500);
        auto* peer = editor.getPeer();
        ASSERT_NE(peer, nullptr);

        juce::int64 time = juce::Time::currentTimeMillis();
        // A point inside the product name, whose bounds the badge comment gives as 32, 28, 280,
        // 29.
        clickAt(*peer, {100.0f, 40.0f}, time);
        EXPECT_EQ(opened, juce::StringArray{"https://maker.test/support/Tarnwhistle/"});

        // Also inside the name, near its right end, so the whole name responds and each click
        // opens the page once more.
        clickAt(*peer, {300.0f, 50.0f}, time);
        EXPECT_EQ(opened.size(), 2) << "a second click opens it again";

        clickAt(*peer, {100.0f, 72.0f}, time); // the tagline below the name
        // Far outside the name; this click and the one on the tagline must not launch anything.
        clickAt(*peer, {500.0f, 300.0f}, time);
        EXPECT_EQ(opened.size(), 2) << "other releases open nothing";

        // Taken off the desktop before the editor is destroyed at the end of the scope.
        editor.removeFromDesktop();
    }

    SupportPage::replaceLauncher(previous);
}

} // namespace
} // namespace tarnwhistle::test
