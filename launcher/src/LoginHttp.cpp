/*
 * Fetches one address through the platform's HTTP layer and returns status, raw headers and body
 * as one reply. Callers go through TheLoginHttp, and InstallLoginHttp swaps the object behind it.
 */
#include "LoginHttp.h"

#include "PlatHttp.h"

namespace {

// The launcher's HTTP layer. A body that breaks off counts as no answer,
// so a half picture never replaces the last one.
class PlatformLoginHttp final : public LoginHttp {
public:
    LoginHttpReply Get(const std::string& url, const std::string& hostHeader) override
    {
        plat::HttpRequest request;
        plat::HttpOptions options;
        options.agent = "Mozilla/5.0";
        std::string headers = hostHeader.empty() ? std::string() : "Host: " + hostHeader + "\r\n";
        if (!request.Open(url, headers, options))
            return {};
        LoginHttpReply reply { true, request.Status(), request.RawHeaders(), {} };
        char block[1023];
        // Zero ends the body; a negative count is a failed read and drops the blocks gathered so
        // far.
        for (int32_t got; (got = request.Read(block, sizeof block)) != 0;) {
            if (got < 0)
                return {};
            reply.body.append(block, size_t(got));
        }
        return reply;
    }
};

std::unique_ptr<LoginHttp>& Installed()
{
    static std::unique_ptr<LoginHttp> http = std::make_unique<PlatformLoginHttp>();
    return http;
}

} // namespace

LoginHttp& TheLoginHttp()
{
    return *Installed();
}

std::unique_ptr<LoginHttp> InstallLoginHttp(std::unique_ptr<LoginHttp> http)
{
    std::unique_ptr<LoginHttp> old = std::move(Installed());
    // Null puts the platform implementation back, so TheLoginHttp has an object to dereference.
    // References taken before the swap belong to the returned object.
    Installed() = http ? std::move(http) : std::make_unique<PlatformLoginHttp>();
    return old;
}
