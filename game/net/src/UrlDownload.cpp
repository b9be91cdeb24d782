#include "UrlDownload.h"

#include "KLog.h"
#include "PlatFiles.h"
#include "PlatHttp.h"

#include <algorithm>
#include <string>

namespace {
constexpr int32_t kFirstErrorStatus = 400;
// The list is fetched on the main thread during start-up: a server that
// never answers holds the game up no longer than these (or the process's
// own waits, when shorter).
constexpr uint32_t kDownloadConnectMs = 5000;
constexpr uint32_t kDownloadIdleMs = 10000;

// Fills the piece as far as the answer goes: a short read from the network
// is not the end. Answers the bytes read, or -1 when the transfer broke off
// before any.
int32_t ReadPiece(plat::HttpRequest& request, char* piece, bool& broken)
{
    int32_t filled = 0;
    while (filled < kDownloadPieceSize) {
        int32_t count = request.Read(piece + filled, kDownloadPieceSize - filled);
        if (count <= 0) {
            broken = count < 0;
            break;
        }
        filled += count;
    }
    return filled;
}

// Writes the piece with every LF stored as CR LF; false when the file took
// less than all of it.
bool StorePiece(plat::FileHandle file, const char* piece, int32_t count)
{
    std::string text;
    text.reserve(size_t(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        if (piece[i] == '\n')
            text += '\r';
        text += piece[i];
    }
    return plat::Files().Write(file, text.data(), int32_t(text.size())) == int32_t(text.size());
}
} // namespace

bool DownloadUrlToFile(KString url, KString fileName, const DownloadPieceWatch& watch)
{
    // Never the query: it may carry the player's token.
    std::string address = plat::AddressForLog(url.Text());
    plat::HttpRequest request;
    plat::HttpOptions options;
    options.agent = kDownloadAgent;
    options.connectTimeoutMs = std::min(plat::HttpDefaults().connectTimeoutMs, kDownloadConnectMs);
    options.idleTimeoutMs = std::min(plat::HttpDefaults().idleTimeoutMs, kDownloadIdleMs);
    if (!request.Open(url.Text(), {}, options)) {
        LogLine("Download of %s failed: %s", address.c_str(), request.ErrorText().c_str());
        return false;
    }
    if (request.Status() >= kFirstErrorStatus) {
        LogLine("Download of %s answered HTTP %d", address.c_str(), request.Status());
        return false;
    }
    // Aside, renamed once whole: a failed or broken download keeps the old file.
    const std::string aside = plat::AsideName(fileName.Text());
    plat::FileHandle file = plat::Files().Open(aside.c_str(), plat::FileOpen::CreateAlways);
    if (!file) {
        LogLine("Download of %s: cannot create %s: %s", address.c_str(), fileName.Text(),
                plat::ErrorMessage(plat::LastError()).c_str());
        return false;
    }
    bool stored = true;
    bool broken = false;
    char piece[kDownloadPieceSize];
    while (stored && !broken) {
        int32_t count = ReadPiece(request, piece, broken);
        if (count == 0)
            break;
        if (watch)
            watch(count);
        stored = StorePiece(file, piece, count);
    }
    if (!stored)
        LogLine("Download of %s: cannot write %s: %s", address.c_str(), fileName.Text(),
                plat::ErrorMessage(plat::LastError()).c_str());
    else if (broken)
        LogLine("Download of %s broke off: %s", address.c_str(), request.ErrorText().c_str());
    plat::Files().Close(file);
    request.Close();
    if (stored && !broken && plat::Files().Rename(aside.c_str(), fileName.Text()))
        return true;
    (void)plat::Files().Delete(aside.c_str());
    return false;
}
