#pragma once
// HTTP requests, in place of the system's Internet calls.
//
// HttpRequest::Open returns once the answer's headers are in; Read then
// pulls the body block by block, so callers keep plain read loops. Only
// http and https are spoken, https with certificate checks, and redirects
// only lead to http or https. Proxies come from the environment
// (http_proxy, NO_PROXY). A transfer that moves nothing for the idle
// timeout is broken off and reported as a failed read.
//
// Abort may be called from any thread; it makes a waiting Open or Read
// fail soon after.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// Timeouts of one request; 0 means the default of HttpDefaults().
struct HttpOptions {
    uint32_t connectTimeoutMs { 0 };
    uint32_t idleTimeoutMs { 0 };
    std::string agent;   // the User-Agent sent when the headers name none
};

// The process-wide defaults (connect 15 s, idle 30 s); the launcher's
// settings may change them at start-up.
HttpOptions& HttpDefaults();

class HttpRequest {
public:
    HttpRequest();
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Sends a GET with the extra header lines (each ending in "\r\n", as a
    // block). False when the address is not http/https, the server cannot
    // be reached, or no headers arrived before a timeout or Abort.
    [[nodiscard]] bool Open(const std::string& url, const std::string& headers = {},
                            const HttpOptions& options = {});

    // The answer, valid after a successful Open.
    int32_t Status() const { return m_status; }
    const std::string& StatusText() const { return m_statusText; }
    // The announced body length; 0 when absent (HasLength tells which).
    int64_t ContentLength() const { return m_contentLength; }
    bool HasLength() const { return m_hasLength; }
    // The header block of the final answer, status line first, CR LF kept.
    const std::string& RawHeaders() const { return m_rawHeaders; }
    // The value of the first header of that name (any case), trimmed; empty when none.
    std::string Header(const std::string& name) const;

    // Copies up to `capacity` body bytes. Answers the count, 0 at the end of
    // the body, -1 when the transfer broke (connection lost, idle timeout,
    // Abort, or fewer bytes than announced).
    int32_t Read(void* data, int32_t capacity);
    // What went wrong last, for logs (never holds the address's query).
    const std::string& ErrorText() const { return m_error; }

    // Breaks off the request from any thread.
    void Abort();
    bool Aborted() const { return m_abort; }
    void Close();

private:
    struct Transfer;
    bool Pump(bool untilHeaders);

    std::unique_ptr<Transfer> m_transfer;
    std::atomic<bool> m_abort { false };
    int32_t m_status { 0 };
    std::string m_statusText;
    int64_t m_contentLength { 0 };
    bool m_hasLength { false };
    std::string m_rawHeaders;
    std::string m_error;
};

// True for an absolute http:// or https:// address with a host.
bool IsWebAddress(const std::string& url);
// The address without query and fragment, for logs.
std::string AddressForLog(const std::string& url);
// Percent-encodes every byte outside the unreserved set, for query values.
std::string PercentEncode(const std::string& text);

}  // namespace plat
