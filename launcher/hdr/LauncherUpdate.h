#pragma once
// Keeping the game up to date, one package at a time: the update decision,
// the resumable download and the installation of a package.
//
// A download goes to "<target>.dlhalf!" and is renamed to the target when
// complete; a partial file left by an earlier run is resumed with a range
// request, and only an answer whose range starts at the bytes on disk is
// appended. A package is extracted into a staging folder first and moved
// into the game folder only when every item extracted with a good size and
// CRC; each file it replaces is kept until the whole package is in place
// and put back when a move fails. The version file is written last.

#include "LauncherContext.h"

#include <cstdint>
#include <string>

inline constexpr const char* kPartialSuffix = ".dlhalf!";
inline constexpr const char* kCheckFile = "ncheck_v.txt";
inline constexpr const char* kStagingFolder = ".wendrel-staging";

// The start of a "Content-Range: bytes <start>-<end>/<total>" value; -1 when unreadable.
int64_t ContentRangeStart(const std::string& value);

// "TLVR" + build + ".tlupd".
std::string PackageNameFor(int32_t build);

// Sets packageName, updateURL and mode (ModeDownload or ModeMain); always true.
bool CheckForUpdate();

// Downloads url into targetPath. Without quiet, an address that is no
// http/https address is reported in a system message box. True when the
// whole body is in targetPath. A failure that showed message 14 or 32
// puts that number into shown.
[[nodiscard]] bool DownloadToFile(const std::string& url, const std::string& targetPath, bool quiet,
                                  int32_t* shown = nullptr);

// Appends the body of url to the partial file; shows messages 14 and 32.
[[nodiscard]] bool DownloadFile(const std::string& url, const std::string& partialPath,
                                const std::string& agent, int32_t* shown = nullptr);

// Worker steps: download the package (then ModeApply), install it.
bool DownloadUpdate();
bool ApplyUpdatePackage();

// Breaks off the transfer in progress and any later one, from any thread;
// the program is ending, so no message follows.
void AbortUpdateTransfer();
// Lets transfers run again (the update window does this as it opens).
void AllowUpdateTransfers();
bool UpdateTransfersStopped();
