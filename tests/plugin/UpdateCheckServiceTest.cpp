// The update check's request against a server of the test's own on 127.0.0.1:
// what reaches the completion for each kind of reply, and that the owner's end
// stops every request it still runs, even while the site's name is still being
// looked up.

#include "plugin/UpdateCheckService.h"
#include "plugin/SkelvaneAudioProcessor.h"
#include "tests/plugin/ScopedStalledLookup.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedUpdateCheckSite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwhistle::test
{
namespace
{
using Behaviour = LoopbackHttpServer::Behaviour;
using Reply = LoopbackHttpServer::Reply;

const char* const newerList =
    R"({"products":{"tarnwhistle":{"name":"Tarnwhistle","latest_version":"1.0.2"}}})";

/** A newer entry whose notes hold the given bytes as they are. */
std::string newerListWithNotes(const std::string& notes)
{
    return R"({"products":{"tarnwhistle":{"name":"Tarnwhistle","latest_version":"1.0.2","notes":")" + notes +
           R"("}}})";
}

/** What the completions delivered, from whichever thread they ran on. */
struct Answers
{
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<UpdateCheckOutcome> outcomes;

    UpdateCheckService::Completion completion()
    {
        return [this](const UpdateCheckOutcome& outcome)
        {
            {
                const std::lock_guard<std::mutex> guard(lock);
                outcomes.push_back(outcome);
            }
            arrived.notify_all();
        };
    }

    bool waitForOne(int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> guard(lock);
        return arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                [this] { return !outcomes.empty(); });
    }

    std::size_t count()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return outcomes.size();
    }
};

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > giveUpAt)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/** A chain of redirects through "/hop/1" .. "/hop/n" before the list itself. */
struct Case
{
    const char* what;
    LoopbackHttpServer::Handler handler;
    bool updateAvailable;
    const char* latestVersion;
    bool stalls = false;
};

TEST(UpdateCheckService, eachKindOfReplyReachesTheCompletionOnce)
{
    const juce::String oversized = R"({"products":{"tarnwhistle":{"latest_version":"1.0.2"}},"pad":")" +
                                   juce::String::repeatedString("x", 300 * 1024) + "\"}";
    const Case cases[] = {
        {"200 with a newer entry", [](const juce::String&) { return Reply::withStatus(200, newerList); },
         true, "1.0.2"},
        {"200 with the same version",
         [](const juce::String&)
         { return Reply::withStatus(200, R"({"products":{"tarnwhistle":{"latest_version":"1.0.1"}}})"); },
         false, "1.0.1"},
        {"404", [](const juce::String&) { return Reply::withStatus(404, newerList); }, false, ""},
        {"500", [](const juce::String&) { return Reply::withStatus(500, newerList); }, false, ""},
        {"not JSON", [](const juce::String&) { return Reply::withStatus(200, "<html>maintenance</html>"); },
         false, ""},
        {"products as an array",
         [](const juce::String&) {
             return Reply::withStatus(200,
                                      R"({"products":[{"name":"Tarnwhistle","latest_version":"1.0.2"}]})");
         },
         false, ""},
        {"4 redirects, the most that is followed",
         [](const juce::String& path) { return Reply::afterRedirects(path, 4, newerList); }, true, "1.0.2"},
        {"5 redirects", [](const juce::String& path) { return Reply::afterRedirects(path, 5, newerList); },
         false, ""},
        {"stalled before the reply",
         [](const juce::String&) { return Reply::withStatus(200, newerList, Behaviour::stallBeforeReply); },
         false, "", true},
        {"stalled mid-body",
         [](const juce::String&) { return Reply::withStatus(200, newerList, Behaviour::stallMidBody); },
         false, "", true},
        {"body over the cap", [oversized](const juce::String&) { return Reply::withStatus(200, oversized); },
         false, ""},
        {"body without end",
         [](const juce::String&) { return Reply::withStatus(200, newerList, Behaviour::endlessBody); }, false,
         ""},
        {"a slash in its overlong form",
         [](const juce::String&) { return Reply::withBytes(200, newerListWithNotes("a\xc0\xaf")); }, false,
         ""},
        {"a NUL, then a slash in its overlong form",
         [](const juce::String&)
         { return Reply::withBytes(200, std::string(newerList) + '\0' + "\xc0\xaf"); },
         false, ""},
        {"an encoded surrogate",
         [](const juce::String&) { return Reply::withBytes(200, newerListWithNotes("a\xed\xa0\x80")); },
         false, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer server(c.handler);
        ASSERT_TRUE(server.isListening());
        const ScopedUpdateCheckSite site(server.siteAddress(), c.stalls
                                                                   ? ScopedUpdateCheckSite::stallTimeoutMs
                                                                   : ScopedUpdateCheckSite::totalTimeoutMs);

        Answers answers;
        {
            UpdateCheckService service;
            EXPECT_NE(service.startCheck("1.0.1", answers.completion()), 0);
            ASSERT_TRUE(answers.waitForOne());
        }

        ASSERT_EQ(answers.count(), 1u);
        EXPECT_EQ(answers.outcomes.front().updateAvailable, c.updateAvailable);
        EXPECT_EQ(answers.outcomes.front().latestVersion, juce::String(c.latestVersion));
        EXPECT_GE(server.requestCount(), 1);
    }
}

TEST(UpdateCheckService, nothingListeningGivesNoUpdate)
{
    Answers answers;
    UpdateCheckService service;
    service.startCheck("1.0.1", answers.completion()); // the test programs' site: a closed local port
    ASSERT_TRUE(answers.waitForOne());
    EXPECT_FALSE(answers.outcomes.front().updateAvailable);
    EXPECT_TRUE(answers.outcomes.front().latestVersion.isEmpty());
}

TEST(UpdateCheckService, givingARequestUpStopsItWithoutAnAnswer)
{
    // Given up while waiting for the reply, and while inside the body's read
    // (the server has sent half of it and holds the rest): both times the
    // transfer must notice by itself and hang up.
    const std::pair<const char*, Behaviour> stalls[] = {
        {"before the reply", Behaviour::stallBeforeReply},
        {"mid-body", Behaviour::stallMidBody},
    };

    for (const auto& [what, behaviour] : stalls)
    {
        SCOPED_TRACE(what);
        LoopbackHttpServer server([behaviour = behaviour](const juce::String&)
                                  { return Reply::withStatus(200, newerList, behaviour); });
        ASSERT_TRUE(server.isListening());
        // A time cap far beyond the test, so that only giving up can end the request.
        const ScopedUpdateCheckSite site(server.siteAddress(), 600000);

        Answers answers;
        UpdateCheckService service;
        const auto ticket = service.startCheck("1.0.1", answers.completion());
        ASSERT_NE(ticket, 0);
        ASSERT_TRUE(waitUntil([&] { return server.isHolding(); }));

        service.cancelCheck(ticket);
        EXPECT_TRUE(waitUntil([&] { return server.hangUpCount() == 1; })) << "the client hung up";
        EXPECT_TRUE(waitUntil([] { return UpdateCheckService::getRunningRequestCount() == 0; }));
        EXPECT_EQ(answers.count(), 0u);
    }
}

TEST(UpdateCheckService, theLastProcessorsEndStopsAndJoinsItsRequests)
{
    LoopbackHttpServer server([](const juce::String&)
                              { return Reply::withStatus(200, newerList, Behaviour::stallMidBody); });
    ASSERT_TRUE(server.isListening());
    const ScopedUpdateCheckSite site(server.siteAddress(), 600000);

    Answers answers;
    auto first = std::make_unique<SkelvaneAudioProcessor>();
    auto second = std::make_unique<SkelvaneAudioProcessor>();
    ASSERT_EQ(&first->getUpdateCheckService(), &second->getUpdateCheckService()) << "one owner for all";

    first->getUpdateCheckService().startCheck("1.0.1", answers.completion());
    ASSERT_TRUE(waitUntil([&] { return server.isHolding(); }));

    first.reset();
    EXPECT_EQ(UpdateCheckService::getRunningRequestCount(), 1) << "another processor still holds the owner";

    second.reset();
    EXPECT_EQ(UpdateCheckService::getRunningRequestCount(), 0) << "joined before the processor was gone";
    EXPECT_EQ(answers.count(), 0u);
    EXPECT_TRUE(waitUntil([&] { return server.hangUpCount() == 1; })) << "the client hung up";
}

/** What a stalled lookup may cost a caller on a loaded machine under a
    sanitizer; the lookup itself would hold it for ScopedStalledLookup's 20 s. */
constexpr int stalledLookupBoundMs = 2000;

int millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

TEST(UpdateCheckService, aStalledNameLookupHoldsUpNeitherGivingUpNorTheEnd)
{
    // The last processor ends the service on the host's message thread: a name
    // server that does not answer (a captive portal, a VPN that is down) must
    // not freeze the host for as long as the lookup takes.
    const std::pair<const char*, bool> cases[] = {
        {"given up, then ended", true},
        {"ended while still looking up", false},
    };

    for (const auto& [what, giveUpFirst] : cases)
    {
        SCOPED_TRACE(what);
        ScopedStalledLookup lookup;
        // Caps far beyond the test, so that only giving up or the end can stop it.
        const ScopedUpdateCheckSite site(ScopedStalledLookup::siteAddress(), 600000, 600000);

        Answers answers;
        auto service = std::make_unique<UpdateCheckService>();
        const auto ticket = service->startCheck("1.0.1", answers.completion());
        ASSERT_NE(ticket, 0);
        ASSERT_TRUE(lookup.waitUntilStalled());

        if (giveUpFirst)
        {
            service->cancelCheck(ticket);
            EXPECT_TRUE(waitUntil([] { return UpdateCheckService::getRunningRequestCount() == 0; },
                                  stalledLookupBoundMs))
                << "the request ended while its lookup still went on";
        }

        const auto ending = std::chrono::steady_clock::now();
        service.reset();
        EXPECT_LT(millisecondsSince(ending), stalledLookupBoundMs);
        EXPECT_EQ(UpdateCheckService::getRunningRequestCount(), 0);
        EXPECT_EQ(answers.count(), 0u);
        EXPECT_TRUE(lookup.release());
    }
}

TEST(UpdateCheckService, aStalledNameLookupEndsWithinTheConnectCap)
{
    constexpr int connectCapMs = 300;
    ScopedStalledLookup lookup;
    const ScopedUpdateCheckSite site(ScopedStalledLookup::siteAddress(), 600000, connectCapMs);

    Answers answers;
    UpdateCheckService service;
    ASSERT_NE(service.startCheck("1.0.1", answers.completion()), 0);

    ASSERT_TRUE(answers.waitForOne(connectCapMs + stalledLookupBoundMs))
        << "no answer while the lookup stalled";
    EXPECT_EQ(lookup.stalledCount(), 1);
    EXPECT_FALSE(answers.outcomes.front().updateAvailable);
    EXPECT_TRUE(answers.outcomes.front().latestVersion.isEmpty());
    EXPECT_TRUE(lookup.release());
}

} // namespace
} // namespace tarnwhistle::test
