#include "LoginHttp.h"

namespace {

// Until the launcher's HTTP layer answers, no address can be reached.
class UnreachableHttp final : public LoginHttp {
public:
    LoginHttpReply Get(const std::string&, const std::string&) override { return {}; }
};

std::unique_ptr<LoginHttp>& Installed()
{
    static std::unique_ptr<LoginHttp> http = std::make_unique<UnreachableHttp>();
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
    Installed() = http ? std::move(http) : std::make_unique<UnreachableHttp>();
    return old;
}
