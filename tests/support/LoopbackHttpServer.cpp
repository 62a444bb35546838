/*
 * Runs a loopback HTTP server on its own thread. run() polls the listener and serves each accepted
 * connection to the end before it accepts another. serve() reads the request head, asks the
 * handler for a reply, and then sends it, stalls, or streams without end, as the reply's behaviour
 * says. The request and hang-up counters and the holding flag are atomics, so the test thread can
 * read them while the server runs.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <memory>

#include <sys/socket.h>

namespace tarnwhistle::test
{

namespace
{
// After 120 s run() stops accepting, even if the server is never destroyed.
constexpr int lifetimeMs = 120000;
constexpr int stallBoundMs = 8000;
// 64 MiB, which is 4096 chunks of 16384 bytes.
constexpr int endlessBoundBytes = 64 * 1024 * 1024;

// Any status not listed here gets the phrase "Status", so 418 goes out as "HTTP/1.1 418 Status".
juce::String reasonFor(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// A client that gives up (a body over its cap, a body without end) may hang
// up while a reply is still being written. The framework's socket write sends
// without MSG_NOSIGNAL, so a write that meets the closed connection raises
// SIGPIPE and ends the whole test program; this one fails the write instead.
bool writeAll(juce::StreamingSocket& connection, const void* data, int size)
{
    auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        // A client that stops reading fails the write after 200 ms instead of blocking the
        // server's thread.
        if (connection.waitUntilReady(false, 200) != 1)
            return false;
        const auto written = ::send(connection.getRawSocketHandle(), bytes, static_cast<std::size_t>(size),
                                    MSG_NOSIGNAL);
        // A send that returns zero or an error ends the write as failed.
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<int>(written);
    }
    return true;
}

bool writeText(juce::StreamingSocket& connection, const juce::String& text)
{
    const auto utf8 = text.toStdString();
    return writeAll(connection, utf8.data(), static_cast<int>(utf8.size()));
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler replyHandler)
    : juce::Thread("Loopback HTTP server"), handler(std::move(replyHandler))
{
    // Port 0 lets the system pick the port. If listening fails, the port stays 0, isListening() is
    // false and the thread never starts.
    if (listener.createListener(0, "127.0.0.1"))
    {
        port = listener.getBoundPort();
        startThread();
    }
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Every wait of the server's thread is short and looks at the exit flag.
    stopThread(10000);
    // The listener is closed only after the thread has stopped using it.
    listener.close();
}

juce::String LoopbackHttpServer::siteAddress() const
{
    return "http://127.0.0.1:" + juce::String(port);
}

void LoopbackHttpServer::run()
{
    const auto stopAt = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(lifetimeMs);
    while (!threadShouldExit() && juce::Time::getMillisecondCounter() < stopAt)
    {
        if (listener.waitUntilReady(true, 50) != 1)
            continue;
        // The unique_ptr closes the connection once serve() returns, which gives the "Connection:
        // close" reply its end.
        std::unique_ptr<juce::StreamingSocket> connection(listener.waitForNextConnection());
        if (connection != nullptr)
            serve(*connection);
    }
}

void LoopbackHttpServer::serve(juce::StreamingSocket& connection)
{
    juce::String path;
    // A request whose head is incomplete after 3 s, or whose client closes first, is dropped and
    // not counted.
    if (!readRequestHead(connection, path))
        return;
    ++requests;

    const auto reply = handler(path);
    juce::String head;
    head << "HTTP/1.1 " << reply.status << " " << reasonFor(reply.status) << "\r\n";
    if (reply.location.isNotEmpty())
        head << "Location: " << reply.location << "\r\n";
    head << "Content-Type: application/json\r\nConnection: close\r\n";

    const auto& body = reply.body;
    switch (reply.behaviour)
    {
    case Behaviour::reply:
        // Content-Length is the body's size in bytes, not in characters.
        head << "Content-Length: " << static_cast<int>(body.size()) << "\r\n\r\n";
        if (writeText(connection, head))
            writeAll(connection, body.data(), static_cast<int>(body.size()));
        break;

    case Behaviour::stallBeforeReply:
        // No status line or headers are sent at all.
        if (holdUntilClientHangsUp(connection, stallBoundMs))
            ++hangUps;
        break;

    case Behaviour::stallMidBody:
        head << "Content-Length: " << static_cast<int>(body.size()) << "\r\n\r\n";
        // With a 10-byte body, the head announces 10 and only 5 bytes follow.
        if (writeText(connection, head) &&
            writeAll(connection, body.data(), static_cast<int>(body.size() / 2)))
            if (holdUntilClientHangsUp(connection, stallBoundMs))
                ++hangUps;
        break;

    case Behaviour::endlessBody:
    {
        // With no Content-Length, the client can only find the body's end when the connection
        // closes.
        head << "\r\n";
        if (!writeText(connection, head))
            break;
        const juce::String chunk = juce::String::repeatedString(" ", 16384);
        holding = true;
        int sent = 0;
        while (!threadShouldExit() && sent < endlessBoundBytes && writeText(connection, chunk))
            sent += chunk.length();
        holding = false;
        // A hang-up is counted only when a write failed before the 64 MiB bound and the thread was
        // not asked to exit.
        if (sent < endlessBoundBytes && !threadShouldExit())
            ++hangUps;
        break;
    }
    }
}

bool LoopbackHttpServer::readRequestHead(juce::StreamingSocket& connection, juce::String& path)
{
    juce::MemoryBlock head;
    char buffer[1024];
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 3000u;
    // Reading stops after 3 s or 64 KiB, whichever comes first.
    while (juce::Time::getMillisecondCounter() < giveUpAt && !threadShouldExit() && head.getSize() < 65536)
    {
        if (connection.waitUntilReady(true, 50) != 1)
            continue;
        const auto got = connection.read(buffer, static_cast<int>(sizeof(buffer)), false);
        // A read of zero means the client closed before it finished the head.
        if (got <= 0)
            return false;
        head.append(buffer, static_cast<size_t>(got));
        const auto text = head.toString();
        if (text.contains("\r\n\r\n"))
        {
            // The path is the request line's second word, so "GET /hop/2 HTTP/1.1" gives "/hop/2".
            path = text.upToFirstOccurrenceOf("\r\n", false, false)
                       .fromFirstOccurrenceOf(" ", false, false)
                       .upToFirstOccurrenceOf(" ", false, false);
            return true;
        }
    }
    return false;
}

bool LoopbackHttpServer::holdUntilClientHangsUp(juce::StreamingSocket& connection, int boundMs)
{
    holding = true;
    const auto giveUpAt = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(boundMs);
    auto hungUp = false;
    char buffer[256];
    while (!hungUp && !threadShouldExit() && juce::Time::getMillisecondCounter() < giveUpAt)
    {
        const auto ready = connection.waitUntilReady(true, 20);
        // A socket error, or a readable socket that yields no bytes (end of stream), both count as
        // a hang-up. Any bytes that are read are thrown away.
        hungUp = ready < 0 ||
                 (ready == 1 && connection.read(buffer, static_cast<int>(sizeof(buffer)), false) <= 0);
    }
    holding = false;
    return hungUp;
}

} // namespace tarnwhistle::test
