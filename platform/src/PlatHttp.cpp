/*
 * Fetches web addresses with GET through a curl multi handle that runs on the calling thread, so
 * bytes move only while Open or Read is waiting. Open builds the transfer and pumps it until the
 * final header block is in; each Read then pumps until body bytes wait and copies them out. curl
 * calls OnHeader and OnBody from inside Pump, and they leave what arrives in the Transfer that
 * Open, Pump and Read share. Open must succeed before Read can return anything but -1.
 */
#include "PlatHttp.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <strings.h>

namespace plat {

namespace {

// Body bytes held before the transfer is paused until Read takes them.
constexpr size_t kHoldLimit = 256 * 1024;

// curl's global setup must come before the first handle and is not thread-safe in every build, so
// requests opening at once wait here for a single call.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    size_t length = strlen(prefix);
    return text.size() >= length && strncasecmp(text.data(), prefix, length) == 0;
}

// Text made only of blanks comes back empty, which is how Open recognises lines to skip. For "
// 123\r\n" begin is 1 and end is 3, so three characters are kept.
std::string TrimHeaderText(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

// The reference can be written through and the change holds for the whole process. Open copies the
// timeouts into its Transfer, so a request already open keeps the ones it started with.
HttpOptions& HttpDefaults()
{
    static HttpOptions defaults { 15000, 30000, {} };
    return defaults;
}

// Owns the curl handles and the receive buffer of one request. The callbacks get its raw address,
// so it must not move in memory while the easy handle lives; the request holds it by unique_ptr.
struct HttpRequest::Transfer {
    CURLM* multi { nullptr };
    CURL* easy { nullptr };
    curl_slist* headerList { nullptr };
    std::string block;         // the header block being received
    std::string finalBlock;    // the last complete one
    bool headersDone { false };
    bool finished { false };
    CURLcode result { CURLE_OK };
    bool paused { false };
    std::string body;          // received, not yet read
    // Bytes of body before this offset have already been handed out by Read.
    size_t bodyOffset { 0 };
    // Counts the whole body and is not lowered by reading, so that Read can compare it with
    // Content-Length.
    int64_t bodyReceived { 0 };
    std::chrono::steady_clock::time_point lastActivity;
    uint32_t idleMs { 0 };
    uint32_t connectMs { 0 };

    // The order matters: the easy handle leaves the multi handle before either is cleaned up, and
    // the header list goes last because curl uses it without copying it.
    ~Transfer()
    {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        curl_slist_free_all(headerList);
    }

    size_t Pending() const { return body.size() - bodyOffset; }

    // curl calls this once for each header line, the closing blank line included. Returning
    // anything but the full size would make curl fail the transfer.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* transfer = static_cast<Transfer*>(self);
        std::string line(data, size * count);
        transfer->lastActivity = std::chrono::steady_clock::now();
        // A status line starts a new answer, so the headers of an earlier redirect or interim
        // answer are dropped and do not mix with the final ones.
        if (StartsWithNoCase(line, "HTTP/"))
            transfer->block.clear();
        transfer->block += line;
        if (line == "\r\n" || line == "\n") {
            long code = 0;
            curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &code);
            // Interim answers and redirects that curl follows have more blocks to come.
            bool more = code < 200;
            // A 304 without Location is final and gets published below. A 302 with one leaves
            // headersDone false, so Pump goes on to the next answer.
            if (code >= 300 && code < 400)
                more = transfer->block.find("\nLocation:") != std::string::npos
                    || transfer->block.find("\nlocation:") != std::string::npos;
            if (!more) {
                transfer->finalBlock = transfer->block;
                transfer->headersDone = true;
            }
        }
        return size * count;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        auto* transfer = static_cast<Transfer*>(self);
        transfer->lastActivity = std::chrono::steady_clock::now();
        // The limit is tested before the append, so the buffer can pass it by one curl block. On a
        // pause curl keeps this block and delivers it again later, which is why it is neither
        // stored nor counted here.
        if (transfer->Pending() >= kHoldLimit) {
            transfer->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // Read only moves the offset, so the memory is reused here once everything has been read;
        // otherwise the buffer would grow to the size of the whole body.
        if (transfer->bodyOffset > 0 && transfer->bodyOffset == transfer->body.size()) {
            transfer->body.clear();
            transfer->bodyOffset = 0;
        }
        transfer->headersDone = true;
        transfer->body.append(data, size * count);
        transfer->bodyReceived += int64_t(size * count);
        return size * count;
    }
};

HttpRequest::HttpRequest() = default;
HttpRequest::~HttpRequest() = default;

// True means that an answer came, not that it was a good one: a 404 opens too, with its code in
// m_status. A previous transfer is closed first, and an Abort made before this call does not carry
// over.
bool HttpRequest::Open(const std::string& url, const std::string& headers, const HttpOptions& options)
{
    Close();
    m_abort = false;
    m_error.clear();
    if (!IsWebAddress(url)) {
        m_error = "not an http address";
        return false;
    }
    InitCurlOnce();
    auto transfer = std::make_unique<Transfer>();
    transfer->multi = curl_multi_init();
    transfer->easy = curl_easy_init();
    if (!transfer->multi || !transfer->easy) {
        m_error = "no transfer";
        return false;
    }
    const HttpOptions& defaults = HttpDefaults();
    // A zero in the options takes the default. An idle limit that is zero in both places turns the
    // idle check in Pump off.
    transfer->connectMs = options.connectTimeoutMs ? options.connectTimeoutMs : defaults.connectTimeoutMs;
    transfer->idleMs = options.idleTimeoutMs ? options.idleTimeoutMs : defaults.idleTimeoutMs;
    std::string agent = !options.agent.empty() ? options.agent : defaults.agent;

    size_t start = 0;
    // Lines may end in "\n" or "\r\n", since trimming removes the "\r". For "A: 1\r\nB: 2" the
    // first line ends at 5, the next starts at 6 and runs to the end of the text.
    while (start < headers.size()) {
        size_t end = headers.find('\n', start);
        if (end == std::string::npos)
            end = headers.size();
        std::string line = TrimHeaderText(headers.substr(start, end - start));
        if (!line.empty())
            transfer->headerList = curl_slist_append(transfer->headerList, line.c_str());
        start = end + 1;
    }

    CURL* easy = transfer->easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps a redirect from leading to another scheme that curl knows, such as file.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without this curl may use signals to time out name lookups, which does not work in a program
    // with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(transfer->connectMs));
    // Bodies arrive as sent; a compressed answer would not match its Content-Range.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (!agent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_multi_add_handle(transfer->multi, easy);
    // Starts the idle clock. Left at its zero value, the first check in Pump could already report
    // a timeout.
    transfer->lastActivity = std::chrono::steady_clock::now();
    m_transfer = std::move(transfer);

    // Pump also returns true when the transfer ended cleanly without any headers, so headersDone
    // is tested as well.
    if (!Pump(true) || !m_transfer->headersDone) {
        if (m_error.empty())
            m_error = "no answer";
        m_transfer.reset();
        return false;
    }

    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    m_status = int32_t(code);
    m_rawHeaders = m_transfer->finalBlock;
    size_t lineEnd = m_rawHeaders.find("\r\n");
    std::string statusLine = m_rawHeaders.substr(0, lineEnd);
    size_t firstBlank = statusLine.find(' ');
    // In "HTTP/1.1 404 Not Found" the blanks are at 8 and 12, and the text from 13 on is kept. A
    // status line without a reason gives an empty text.
    size_t secondBlank = firstBlank == std::string::npos ? std::string::npos : statusLine.find(' ', firstBlank + 1);
    m_statusText = secondBlank == std::string::npos ? std::string() : TrimHeaderText(statusLine.substr(secondBlank + 1));
    std::string length = Header("Content-Length");
    // Tells an announced length of 0 from no announcement at all; only an announced length lets
    // Read detect a body that was cut short.
    m_hasLength = !length.empty();
    m_contentLength = m_hasLength ? std::strtoll(length.c_str(), nullptr, 10) : 0;
    if (m_contentLength < 0)
        m_contentLength = 0;
    return true;
}

// Runs the transfer until the headers are in (or a body block is waiting),
// until it finished, or until it failed. False on a failure.
bool HttpRequest::Pump(bool untilHeaders)
{
    Transfer& transfer = *m_transfer;
    while (true) {
        if (m_abort) {
            m_error = "aborted";
            return false;
        }
        // Tested before finished, so bytes that came in ahead of the end or of a failure are still
        // handed out first.
        if (untilHeaders ? transfer.headersDone : transfer.Pending() > 0)
            return true;
        if (transfer.finished)
            return transfer.result == CURLE_OK;
        if (transfer.paused && transfer.Pending() < kHoldLimit) {
            // Cleared before the call because curl may deliver the held block from inside
            // curl_easy_pause, and OnBody may then set the flag again.
            transfer.paused = false;
            curl_easy_pause(transfer.easy, CURLPAUSE_CONT);
        }
        int running = 0;
        if (curl_multi_perform(transfer.multi, &running) != CURLM_OK) {
            m_error = "transfer failed";
            return false;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(transfer.multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                transfer.finished = true;
                transfer.result = message->data.result;
                if (transfer.result != CURLE_OK)
                    m_error = curl_easy_strerror(transfer.result);
            }
        }
        if (transfer.finished || (untilHeaders ? transfer.headersDone : transfer.Pending() > 0))
            continue;
        auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - transfer.lastActivity);
        // Before the headers the connect bound counts as well.
        if (transfer.idleMs) {
            // With the values in HttpDefaults this allows 45000 ms of silence before the headers
            // are done, and the idle limit alone afterwards.
            int64_t bound = int64_t(transfer.idleMs) + (transfer.headersDone ? 0 : int64_t(transfer.connectMs));
            if (idle.count() > bound) {
                m_error = "idle timeout";
                return false;
            }
        }
        // Sleeps until a socket is ready or 50 ms have passed, which also bounds how long an Abort
        // goes unnoticed during this wait.
        curl_multi_poll(transfer.multi, nullptr, 0, 50, nullptr);
    }
}

// Blocks until bytes are there and may return fewer than asked for. Returns 0 at the end of the
// body and -1 on a failure, an abort, a missing transfer or a capacity below 1.
int32_t HttpRequest::Read(void* data, int32_t capacity)
{
    if (!m_transfer || capacity <= 0)
        return -1;
    if (!Pump(false))
        return -1;
    Transfer& transfer = *m_transfer;
    size_t pending = transfer.Pending();
    if (pending == 0) {
        // The end: complete only when everything announced came.
        if (m_hasLength && transfer.bodyReceived < m_contentLength) {
            m_error = "body shorter than announced";
            return -1;
        }
        return 0;
    }
    size_t count = std::min(pending, size_t(capacity));
    memcpy(data, transfer.body.data() + transfer.bodyOffset, count);
    transfer.bodyOffset += count;
    return int32_t(count);
}

// Starts after the status line, ignores case and returns the first match. A missing header and an
// empty one both give an empty string.
std::string HttpRequest::Header(const std::string& name) const
{
    size_t start = m_rawHeaders.find("\r\n");
    while (start != std::string::npos && start + 2 < m_rawHeaders.size()) {
        start += 2;
        size_t end = m_rawHeaders.find("\r\n", start);
        std::string line = m_rawHeaders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t colon = line.find(':');
        // The colon must stand right after the name, so "Content" does not match "Content-Length".
        if (colon == name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0)
            return TrimHeaderText(line.substr(colon + 1));
        start = end;
    }
    return {};
}

// Only raises a flag that Pump tests on each round. It stays up until the next Open, so later
// Reads fail too, even with bytes still buffered.
void HttpRequest::Abort()
{
    m_abort = true;
}

// Leaves m_error as it is, so the reason of a failure can still be read after closing.
void HttpRequest::Close()
{
    m_transfer.reset();
    m_status = 0;
    m_statusText.clear();
    m_contentLength = 0;
    m_hasLength = false;
    m_rawHeaders.clear();
}

bool IsWebAddress(const std::string& url)
{
    size_t hostStart;
    if (StartsWithNoCase(url, "http://"))
        hostStart = 7;
    else if (StartsWithNoCase(url, "https://"))
        hostStart = 8;
    else
        return false;
    if (hostStart >= url.size() || url[hostStart] == '/' || url[hostStart] == ':')
        return false;
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F)
            return false;
    return true;
}

std::string AddressForLog(const std::string& url)
{
    return url.substr(0, url.find_first_of("?#"));
}

// Encodes byte by byte, "/" and "&" included, so it suits a single part of an address and not a
// whole one. "/" is 0x2F: the high half gives '2', the low half 'F', together "%2F".
std::string PercentEncode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

}  // namespace plat
