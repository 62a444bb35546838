#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

namespace tarnwhistle::test
{

/** A small HTTP server on 127.0.0.1 with an ephemeral port, serving canned
    replies one connection at a time. Every wait is bounded and the server stops
    by itself after a while, so a test that goes wrong cannot hang on it. */
class LoopbackHttpServer : private juce::Thread
{
public:
    enum class Behaviour
    {
        reply,            // status, headers and the whole body
        stallBeforeReply, // reads the request, then sends nothing
        stallMidBody,     // announces the body's length, sends half of it, then nothing
        endlessBody       // sends body bytes until the client hangs up
    };

    struct Reply
    {
        int status = 200;
        /** Sent as they are, so a reply can hold bytes that are not UTF-8. */
        std::string body;
        juce::String location;
        Behaviour behaviour = Behaviour::reply;

        static Reply withStatus(int status, const juce::String& body, Behaviour behaviour = Behaviour::reply)
        {
            return withBytes(status, body.toStdString(), behaviour);
        }

        static Reply withBytes(int status, std::string body, Behaviour behaviour = Behaviour::reply)
        {
            Reply reply;
            reply.status = status;
            reply.body = std::move(body);
            reply.behaviour = behaviour;
            return reply;
        }

        static Reply redirectTo(const juce::String& location)
        {
            Reply reply;
            reply.status = 302;
            reply.location = location;
            return reply;
        }

        /** A chain of `hops` redirects from /products.json through /hop/1, /hop/2,
            ...; the request at the chain's end gets the body. */
        static Reply afterRedirects(const juce::String& path, int hops, const juce::String& body)
        {
            const auto hop =
                path == "/products.json" ? 0 : path.fromLastOccurrenceOf("/", false, false).getIntValue();
            if (hop < hops)
                return redirectTo("/hop/" + juce::String(hop + 1));
            return withStatus(200, body);
        }
    };

    /** Decides the reply for a request path; runs on the server's thread. */
    using Handler = std::function<Reply(const juce::String& path)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer() override;

    bool isListening() const { return port > 0; }
    /** "http://127.0.0.1:" and the port. */
    juce::String siteAddress() const;

    int requestCount() const { return requests.load(); }
    /** Connections the client closed while this server was still holding them. */
    int hangUpCount() const { return hangUps.load(); }
    /** True while a stalled connection is being held open. */
    bool isHolding() const { return holding.load(); }

private:
    void run() override;
    void serve(juce::StreamingSocket& connection);
    bool readRequestHead(juce::StreamingSocket& connection, juce::String& path);
    /** Waits, reading and dropping anything, until the client hangs up or the
        bound passes; true when it hung up. */
    bool holdUntilClientHangsUp(juce::StreamingSocket& connection, int boundMs);

    Handler handler;
    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<int> requests{0};
    std::atomic<int> hangUps{0};
    std::atomic<bool> holding{false};
};

} // namespace tarnwhistle::test
