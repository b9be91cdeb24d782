#pragma once
// Keeping the game up to date, one package at a time: the update decision,
// the resumable download and the installation of a package.
//
// A download goes to "<target>.dlhalf!" and is renamed to the target when
// complete; a partial file left by an earlier run is resumed with a range
// request, and only an answer whose range starts at the bytes on disk is
// appended. A package is measured first (the items' sizes as the archive
// gives them, against a ceiling the settings can raise and the free space
// of the game folder's disk), extracted into a staging folder, no item
// beyond its size, and moved into the game folder only when every item
// extracted with a good size and CRC: journalled, so that the next start
// finishes it or puts every replaced file back (UpdatePlacing.h). The
// version file is written last, whole.
//
// A file of the game folder that cannot be written (a full disk) is said
// as such: message 25 with the system's reason, on screen and in the log.

#include "LauncherContext.h"

#include <cstdint>
#include <string>

inline constexpr const char* kPartialSuffix = ".dlhalf!";
inline constexpr const char* kCheckFile = "ncheck_v.txt";
inline constexpr const char* kStagingFolder = ".wendrel-staging";

// The message for a failed installation, also shown, with the disk's
// reason, when a download cannot be written.
inline constexpr int32_t kInstallFailedMessage = 25;
// Key of "local_setting" in "tllocalstr.ini": the megabytes a package's
// items may take when extracted.
inline constexpr const char* kUpdateCeilingKey = "maxUpdateMB";
inline constexpr uint64_t kDefaultUpdateCeiling = uint64_t(512) << 20;
// Left free beyond the items: the journal, the version file, the log.
inline constexpr uint64_t kRoomToSpare = uint64_t(1) << 20;

// The start of a "Content-Range: bytes <start>-<end>/<total>" value; -1 when unreadable.
int64_t ContentRangeStart(const std::string& value);

// "TLVR" + build + ".tlupd".
std::string PackageNameFor(int32_t build);

// Sets packageName, updateURL and mode (ModeDownload or ModeMain); always true.
bool CheckForUpdate();

// Downloads url into targetPath. Without quiet, an address that is no
// http/https address is reported in a system message box. True when the
// whole body is in targetPath. A failure that showed message 14, 25 or 32
// puts that number into shown.
[[nodiscard]] bool DownloadToFile(const std::string& url, const std::string& targetPath, bool quiet,
                                  int32_t* shown = nullptr);

// Appends the body of url to the partial file; shows messages 14 and 32,
// and 25 with the disk's reason when the partial file cannot be written.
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

// "disk: " + the system's text for the error code.
std::string DiskReason(int32_t code);
// Message 25 followed by the reason.
void ShowFailedInstallation(const std::string& reason);
// The ceiling on a package's extracted size: the setting, else the default.
uint64_t UpdateSizeCeiling();
// Run at every start before anything else: finishes or takes back a placing
// that a kill left half-way and removes an unfinished extraction. False,
// with a reason for the screen (the log has the file), when the game
// folder may still be half-placed.
[[nodiscard]] bool RecoverUnfinishedUpdate(std::string& failed);
