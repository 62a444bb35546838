#include "plugin/UpdateCheckService.h"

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

    // Guarded by the service's mutex.
    Clock::time_point deadline;
    bool cancelSent = false;
    bool finished = false;

    std::thread thread;

    /** Stops the transfer from another thread; the request's own thread then
        finds its stream failed and ends. */
    void cancel()
    {
        const std::lock_guard<std::mutex> lock(streamLock);
        cancelled = true;
        if (stream != nullptr)
            stream->cancel();
    }

    bool isCancelled()
    {
        const std::lock_guard<std::mutex> lock(streamLock);
        return cancelled;
    }

    /** The stream is made and dropped under the lock, so that cancel() never
        reaches one that is gone; it is used without the lock. */
    juce::WebInputStream* openStream()
    {
        const std::lock_guard<std::mutex> lock(streamLock);
        if (cancelled)
            return nullptr;
        stream = std::make_unique<juce::WebInputStream>(settings.productsListUrl(), false);
        stream->withConnectionTimeout(settings.connectTimeoutMs)
            .withNumRedirectsToFollow(settings.maxRedirects);
        return stream.get();
    }

    void closeStream()
    {
        std::unique_ptr<juce::WebInputStream> closing;
        {
            const std::lock_guard<std::mutex> lock(streamLock);
            closing = std::move(stream);
        }
    }

private:
    std::mutex streamLock;
    std::unique_ptr<juce::WebInputStream> stream;
    bool cancelled = false;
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
    auto* stream = request.openStream();
    if (stream == nullptr)
        return {};

    const auto closeAndReturn = [&request](UpdateCheckOutcome outcome)
    {
        request.closeStream();
        return outcome;
    };

    if (!stream->connect(nullptr) || stream->isError())
        return closeAndReturn({});

    const auto status = stream->getStatusCode();
    if (!(status == 0 || (status >= 200 && status <= 399)))
        return closeAndReturn({});

    const auto cap = static_cast<size_t>(juce::jmax(0, request.settings.maxBodyBytes));
    juce::MemoryBlock body;
    char buffer[8192];
    while (!stream->isExhausted())
    {
        const auto bytesRead = stream->read(buffer, static_cast<int>(sizeof(buffer)));
        if (bytesRead <= 0)
            break;
        if (body.getSize() + static_cast<size_t>(bytesRead) > cap)
            return closeAndReturn({});
        body.append(buffer, static_cast<size_t>(bytesRead));
    }

    // A transfer cut short (time up, connection lost, too many redirects)
    // leaves a body that proves nothing.
    if (stream->isError() || request.isCancelled())
        return closeAndReturn({});
    request.closeStream();

    const auto* data = static_cast<const char*>(body.getData());
    const auto size = static_cast<int>(body.getSize());
    if (size > 0 && !juce::CharPointer_UTF8::isValidString(data, size))
        return {};
    return evaluateProductsList(juce::String::fromUTF8(data, size), request.currentVersion);
}

void UpdateCheckService::guardLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        std::vector<std::unique_ptr<Request>> done;
        std::vector<Request*> due;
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
            if (!request.cancelSent && (stopping || request.deadline <= now))
            {
                request.cancelSent = true;
                due.push_back(&request);
            }
            ++it;
        }

        if (!done.empty() || !due.empty())
        {
            // Only this thread removes requests, so the ones due stay valid
            // while the lock is open.
            lock.unlock();
            for (auto* request : due)
                request->cancel();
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
