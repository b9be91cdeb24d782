#pragma once
// An HTTP/1.1 server on 127.0.0.1 for tests: a port of the system's choice,
// one thread per connection, "Connection: close" on every answer. Each test
// sets its routes (path without query -> handler); every request is
// recorded with its method, target, decoded query and form values and
// headers. Replies can misbehave on purpose: no length, a close after K
// body bytes, a stall.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace loopback {

struct HttpRequestRecord {
    std::string method;
    std::string target;     // path with query, as sent
    std::string path;       // without the query
    std::map<std::string, std::string> values;   // decoded query and form values
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header of that name (any case); empty when none.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct HttpReply {
    int32_t status { 200 };
    std::string reason { "OK" };
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool sendLength { true };       // a Content-Length header for the body
    int64_t closeAfter { -1 };      // close the connection after this many body bytes
    int64_t stallAfter { -1 };      // stop sending after this many body bytes ...
    uint32_t stallMs { 0 };         // ... for this long (or until the client leaves)
    // Instead of the stall: wait for this to return, then send the rest.
    std::function<void()> pauseAfterStall;
    // During that pause, one more body byte each time this many ms pass
    // (0: none), so that a long pause stays within a client's idle limit;
    // the last byte waits for the pause's end.
    uint32_t trickleMs { 0 };
};

using HttpHandler = std::function<HttpReply(const HttpRequestRecord&)>;

// Serves `bytes` honouring "Range: bytes=N-" with 206 and Content-Range.
HttpReply ReplyWithRange(const HttpRequestRecord& request, const std::string& bytes);
// A 404 with a small HTML body.
HttpReply NotFound();

class LoopbackHttpServer {
public:
    // On a port of the system's choice, or on the one given (a person's
    // settings name it); Port() is 0 when that port is taken.
    explicit LoopbackHttpServer(int port = 0);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_port; }
    // Stops listening and waits for the connections being served; the
    // destructor does the same.
    void Stop();
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;

    // Routes; a path without a route answers 404.
    void Route(const std::string& path, HttpHandler handler);
    void Route(const std::string& path, HttpReply reply);

    // Requests so far, in arrival order.
    std::vector<HttpRequestRecord> Requests() const;
    std::vector<HttpRequestRecord> RequestsTo(const std::string& path) const;

private:
    void AcceptLoop();
    void Serve(int fd);

    int m_listener { -1 };
    int m_port { 0 };
    int m_wake[2] { -1, -1 };
    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    std::map<std::string, HttpHandler> m_routes;
    std::vector<HttpRequestRecord> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

// Decodes "%XX" and "+" of a query or form value.
std::string PercentDecode(const std::string& text);

}  // namespace loopback
