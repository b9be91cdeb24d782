#pragma once
// The one kind of request the login makes: a GET whose whole answer is
// wanted, headers and body. The launcher's HTTP layer answers it; tests
// install their own.

#include <cstdint>
#include <memory>
#include <string>

struct LoginHttpReply {
    bool opened { false };    // false: the address could not be reached
    int32_t status { 0 };
    std::string headers;      // the raw header block
    std::string body;
};

class LoginHttp {
public:
    virtual ~LoginHttp() = default;
    // GET of url; hostHeader, when not empty, is sent as the Host header.
    // The url carries secrets in its query: it is never logged.
    virtual LoginHttpReply Get(const std::string& url, const std::string& hostHeader) = 0;
};

// The requests in use.
LoginHttp& TheLoginHttp();
// Installs another (null restores the launcher's own); returns the old one.
std::unique_ptr<LoginHttp> InstallLoginHttp(std::unique_ptr<LoginHttp> http);
