#include "plugin/UpdateCheckService.h"

#include "plugin/WebTransfer.h"
#include "records/OutsideText.h"

#include <chrono>
#include <system_error>

namespace tarnwhistle
{

using Clock = std::chrono::steady_clock;

std::atomic<int> UpdateCheckService::runningRequests{0};

struct UpdateCheckService::Request
{
    int ticket = 0;
    UpdateCheckSettings settings;
    juce::String currentVersion;
    Completion completion;

    /** Nobody wants the answer any more: its completion is not run. A request
        that merely ran out of time still reports that it found nothing. */
    std::atomic<bool> givenUp{false};

    // Guarded by the service's mutex. The transfer keeps its own time limit;
    // the deadline is the guard's, in case the transfer overruns it.
    Clock::time_point deadline;
    bool cancelSent = false;
    bool finished = false;

    /** Set by the guard when the request is given up or its time is up; the
        transfer, which belongs to the request's own thread, looks at it and
        ends. Nothing else of the transfer is ever touched from another thread. */
    std::atomic<bool> stopTransfer{false};

    std::thread thread;
};

UpdateCheckService::UpdateCheckService() = default;

UpdateCheckService::~UpdateCheckService()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        for (auto& request : requests)
            request->givenUp = true;
    }
    wake.notify_all();

    // The guard gives up every request and joins its thread before it ends.
    if (guard.joinable())
        guard.join();
}

int UpdateCheckService::startCheck(const juce::String& currentVersion, Completion completion)
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (stopping || !startGuardIfNeeded())
        return 0;

    auto request = std::make_unique<Request>();
    request->ticket = nextTicket++;
    request->settings = UpdateCheckSettings::current();
    request->currentVersion = currentVersion;
    request->completion = std::move(completion);
    request->deadline =
        Clock::now() + std::chrono::milliseconds(juce::jmax(0, request->settings.totalTimeoutMs));

    // In the list before its thread starts, so nothing can fail between the
    // start and the moment the guard knows of it.
    requests.push_back(std::move(request));
    auto& added = *requests.back();
    try
    {
        ++runningRequests;
        added.thread = std::thread([this, &added] { updateCheckWorker(added); });
    }
    catch (const std::system_error&)
    {
        --runningRequests;
        requests.pop_back();
        return 0;
    }

    wake.notify_all();
    return added.ticket;
}

void UpdateCheckService::cancelCheck(int ticket)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (auto& request : requests)
            if (request->ticket == ticket)
            {
                request->givenUp = true;
                request->deadline = Clock::now();
            }
    }
    wake.notify_all();
}

bool UpdateCheckService::startGuardIfNeeded()
{
    if (guard.joinable())
        return true;
    try
    {
        guard = std::thread([this] { guardLoop(); });
        return true;
    }
    catch (const std::system_error&)
    {
        return false;
    }
}

void UpdateCheckService::updateCheckWorker(Request& request)
{
    const auto outcome = fetchProductsList(request);

    // A request given up (its editor closed, the plug-in going away) reports
    // nothing; a failed or timed-out one reports no update.
    if (!request.givenUp && request.completion)
        request.completion(outcome);

    {
        const std::lock_guard<std::mutex> lock(mutex);
        request.finished = true;
    }
    wake.notify_all();
    --runningRequests;
}

UpdateCheckOutcome UpdateCheckService::fetchProductsList(Request& request)
{
    WebTransferLimits limits;
    limits.connectTimeoutMs = request.settings.connectTimeoutMs;
    limits.totalTimeoutMs = request.settings.totalTimeoutMs;
    limits.maxBodyBytes = request.settings.maxBodyBytes;
    limits.maxRedirects = request.settings.maxRedirects;

    // A transfer cut short (time up, connection lost, too many redirects, a
    // body over the cap, given up) leaves a body that proves nothing.
    const auto reply = fetchWithGet(request.settings.productsListUrl(), limits, request.stopTransfer);
    if (!reply.complete || !(reply.status == 0 || (reply.status >= 200 && reply.status <= 399)))
        return {};

    // Every byte of the reply, a NUL and what follows it included: the
    // framework's own check stops at the first NUL and lets overlong forms and
    // surrogates through.
    const auto* data = static_cast<const char*>(reply.body.getData());
    const auto size = reply.body.getSize();
    if (size > 0 && !isStrictUtf8(data, size))
        return {};
    return evaluateProductsList(juce::String::fromUTF8(data, static_cast<int>(size)), request.currentVersion);
}

void UpdateCheckService::guardLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        std::vector<std::unique_ptr<Request>> done;
        const auto now = Clock::now();
        for (auto it = requests.begin(); it != requests.end();)
        {
            auto& request = **it;
            if (request.finished)
            {
                done.push_back(std::move(*it));
                it = requests.erase(it);
                continue;
            }
            // A flag only: the transfer is the request thread's alone.
            if (!request.cancelSent && (stopping || request.deadline <= now))
            {
                request.cancelSent = true;
                request.stopTransfer = true;
            }
            ++it;
        }

        if (!done.empty())
        {
            // A finished request's thread is at its very end; the lock is open
            // so that the others can still report while it is joined.
            lock.unlock();
            for (auto& request : done)
                request->thread.join();
            done.clear();
            lock.lock();
            continue;
        }

        if (stopping && requests.empty())
            return;

        auto earliest = Clock::time_point::max();
        for (const auto& request : requests)
            if (!request->cancelSent)
                earliest = std::min(earliest, request->deadline);

        if (earliest == Clock::time_point::max())
            wake.wait(lock);
        else
            wake.wait_until(lock, earliest);
    }
}

} // namespace tarnwhistle
