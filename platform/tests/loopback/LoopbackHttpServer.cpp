/*
 * Runs a small HTTP server on the loopback address for tests. One thread polls the listening
 * socket and starts a thread for each connection, which reads a single request, records it, finds
 * a handler by path, sends the reply and closes. Routes, recorded requests and connection threads
 * share one mutex, and handlers run without it. A reply can also cut its body short, stall or
 * trickle. Stop raises a flag and wakes the acceptor, then joins the threads before it closes the
 * descriptors.
 */
#include "LoopbackHttpServer.h"
#include "LoopbackListen.h"

#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback {

namespace {

bool SameNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Adds to the map and overwrites names already there: "a=1&b&a=2" leaves a as "2" and b empty.
// Only the first equals sign splits a pair.
void ParseValues(const std::string& text, std::map<std::string, std::string>& values)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        std::string pair = text.substr(start, end - start);
        size_t equals = pair.find('=');
        if (!pair.empty())
            values[PercentDecode(pair.substr(0, equals))]
                = equals == std::string::npos ? std::string() : PercentDecode(pair.substr(equals + 1));
        start = end + 1;
    }
}

// Sends everything; false when the client is gone.
bool SendAll(int fd, const char* data, size_t size)
{
    // send may take only part of the data, so the loop moves on by what was accepted.
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // could end the process.
        ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

// Waits up to `ms` for the client to hang up or the server to stop.
void Stall(int fd, uint32_t ms, const std::atomic<bool>& stop)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop && std::chrono::steady_clock::now() < until) {
        // Short waits of 20 ms let the loop notice the stop flag soon.
        pollfd poller { fd, POLLIN, 0 };
        if (poll(&poller, 1, 20) > 0) {
            char byte;
            // The peek leaves any data in place and is there to spot a hang-up, which reads as 0.
            if (recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                return;
        }
    }
}

}  // namespace

// "a+b%41" becomes "a bA". A percent sign without two hex digits after it is copied as it stands,
// so "100%" comes through unchanged.
std::string PercentDecode(const std::string& text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() + 0 && isxdigit(uint8_t(text[i + 1]))
                   && isxdigit(uint8_t(text[i + 2]))) {
            decoded += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Returns the first match, or an empty string when there is none. Use HasHeader to tell a missing
// header from an empty one.
std::string HttpRequestRecord::Header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (SameNoCase(key, name))
            return value;
    return {};
}

bool HttpRequestRecord::HasHeader(const std::string& name) const
{
    for (const auto& header : headers)
        if (SameNoCase(header.first, name))
            return true;
    return false;
}

// Reads only the start of the range and sends everything from there. For 10 bytes, "bytes=4-"
// gives status 206, six bytes and "bytes 4-9/10".
HttpReply ReplyWithRange(const HttpRequestRecord& request, const std::string& bytes)
{
    HttpReply reply;
    std::string range = request.Header("Range");
    if (range.rfind("bytes=", 0) == 0) {
        int64_t start = std::strtoll(range.c_str() + 6, nullptr, 10);
        // A start equal to the size is already out of range, so empty content answers 416 even for
        // start 0.
        if (start >= int64_t(bytes.size())) {
            reply.status = 416;
            reply.reason = "Range Not Satisfiable";
            return reply;
        }
        reply.status = 206;
        reply.reason = "Partial Content";
        reply.body = bytes.substr(size_t(start));
        reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-"
                                   + std::to_string(bytes.size() - 1) + "/" + std::to_string(bytes.size()));
        return reply;
    }
    reply.body = bytes;
    return reply;
}

HttpReply NotFound()
{
    HttpReply reply;
    reply.status = 404;
    reply.reason = "Not Found";
    reply.headers.emplace_back("Content-Type", "text/html");
    reply.body = "<html><body>404 Not Found</body></html>";
    return reply;
}

LoopbackHttpServer::LoopbackHttpServer(int port)
{
    // A proxy from the environment must never carry a request to the loopback server.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    m_port = ListenOnLoopback(m_listener, 16, port);
    // Without the pipe the server still works: poll skips negative descriptors, and the acceptor
    // sees the stop flag at its next timeout.
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    // A socket that never listened has nothing to accept.
    if (m_port != 0)
        m_acceptor = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    Stop();
}

void LoopbackHttpServer::Stop()
{
    // The flag is set before the wake byte, so the woken acceptor finds it set.
    m_stop = true;
    if (m_wake[1] >= 0)
        (void)!write(m_wake[1], "x", 1);
    // The acceptor must end first, so that no connection is added after the list is taken below.
    // On a second call it is no longer joinable.
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::vector<std::thread> connections;
    {
        // The threads are moved out under the lock and joined without it. Serve takes the same
        // mutex, so joining under it could deadlock.
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& connection : connections)
        connection.join();
    // Closed only after the threads that use them have ended. Setting -1 keeps a second Stop from
    // closing the numbers again.
    for (int* fd : { &m_listener, &m_wake[0], &m_wake[1] }) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

std::string LoopbackHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// Replaces a handler already set for the path. The lock allows this while requests are being
// served.
void LoopbackHttpServer::Route(const std::string& path, HttpHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(handler);
}

void LoopbackHttpServer::Route(const std::string& path, HttpReply reply)
{
    Route(path, [reply](const HttpRequestRecord&) { return reply; });
}

std::vector<HttpRequestRecord> LoopbackHttpServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<HttpRequestRecord> LoopbackHttpServer::RequestsTo(const std::string& path) const
{
    std::vector<HttpRequestRecord> found;
    // Compares the path without its query string and works on a copy, so the lock is not held
    // here.
    for (auto& request : Requests())
        if (request.path == path)
            found.push_back(request);
    return found;
}

void LoopbackHttpServer::AcceptLoop()
{
    while (!m_stop) {
        pollfd pollers[2] { { m_listener, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        // The wake byte is never read. It only ends the wait, and the loop condition then sees the
        // stop flag.
        if (poll(pollers, 2, 200) <= 0 || !(pollers[0].revents & POLLIN))
            continue;
        int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Finished threads stay in the list until Stop joins them.
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, fd] {
            Serve(fd);
            // Closing here covers every return path in Serve.
            close(fd);
        });
    }
}

void LoopbackHttpServer::Serve(int fd)
{
    // Read the head, then a body of Content-Length bytes; give up after ten seconds.
    std::string data;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t headEnd = std::string::npos;
    size_t bodyLength = 0;
    HttpRequestRecord request;
    while (!m_stop && std::chrono::steady_clock::now() < until) {
        if (headEnd == std::string::npos) {
            // Runs until the blank line has arrived, then parses the head once. "GET /a?x=1
            // HTTP/1.1" gives method "GET" and target "/a?x=1".
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::string head = data.substr(0, headEnd);
                size_t lineEnd = head.find("\r\n");
                std::string requestLine = head.substr(0, lineEnd);
                size_t blank1 = requestLine.find(' ');
                size_t blank2 = requestLine.find(' ', blank1 + 1);
                request.method = requestLine.substr(0, blank1);
                request.target = requestLine.substr(blank1 + 1, blank2 - blank1 - 1);
                size_t start = lineEnd;
                while (start != std::string::npos && start < head.size()) {
                    // start points at the line break before a header, so 2 steps over it. After
                    // the last line it becomes npos and the loop ends.
                    start += 2;
                    size_t end = head.find("\r\n", start);
                    std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
                    size_t colon = line.find(':');
                    if (colon != std::string::npos) {
                        // One blank after the colon is the separator; more are kept as sent.
                        size_t valueStart = colon + 1 < line.size() && line[colon + 1] == ' ' ? colon + 2 : colon + 1;
                        request.headers.emplace_back(line.substr(0, colon), line.substr(valueStart));
                    }
                    start = end;
                }
                // A missing header reads as an empty string, which converts to 0, so such a
                // request is complete at the blank line.
                bodyLength = size_t(std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10));
            }
        }
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + bodyLength)
            break;
        pollfd poller { fd, POLLIN, 0 };
        if (poll(&poller, 1, 50) <= 0)
            continue;
        char buffer[4096];
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        // A client that leaves before its request is complete gets no reply and is not recorded.
        if (got <= 0)
            return;
        data.append(buffer, size_t(got));
    }
    if (headEnd == std::string::npos)
        return;
    request.body = data.substr(headEnd + 4, bodyLength);
    size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos)
        ParseValues(request.target.substr(question + 1), request.values);
    // Form fields join the query values in one map, and a field replaces a query value of the same
    // name.
    if (request.Header("Content-Type").find("application/x-www-form-urlencoded") != std::string::npos)
        ParseValues(request.body, request.values);

    HttpHandler handler;
    {
        // The request is recorded before its handler runs. The handler is copied out and called
        // without the lock, so it may block or call Route and Requests itself.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        auto found = m_routes.find(request.path);
        if (found != m_routes.end())
            handler = found->second;
    }
    HttpReply reply = handler ? handler(request) : NotFound();

    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& [key, value] : reply.headers)
        head += key + ": " + value + "\r\n";
    // Without a length the client learns the end of the body from the connection closing.
    if (reply.sendLength)
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // HEAD gets the same headers, with the length of the body it does not receive.
    if (!SendAll(fd, head.data(), head.size()) || request.method == "HEAD")
        return;
    size_t limit = reply.body.size();
    // Content-Length above still gives the full size, so the client sees a body that ends early.
    if (reply.closeAfter >= 0)
        limit = std::min(limit, size_t(reply.closeAfter));
    // With a body of 100, closeAfter 60 and stallAfter 20, 20 bytes go out before the pause and 40
    // after it.
    if (reply.stallAfter >= 0 && size_t(reply.stallAfter) < limit) {
        if (!SendAll(fd, reply.body.data(), size_t(reply.stallAfter)))
            return;
        // With nothing to wait for, the connection is held open for stallMs and the rest is never
        // sent.
        if (!reply.pauseAfterStall) {
            Stall(fd, reply.stallMs, m_stop);
            return;
        }
        size_t sent = size_t(reply.stallAfter);
        if (!reply.trickleMs) {
            reply.pauseAfterStall();
        } else {
            // The pause runs on its own thread while this one sends a byte at each timeout. The
            // last byte is held back, so the body cannot be complete before the pause ends.
            std::future<void> pause = std::async(std::launch::async, reply.pauseAfterStall);
            bool open = true;
            // After the client has gone the loop sends nothing more but still waits for the pause
            // to finish.
            while (pause.wait_for(std::chrono::milliseconds(reply.trickleMs)) == std::future_status::timeout)
                if (open && sent + 1 < limit)
                    open = SendAll(fd, reply.body.data() + sent++, 1);
            if (!open)
                return;
        }
        SendAll(fd, reply.body.data() + sent, limit - sent);
        // Ends the sending side, so the client reads the end of the data before the descriptor is
        // closed.
        shutdown(fd, SHUT_WR);
        return;
    }
    SendAll(fd, reply.body.data(), limit);
    shutdown(fd, SHUT_WR);
}

}  // namespace loopback
