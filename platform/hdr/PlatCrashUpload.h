#pragma once
// Crash upload and machine identity, in place of the IP helper, the version
// resource and the internet library's FTP.
//
// The upload settings have no built-in values. The address, user name and
// password are never logged, printed or put into an error text. TLS is used
// when the server offers it; a server that speaks only plain FTP still
// receives the dump. Every failure is silent: the caller learns only
// whether the file was stored.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// The program file's version: status 0 with the four parts, or the
// original's codes: 0 no version resource, -1 unreadable, -2 no fixed
// information, -3 empty fixed information (then status is that code and
// hasVersion is false).
struct ProgramVersion {
    bool hasVersion { false };
    int32_t status { 0 };
    int32_t major { 0 }, minor { 0 }, build { 0 }, revision { 0 };
};

struct UploadSettings {
    std::string address;     // host name or address; empty: no upload
    int32_t port { 21 };
    std::string user;
    std::string password;
};

class CrashUploadLayer {
public:
    virtual ~CrashUploadLayer() = default;

    // The physical address of the first network adapter; empty when none.
    virtual std::vector<uint8_t> FirstAdapterAddress() = 0;
    virtual ProgramVersion Version() = 0;
    // Stores the local file under the remote name on the FTP server
    // (passive, binary); true when it was stored.
    virtual bool Store(const UploadSettings& settings, const std::string& localFile,
                       const std::string& remoteName) = 0;
};

// The layer in use: the system's until another is installed.
CrashUploadLayer& CrashUpload();
// Installs a layer (null restores the system's); returns the old one.
std::unique_ptr<CrashUploadLayer> InstallCrashUpload(std::unique_ptr<CrashUploadLayer> layer);

// getifaddrs, the build's version and libcurl.
class SystemCrashUpload final : public CrashUploadLayer {
public:
    std::vector<uint8_t> FirstAdapterAddress() override;
    ProgramVersion Version() override;
    bool Store(const UploadSettings& settings, const std::string& localFile,
               const std::string& remoteName) override;
};

// Fixed identity and a record of stores instead of traffic.
class FakeCrashUpload final : public CrashUploadLayer {
public:
    struct StoreCall {
        UploadSettings settings;
        std::string remoteName;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> adapterAddress;
    ProgramVersion version;
    bool storeResult { true };
    std::vector<StoreCall> stores;

    std::vector<uint8_t> FirstAdapterAddress() override { return adapterAddress; }
    ProgramVersion Version() override { return version; }
    bool Store(const UploadSettings& settings, const std::string& localFile,
               const std::string& remoteName) override;
};

} // namespace plat
