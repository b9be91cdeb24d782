#include "LauncherUpdate.h"

#include "ClientStart.h"
#include "LauncherApp.h"
#include "LauncherLog.h"
#include "MessageDlg.h"
#include "PlatClock.h"
#include "PlatDialogModel.h"
#include "PlatFiles.h"
#include "PlatHttp.h"
#include "PlatProfile.h"
#include "PlatStart.h"
#include "UpdatePlacing.h"
#include "ZipReader.h"

#include <cerrno>
#include <mutex>

namespace {

constexpr const char* kRequestHeaders =
    "Accept: */*\r\nUser-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";
constexpr int32_t kBlockSize = 4095;

std::mutex gTransferLock;
plat::HttpRequest* gTransfer { nullptr };
bool gTransfersStopped { false };

// Registers the request that AbortUpdateTransfer breaks off.
struct TransferSlot {
    explicit TransferSlot(plat::HttpRequest& request)
    {
        std::lock_guard hold(gTransferLock);
        gTransfer = &request;
        if (gTransfersStopped)
            request.Abort();
    }
    ~TransferSlot()
    {
        std::lock_guard hold(gTransferLock);
        gTransfer = nullptr;
    }
};

void CloseMainWindow()
{
    if (LauncherApp* app = GetLauncherApp())
        if (plat::Window* main = app->MainWindow())
            main->PostMessage(plat::WM_CLOSE);
}

std::string FileNamePart(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int64_t ContentRangeStart(const std::string& value)
{
    if (value.rfind("bytes ", 0) != 0)
        return -1;
    char* end = nullptr;
    long long start = std::strtoll(value.c_str() + 6, &end, 10);
    return end && *end == '-' ? int64_t(start) : -1;
}

std::string PackageNameFor(int32_t build)
{
    return "TLVR" + std::to_string(build) + ".tlupd";
}

bool CheckForUpdate()
{
    LauncherContext& context = *GetLauncherContext();
    if (context.localBuild < context.serverBuild) {
        context.packageName = PackageNameFor(context.localBuild + 1);
        context.updateURL += context.packageName;
        context.mode = ModeDownload;
    } else {
        context.mode = ModeMain;
    }
    return true;
}

void AbortUpdateTransfer()
{
    std::lock_guard hold(gTransferLock);
    gTransfersStopped = true;
    if (gTransfer)
        gTransfer->Abort();
}

void AllowUpdateTransfers()
{
    std::lock_guard hold(gTransferLock);
    gTransfersStopped = false;
}

bool UpdateTransfersStopped()
{
    std::lock_guard hold(gTransferLock);
    return gTransfersStopped;
}

namespace {

// Shows a download's message and tells the caller which one it was.
bool DownloadFailed(int32_t slot, int32_t* shown)
{
    ShowMessageByCode(slot);
    if (shown)
        *shown = slot;
    return false;
}

// A file of the game folder could not be written: the disk, in the
// system's words, with the message for a failed installation.
bool DiskFailed(int32_t code, int32_t* shown)
{
    ShowFailedInstallation(DiskReason(code));
    if (shown)
        *shown = kInstallFailedMessage;
    return false;
}

} // namespace

bool DownloadFile(const std::string& url, const std::string& partialPath, const std::string& agent, int32_t* shown)
{
    LauncherContext& context = *GetLauncherContext();
    plat::FileLayer& files = plat::Files();
    plat::FileHandle file = files.Open(partialPath.c_str(), plat::FileOpen::OpenAppend);
    if (!file) {
        int32_t code = plat::LastError();
        WriteLog("download %s: cannot open %s: %s\n", plat::AddressForLog(url).c_str(), partialPath.c_str(),
                 plat::ErrorMessage(code).c_str());
        return DiskFailed(code, shown);
    }
    int64_t onDisk = files.Size(file);
    std::string headers = kRequestHeaders;
    if (onDisk > 0)
        headers += "Range: bytes=" + std::to_string(onDisk) + "-\r\n";
    headers += "Pragma: no-cache\r\nCache-Control: no-cache\r\n";

    plat::HttpRequest request;
    TransferSlot slot(request);
    plat::HttpOptions options;
    options.agent = agent;
    if (!request.Open(url, headers, options)) {
        WriteLog("open %s failed: %s\n", plat::AddressForLog(url).c_str(), request.ErrorText().c_str());
        files.Close(file);
        return DownloadFailed(14, shown);
    }
    // Only a range that continues the bytes on disk is appended; a whole
    // file starts the partial file again; anything else is no package data.
    bool good = request.Status() == 206 ? onDisk > 0 && ContentRangeStart(request.Header("Content-Range")) == onDisk
                                        : request.Status() == 200;
    if (!good) {
        WriteLog("download %s answered %d\n", plat::AddressForLog(url).c_str(), request.Status());
        files.Close(file);
        return DownloadFailed(14, shown);
    }
    if (request.Status() == 200 && onDisk > 0) {
        files.Close(file);
        file = files.Open(partialPath.c_str(), plat::FileOpen::CreateAlways);
        onDisk = 0;
        if (!file) {
            int32_t code = plat::LastError();
            WriteLog("download %s: cannot start %s again: %s\n", plat::AddressForLog(url).c_str(),
                     partialPath.c_str(), plat::ErrorMessage(code).c_str());
            return DiskFailed(code, shown);
        }
    }
    int64_t length = request.ContentLength();
    context.downloadTotal = float(onDisk + length);
    context.downloadDone = float(onDisk);

    char block[kBlockSize];
    int64_t received = 0;
    bool broken = false;
    int32_t writeError = 0;
    while (true) {
        int32_t got = request.Read(block, kBlockSize);
        if (got < 0) {
            broken = true;
            break;
        }
        if (got == 0)
            break;
        // What did get written stays: it is the package's next bytes, resumed from.
        int32_t put = files.Write(file, block, got);
        if (put != got) {
            writeError = plat::LastError() ? plat::LastError() : EIO;
            received += put > 0 ? put : 0;
            break;
        }
        received += got;
        context.downloadDone = float(onDisk + received);
    }
    files.Close(file);
    if (writeError) {
        WriteLog("download %s into %s: writing failed after %lld bytes: %s\n", plat::AddressForLog(url).c_str(),
                 partialPath.c_str(), (long long)(onDisk + received), plat::ErrorMessage(writeError).c_str());
        return DiskFailed(writeError, shown);
    }
    // The program is ending: the part stays for the next start, with no message.
    if (broken && request.Aborted())
        return false;
    if (broken) {
        WriteLog("download %s into %s broke: %s\n", plat::AddressForLog(url).c_str(), partialPath.c_str(),
                 request.ErrorText().c_str());
        return DownloadFailed(32, shown);
    }
    return true;
}

bool DownloadToFile(const std::string& url, const std::string& targetPath, bool quiet, int32_t* shown)
{
    if (!plat::IsWebAddress(url)) {
        if (!quiet)
            plat::TheDialogModel().AddMessageBox("URL info erro", "ERRO");
        return false;
    }
    std::string partial = targetPath + kPartialSuffix;
    std::string agent = "Update Download " + FileNamePart(targetPath);
    WriteLog("m_strTmpFileName = %s\n", partial.c_str());
    WriteLog("strAgentCaption = %s\n", agent.c_str());
    bool done = DownloadFile(url, partial, agent, shown);
    if (done && !plat::Files().Rename(partial.c_str(), targetPath.c_str())) {
        plat::Clock().Sleep(1000);
        if (!plat::Files().Rename(partial.c_str(), targetPath.c_str())) {
            WriteLog("rename %s to %s failed: %s\n", partial.c_str(), targetPath.c_str(),
                     plat::ErrorMessage(plat::LastError()).c_str());
            return false;
        }
    }
    return done;
}

bool DownloadUpdate()
{
    LauncherContext& context = *GetLauncherContext();
    if (!plat::FileExists(context.packageName.c_str())) {
        int32_t shown = 0;
        if (!DownloadToFile(context.updateURL, context.packageName, false, &shown)) {
            if (UpdateTransfersStopped())
                return false;
            WriteLog("package %s not downloaded from %s\n", context.packageName.c_str(),
                     plat::AddressForLog(context.updateURL).c_str());
            // One failure, one message: the download may have shown 14 already,
            // or said that the disk failed, which a 14 would only blur.
            if (shown != 14 && shown != kInstallFailedMessage)
                ShowMessageByCode(14);
            return false;
        }
    }
    context.mode = ModeApply;
    return true;
}

namespace {

// A bad package: the archive is released first, so message 15's OK can delete it.
bool BadPackage(ZipHandle* zip, bool closeWindow, const char* why)
{
    CloseZip(zip);
    LauncherContext& context = *GetLauncherContext();
    WriteLog("package %s refused: %s\n", context.packageName.c_str(), why);
    context.error = 15;
    ShowMessageByCode(15);
    if (closeWindow)
        CloseMainWindow();
    return false;
}

void WriteVersion(int32_t build, const std::string& version)
{
    if (!plat::WriteProfileValues(kVersionFile, "VERSION", { { "build", std::to_string(build) }, { "ver", version } }))
        WriteLog("write tlversion.vsn failed: %s\n", plat::ErrorMessage(plat::LastError()).c_str());
}

// Failures that lie in the package's own bytes, not in the game folder.
bool PackageAtFault(uint32_t code)
{
    return code == ZR_CORRUPT || code == ZR_READ || code == ZR_PASSWORD || code == ZR_FLATE;
}

enum class Extracted { Done, PackageFault, FolderFault };

bool FlushStaged(const std::string& path)
{
    plat::FileLayer& files = plat::Files();
    plat::FileHandle file = files.Open(path.c_str(), plat::FileOpen::Read);
    bool flushed = file && files.Sync(file);
    files.Close(file);
    return flushed;
}

// Every item but the check file into the staging folder, in archive order.
// A folder fault leaves the system's code in `error`.
Extracted ExtractItems(ZipHandle* zip, int32_t count, const std::string& into, int32_t& error)
{
    LauncherContext& context = *GetLauncherContext();
    context.itemsTotal = float(count);
    for (int32_t j = 0; j < count; ++j) {
        ZipEntry entry;
        if (uint32_t code = GetZipItem(zip, j, entry)) {
            WriteLog("package %s: item %d unreadable (0x%x)\n", context.packageName.c_str(), j, code);
            return Extracted::PackageFault;
        }
        if (std::string(entry.name) != kCheckFile) {
            std::string path = SafeRelativePath(entry.name);
            if (path.empty()) {
                WriteLog("package %s: item %d has a refused name \"%s\"\n", context.packageName.c_str(), j, entry.name);
                return Extracted::PackageFault;
            }
            uint32_t code = UnzipItem(zip, j, into + "/" + path);
            // On the disk before it is placed: a power cut after the placing
            // must not find an empty file under the new name.
            if (code == ZR_OK && !(entry.attributes & ZA_DIRECTORY) && !FlushStaged(into + "/" + path))
                code = ZR_WRITE;
            if (code) {
                if (PackageAtFault(code)) {
                    WriteLog("package %s: item %d \"%s\" not extracted (0x%x)\n", context.packageName.c_str(), j,
                             entry.name, code);
                    return Extracted::PackageFault;
                }
                error = plat::LastError() ? plat::LastError() : EIO;
                WriteLog("package %s: item %d \"%s\" not extracted (0x%x): %s\n", context.packageName.c_str(), j,
                         entry.name, code, plat::ErrorMessage(error).c_str());
                return Extracted::FolderFault;
            }
        }
        context.itemsDone = float(j);
    }
    return Extracted::Done;
}

// The room the items take (item `only` alone when not -1), by the sizes
// the archive gives, each rounded up to whole blocks of the disk.
bool ItemsRoom(ZipHandle* zip, int32_t count, int32_t only, uint64_t& room)
{
    constexpr uint64_t kBlock = 4096;
    room = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (only >= 0 && i != only)
            continue;
        uint64_t size = 0;
        if (GetZipItemSize(zip, i, size) != ZR_OK)
            return false;
        room += (size + kBlock - 1) / kBlock * kBlock;
    }
    return true;
}

// Whole megabytes: what is needed rounded up, what is free rounded down.
std::string Megabytes(uint64_t bytes, bool up = true)
{
    return std::to_string((bytes + (up ? (1u << 20) - 1 : 0)) >> 20) + " MB";
}

// Whether items of that room may be extracted: within the ceiling of the
// settings and the free space of the game folder's disk. Refused: the
// reason for the screen (short: the message window's panel holds four rows),
// the whole story in the log.
bool RoomRefused(uint64_t room, std::string& reason)
{
    LauncherContext& context = *GetLauncherContext();
    uint64_t ceiling = UpdateSizeCeiling();
    if (room > ceiling) {
        reason = "package: " + Megabytes(room) + ", " + Megabytes(ceiling) + " allowed";
        WriteLog("package %s refused: its items take %llu bytes, more than the %s allowed (%s in tllocalstr.ini)\n",
                 context.packageName.c_str(), (unsigned long long)room, Megabytes(ceiling).c_str(), kUpdateCeilingKey);
        return true;
    }
    int64_t free = plat::Files().FreeSpace(".");
    if (free >= 0 && room + kRoomToSpare > uint64_t(free)) {
        reason = "disk: " + Megabytes(room + kRoomToSpare) + " needed, " + Megabytes(uint64_t(free), false) + " free";
        WriteLog("package %s refused: its items take %llu bytes, the game folder's disk has %lld free: %s\n",
                 context.packageName.c_str(), (unsigned long long)room, (long long)free,
                 plat::ErrorMessage(ENOSPC).c_str());
        return true;
    }
    return false;
}

// Archives made on Windows carry no exec bit.
void MakeProgramsExecutable()
{
    for (const char* program : { "Wendrel.exe", "Talvor.exe" })
        if (plat::FileExists(program))
            plat::MakeExecutable(plat::ResolvePath(program).c_str());
}

} // namespace

std::string DiskReason(int32_t code)
{
    return "disk: " + plat::ErrorMessage(code);
}

void ShowFailedInstallation(const std::string& reason)
{
    ShowMessageWithReason(kInstallFailedMessage, reason);
}

uint64_t UpdateSizeCeiling()
{
    std::string value = plat::ReadProfileString(kMessageFile, "local_setting", kUpdateCeilingKey, "");
    char* end = nullptr;
    unsigned long long megabytes = std::strtoull(value.c_str(), &end, 10);
    if (value.empty() || *end || megabytes == 0 || megabytes > (1ull << 40))
        return kDefaultUpdateCeiling;
    return uint64_t(megabytes) << 20;
}

bool RecoverUnfinishedUpdate(std::string& failed)
{
    // Aside copies that a kill left are neither the old file nor the new one.
    for (std::string aside : { std::string(kVersionFile) + ".tmp", std::string(kCheckFile) + ".tmp" })
        if (plat::FileExists(aside.c_str()) && !plat::Files().Delete(aside.c_str()))
            WriteLog("delete %s failed: %s\n", aside.c_str(), plat::ErrorMessage(plat::LastError()).c_str());
    RecoveryResult recovery = RecoverPlacing(kStagingFolder);
    switch (recovery.outcome) {
    case Recovery::Nothing:
        return true;
    case Recovery::Cleared:
        WriteLog("an unfinished extraction in %s was removed\n", kStagingFolder);
        return true;
    case Recovery::Finished:
        WriteLog("the update that %s holds was put in place\n", kStagingFolder);
        MakeProgramsExecutable();
        return true;
    case Recovery::PutBack:
        WriteLog("the update that %s holds was taken back\n", kStagingFolder);
        return true;
    case Recovery::Failed:
        break;
    }
    // Short for the screen; the log says which file.
    failed = "unfinished update: " + plat::ErrorMessage(recovery.error ? recovery.error : EIO);
    WriteLog("the update that %s holds can be neither finished nor taken back: %s\n", kStagingFolder,
             recovery.failed.c_str());
    return false;
}

bool ApplyUpdatePackage()
{
    LauncherContext& context = *GetLauncherContext();
    // A placing that an earlier failure left half-way is made whole first.
    std::string unfinished;
    if (!RecoverUnfinishedUpdate(unfinished)) {
        ShowFailedInstallation(unfinished);
        return false;
    }
    ZipHandle* zip = OpenZip(context.packageName);
    ZipEntry entry;
    if (!zip || GetZipItem(zip, -1, entry) != ZR_OK)
        return BadPackage(zip, false, "no zip archive");
    int32_t count = entry.index;
    int32_t checkItem = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (GetZipItem(zip, i, entry) != ZR_OK)
            return BadPackage(zip, false, "an item cannot be read");
        if (std::string(entry.name) == kCheckFile) {
            checkItem = i;
            break;
        }
    }
    if (checkItem < 0)
        return BadPackage(zip, false, "no ncheck_v.txt");
    uint64_t room = 0;
    std::string refusal;
    if (!ItemsRoom(zip, count, checkItem, room))
        return BadPackage(zip, false, "an item cannot be read");
    if (RoomRefused(room, refusal)) {
        CloseZip(zip);
        ShowFailedInstallation(refusal);
        CloseMainWindow();
        return false;
    }
    // Aside first, as every file: a kill leaves the old check file or the new one.
    const std::string checkAside = std::string(kCheckFile) + ".tmp";
    uint32_t code = UnzipItem(zip, checkItem, checkAside);
    if (code == ZR_OK && !plat::Files().Rename(checkAside.c_str(), kCheckFile))
        code = ZR_WRITE;
    if (code != ZR_OK) {
        (void)plat::Files().Delete(checkAside.c_str());
        if (PackageAtFault(code))
            return BadPackage(zip, true, "ncheck_v.txt cannot be extracted");
        int32_t error = plat::LastError() ? plat::LastError() : EIO;
        CloseZip(zip);
        WriteLog("package %s: ncheck_v.txt not extracted (0x%x): %s\n", context.packageName.c_str(), code,
                 plat::ErrorMessage(error).c_str());
        ShowFailedInstallation(DiskReason(error));
        CloseMainWindow();
        return false;
    }

    context.buildFrom = std::atoi(plat::ReadProfileString("./ncheck_v.txt", "VERSION", "bfrom", "0").c_str());
    context.buildTo = std::atoi(plat::ReadProfileString("./ncheck_v.txt", "VERSION", "bto", "0").c_str());
    context.finalVersion = plat::ReadProfileString("./ncheck_v.txt", "VERSION", "final_version", "");
    if (context.localBuild < context.buildFrom || context.localBuild > context.buildTo) {
        CloseZip(zip);
        WriteLog("package %s is for builds %d to %d, not %d\n", context.packageName.c_str(), context.buildFrom,
                 context.buildTo, context.localBuild);
        ShowMessageByCode(14);
        CloseMainWindow();
        return false;
    }
    // Every item is measured before any is written: a package that would
    // not fit is refused whole, the sound one kept for a later try.
    if (!ItemsRoom(zip, count, -1, room))
        return BadPackage(zip, false, "an item cannot be read");
    if (RoomRefused(room, refusal)) {
        CloseZip(zip);
        ShowFailedInstallation(refusal);
        return false;
    }

    plat::FileLayer& files = plat::Files();
    const std::string extracted = std::string(kStagingFolder) + "/new";
    Extracted result = Extracted::FolderFault;
    int32_t error = 0;
    // Made here, so that a package of the check file alone still installs.
    if (!RemoveTree(kStagingFolder) || !files.MakeDirectory(kStagingFolder) || !files.MakeDirectory(extracted.c_str())) {
        error = plat::LastError() ? plat::LastError() : EIO;
        WriteLog("package %s: %s cannot be made: %s\n", context.packageName.c_str(), kStagingFolder,
                 plat::ErrorMessage(error).c_str());
    } else {
        result = ExtractItems(zip, count, extracted, error);
    }
    CloseZip(zip);
    PlaceResult placed;
    if (result == Extracted::Done) {
        placed = PlaceUpdate(kStagingFolder, context.localBuild, context.localVer, context.buildTo,
                             context.finalVersion);
        if (!placed.placed) {
            WriteLog("package %s not put in place: %s\n", context.packageName.c_str(), placed.failed.c_str());
            error = placed.error ? placed.error : EIO;
            // Kept files that could not be put back are the only copy of
            // what they were: they stay, with the journal, for the next start.
            if (placed.restored)
                (void)RemoveTree(kStagingFolder);
        }
    } else if (!RemoveTree(kStagingFolder)) {
        WriteLog("remove %s failed: %s\n", kStagingFolder, plat::ErrorMessage(plat::LastError()).c_str());
    }
    if (!placed.placed) {
        // A package whose bytes are bad is fetched again on the next start.
        if (result == Extracted::PackageFault && !files.Delete(context.packageName.c_str()))
            WriteLog("delete %s failed\n", context.packageName.c_str());
        // Put back by the placing itself; what stays half-way is made whole at the next start.
        if (result != Extracted::Done)
            WriteVersion(context.localBuild, context.localVer);
        if (result == Extracted::PackageFault)
            ShowMessageByCode(kInstallFailedMessage);
        else
            ShowFailedInstallation(DiskReason(error));
        return false;
    }

    context.mode = ModeMain;
    MakeProgramsExecutable();
    std::string command = context.launcherFolder + "Wendrel.exe";
    if (!context.launchToken.empty())
        command += " " + context.launchToken;
    if (!RunProgram(command)) {
        WriteLog("restart of %sWendrel.exe after the update failed\n", context.launcherFolder.c_str());
        ShowMessageByCode(27);
        return false;
    }
    CloseMainWindow();
    return true;
}
