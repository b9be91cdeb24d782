#pragma once
// DownloadUrlToFile: one HTTP GET whose answer is stored in a local file,
// for the world list. It blocks the calling thread (the main thread) until
// the transfer ends.
//
// The answer is read in pieces of at most kDownloadPieceSize bytes, each
// filled as far as the answer goes, and stored in text mode: every LF byte
// becomes CR LF. The local name goes through the files layer, so a leading
// backslash or a name in another letter case works as on the original
// system.
//
// Unlike a bare "the address opened", the answer is true only when a whole
// answer was stored: a caller that then reads the file never mistakes a
// stale or cut-off list for a new one.

#include "KString.h"

#include <cstdint>
#include <functional>

// The user agent the request names, blanks included.
inline constexpr const char* kDownloadAgent = " ZeruZA/1.0 ";
constexpr int32_t kDownloadPieceSize = 1023;

// Sees the byte count of every piece read, in order (progress, tests).
using DownloadPieceWatch = std::function<void(int32_t bytes)>;

// Fetches url into fileName (created, or emptied when it exists). False when
// the address cannot be opened or answers an HTTP error status (the file is
// then not touched), when the file cannot be opened or written, or when the
// transfer breaks off (what arrived stays in the file); each failure is
// logged with the address (without its query) and what went wrong. A server
// that has not answered within 15 s, or goes silent for 10 s later, fails.
[[nodiscard]] bool DownloadUrlToFile(KString url, KString fileName, const DownloadPieceWatch& watch = {});
