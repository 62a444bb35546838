#include "plugin/WebTransfer.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>

namespace tarnwhistle
{

namespace
{
/** How long one wait for the network lasts before the stop flag is looked at
    again: the longest a stop request waits to take effect. */
constexpr int stopCheckPeriodMs = 50;

/** A transfer given up while its host name is still being looked up leaves
    the lookup to finish on libcurl's resolver thread, which then returns into
    libcurl's code, perhaps long after the host has unloaded the plug-in and
    with it the last reference to libcurl. So libcurl stays mapped until the
    process ends. The library is named by the file that holds libcurl's own
    version record, whatever that file is called on this system (or the
    plug-in itself, were libcurl ever linked into it). */
bool keepCurlLoadedForTheProcess()
{
    const auto* info = curl_version_info(CURLVERSION_NOW);
    Dl_info where{};
    if (info == nullptr || dladdr(info, &where) == 0 || where.dli_fname == nullptr)
        return false;
    return dlopen(where.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

/** libcurl's global set-up is made once, before the first transfer of any
    thread; a function-local static makes concurrent first calls wait for it.
    Without libcurl held for the process, no transfer starts: an abandoned
    lookup would otherwise run code that may be unmapped. */
bool curlIsReady()
{
    static const bool ready =
        keepCurlLoadedForTheProcess() && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct EasyHandleDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct MultiHandle
{
    CURLM* multi = curl_multi_init();
    CURL* attached = nullptr;

    ~MultiHandle()
    {
        if (attached != nullptr)
            curl_multi_remove_handle(multi, attached);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
    }
};

struct BodySink
{
    juce::MemoryBlock body;
    std::size_t cap = 0;
};

/** Returning fewer bytes than were given makes libcurl end the transfer with a
    write error, which is how a reply past the cap is cut off. */
std::size_t appendToBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& sink = *static_cast<BodySink*>(user);
    const auto bytes = size * count;
    if (bytes > sink.cap - juce::jmin(sink.cap, sink.body.getSize()))
        return 0;
    sink.body.append(data, bytes);
    return bytes;
}

juce::String userAgent()
{
    const auto* info = curl_version_info(CURLVERSION_NOW);
    return juce::String("curl/") + (info != nullptr && info->version != nullptr ? info->version : "");
}

bool configure(CURL* easy, const juce::String& address, const juce::String& agent,
               const WebTransferLimits& limits, BodySink& sink)
{
    const auto redirects = juce::jmax(0, limits.maxRedirects);
    return curl_easy_setopt(easy, CURLOPT_URL, address.toRawUTF8()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           // Ending a transfer (given up, or past its connect cap while the name
           // is still being looked up) would otherwise wait for the resolver
           // thread, and a name server that does not answer holds it for tens
           // of seconds. With this, the lookup is left to finish by itself.
           curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, redirects > 0 ? 1L : 0L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(redirects)) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                            static_cast<long>(juce::jmax(1, limits.connectTimeoutMs))) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                            static_cast<long>(juce::jmax(1, limits.totalTimeoutMs))) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.toRawUTF8()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendToBody) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
}
} // namespace

WebTransferResult fetchWithGet(const juce::URL& address, const WebTransferLimits& limits,
                               const std::atomic<bool>& stop)
{
    WebTransferResult result;
    if (stop || !curlIsReady())
        return result;

    // libcurl keeps pointers to these strings until the handle is gone.
    const auto addressText = address.toString(true);
    const auto agent = userAgent();

    BodySink sink;
    sink.cap = static_cast<std::size_t>(juce::jmax(0, limits.maxBodyBytes));

    std::unique_ptr<CURL, EasyHandleDeleter> easy(curl_easy_init());
    if (easy == nullptr || !configure(easy.get(), addressText, agent, limits, sink))
        return result;

    // The multi interface lets this thread wait for the network in short steps
    // and look at the stop flag between them, with no other thread involved.
    MultiHandle transfer;
    if (transfer.multi == nullptr || curl_multi_add_handle(transfer.multi, easy.get()) != CURLM_OK)
        return result;
    transfer.attached = easy.get();

    int running = 1;
    while (running > 0)
    {
        if (stop)
            return result;
        if (curl_multi_perform(transfer.multi, &running) != CURLM_OK)
            return result;
        if (running > 0 &&
            curl_multi_poll(transfer.multi, nullptr, 0, stopCheckPeriodMs, nullptr) != CURLM_OK)
            return result;
    }

    auto outcome = CURLE_FAILED_INIT;
    int pending = 0;
    while (const auto* message = curl_multi_info_read(transfer.multi, &pending))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get())
            outcome = message->data.result;

    if (outcome != CURLE_OK || stop)
        return result;

    long status = 0;
    if (curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        return result;

    result.complete = true;
    result.status = static_cast<int>(status);
    result.body = std::move(sink.body);
    return result;
}

} // namespace tarnwhistle
