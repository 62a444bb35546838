#pragma once

#include "plugin/ProductsList.h"
#include "plugin/UpdateCheckSettings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwhistle
{

/** Runs the products-list requests of every editor of the loaded plug-in, each on
    a thread of its own. Every processor holds this one instance (a shared
    resource), so it lives as long as any processor does; its destruction gives
    up every request still running and joins every thread, so no request thread
    outlives the plug-in's code.

    A guard thread tells each request's transfer to stop when its time is up or
    when it is given up (a flag the transfer looks at every few milliseconds;
    the transfer itself is touched by the request's thread alone), and joins
    the threads of finished requests, so neither the message thread nor the
    destructor waits for the network beyond the moment a transfer takes to
    notice. */
class UpdateCheckService
{
public:
    /** Runs on the request's own thread, once, unless the request was given up
        first. It must not touch any window: posting a message is what it is
        for. */
    using Completion = std::function<void(const UpdateCheckOutcome&)>;

    UpdateCheckService();
    ~UpdateCheckService();

    /** Starts one request with the current settings and returns its ticket; 0
        when the system would not start a thread (the completion then never
        runs). Returns at once. */
    int startCheck(const juce::String& currentVersion, Completion completion);

    /** Gives the request up; its completion will not run. Returns at once. */
    void cancelCheck(int ticket);

    /** Request threads still running in this process. */
    static int getRunningRequestCount() noexcept { return runningRequests.load(); }

private:
    struct Request;

    void updateCheckWorker(Request& request);
    static UpdateCheckOutcome fetchProductsList(Request& request);
    void guardLoop();
    bool startGuardIfNeeded();

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::unique_ptr<Request>> requests;
    std::thread guard;
    bool stopping = false;
    int nextTicket = 1;

    static std::atomic<int> runningRequests;

    JUCE_DECLARE_NON_COPYABLE(UpdateCheckService)
};

} // namespace tarnwhistle
