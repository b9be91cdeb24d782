/*
 * Sends a local file to an FTP server through libcurl, and supplies two facts about the machine
 * and program: a hardware address and a version number. Callers reach the active implementation
 * through CrashUpload(), and InstallCrashUpload() swaps it. Store() opens and measures the file,
 * builds the URL from an encoded name, then lets libcurl pull the bytes through a read callback.
 * The fake version does no network work and keeps what it was given.
 */
#include "PlatCrashUpload.h"

#include "PlatLayerSlot.h"

#include <cstdio>
#include <curl/curl.h>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

#ifndef TALVOR_FILE_VERSION
#define TALVOR_FILE_VERSION 1, 0, 0, 0
#endif

namespace plat {

namespace {

// libcurl calls this repeatedly for the next piece of the file. The FILE* arrives as the READDATA
// pointer, and a return of 0 ends the upload.
size_t ReadFromFile(char* buffer, size_t size, size_t count, void* file)
{
    return fread(buffer, size, count, static_cast<FILE*>(file));
}

// The remote name as one URL path segment: every byte outside the safe set
// is percent-encoded, so a name can never reach another folder.
std::string EncodeSegment(const std::string& name)
{
    std::string encoded;
    // The byte must be unsigned: a negative char would be sign-extended and print as FFFFFFxx. For
    // example "a b/c" becomes "a%20b%2Fc", and "%" itself becomes "%25".
    for (unsigned char c : name) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == '(' || c == ')' || c == '=';
        if (safe) {
            encoded += char(c);
        } else {
            // Room for the percent sign, two hex digits and the terminator.
            char escape[4];
            snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

} // namespace

using CrashUploadSlot = LayerSlot<CrashUploadLayer, SystemCrashUpload>;

CrashUploadLayer& CrashUpload()
{
    return CrashUploadSlot::Instance().Get();
}

std::unique_ptr<CrashUploadLayer> InstallCrashUpload(std::unique_ptr<CrashUploadLayer> layer)
{
    return CrashUploadSlot::Instance().Install(std::move(layer));
}

std::vector<uint8_t> SystemCrashUpload::FirstAdapterAddress()
{
    std::vector<uint8_t> address;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return address;
    // Stops at the first usable address. Entries can have a null ifa_addr, so that test must come
    // before the family is read.
    for (ifaddrs* entry = list; entry && address.empty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // A zero-length address also leaves this true, so such an adapter is skipped and the
        // search goes on.
        bool allZero = true;
        for (int i = 0; i < link->sll_halen && i < 8; ++i)
            allZero = allZero && link->sll_addr[i] == 0;
        if (!allZero)
            address.assign(link->sll_addr, link->sll_addr + (link->sll_halen < 8 ? link->sll_halen : 8));
    }
    freeifaddrs(list);
    return address;
}

ProgramVersion SystemCrashUpload::Version()
{
    // The macro is a comma-separated list that fills the array in order, so the default 1, 0, 0, 0
    // gives major 1 and zeros for the rest.
    const int32_t parts[4] = { TALVOR_FILE_VERSION };
    ProgramVersion version;
    version.hasVersion = true;
    version.major = parts[0];
    version.minor = parts[1];
    version.build = parts[2];
    version.revision = parts[3];
    return version;
}

bool SystemCrashUpload::Store(const UploadSettings& settings, const std::string& localFile,
                              const std::string& remoteName)
{
    if (settings.address.empty())
        return false;
    FILE* file = fopen(localFile.c_str(), "rb");
    if (!file)
        return false;
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    // The upload reads from the current position, so the file must be rewound after measuring.
    fseek(file, 0, SEEK_SET);

    bool stored = false;
    if (curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {
        if (CURL* curl = curl_easy_init()) {
            std::string url = "ftp://" + settings.address + "/" + EncodeSegment(remoteName);
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            // curl_easy_setopt is variadic and reads a long for this kind of option, hence the
            // casts and L suffixes; the file size likewise has to be a curl_off_t.
            curl_easy_setopt(curl, CURLOPT_PORT, long(settings.port));
            curl_easy_setopt(curl, CURLOPT_USERNAME, settings.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.password.c_str());
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadFromFile);
            curl_easy_setopt(curl, CURLOPT_READDATA, file);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(size < 0 ? 0 : size));
            curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);           // binary
            curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);           // passive
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
            // Limits the whole transfer to 300 seconds, including the 15 allowed for connecting.
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
            curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);                // would print the login
            stored = curl_easy_perform(curl) == CURLE_OK;
            curl_easy_cleanup(curl);
        }
        curl_global_cleanup();
    }
    fclose(file);
    return stored;
}

bool FakeCrashUpload::Store(const UploadSettings& settings, const std::string& localFile,
                            const std::string& remoteName)
{
    std::ifstream in(localFile, std::ios::binary);
    // The call is recorded whatever storeResult says. A file that can't be opened is recorded with
    // empty content.
    stores.push_back({ settings, remoteName, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}) });
    return storeResult;
}

} // namespace plat
