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
#include "ZipReader.h"

#include <filesystem>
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

} // namespace

bool DownloadFile(const std::string& url, const std::string& partialPath, const std::string& agent, int32_t* shown)
{
    LauncherContext& context = *GetLauncherContext();
    plat::FileLayer& files = plat::Files();
    plat::FileHandle file = files.Open(partialPath.c_str(), plat::FileOpen::OpenAppend);
    if (!file) {
        WriteLog("download %s: cannot open %s: %s\n", plat::AddressForLog(url).c_str(), partialPath.c_str(),
                 plat::ErrorMessage(plat::LastError()).c_str());
        return DownloadFailed(14, shown);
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
            WriteLog("download %s: cannot start %s again: %s\n", plat::AddressForLog(url).c_str(),
                     partialPath.c_str(), plat::ErrorMessage(plat::LastError()).c_str());
            return DownloadFailed(14, shown);
        }
    }
    int64_t length = request.ContentLength();
    context.downloadTotal = float(onDisk + length);
    context.downloadDone = float(onDisk);

    char block[kBlockSize];
    int64_t received = 0;
    bool broken = false;
    while (true) {
        int32_t got = request.Read(block, kBlockSize);
        if (got < 0) {
            broken = true;
            break;
        }
        if (got == 0)
            break;
        if (files.Write(file, block, got) != got) {
            broken = true;
            break;
        }
        received += got;
        context.downloadDone = float(onDisk + received);
    }
    files.Close(file);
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
            // One failure, one message 14: the download may have shown it already.
            if (shown != 14)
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
    if (!plat::WriteProfileString("./tlversion.vsn", "VERSION", "build", std::to_string(build).c_str())
        || !plat::WriteProfileString("./tlversion.vsn", "VERSION", "ver", version.c_str()))
        WriteLog("write tlversion.vsn failed: %s\n", plat::ErrorMessage(plat::LastError()).c_str());
}

// Failures that lie in the package's own bytes, not in the game folder.
bool PackageAtFault(uint32_t code)
{
    return code == ZR_CORRUPT || code == ZR_READ || code == ZR_PASSWORD || code == ZR_FLATE;
}

enum class Extracted { Done, PackageFault, FolderFault };

// Every item but the check file into the staging folder, in archive order.
Extracted ExtractItems(ZipHandle* zip, int32_t count, const std::string& into)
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
            if (uint32_t code = UnzipItem(zip, j, into + "/" + path)) {
                WriteLog("package %s: item %d \"%s\" not extracted (0x%x)\n", context.packageName.c_str(), j,
                         entry.name, code);
                return PackageAtFault(code) ? Extracted::PackageFault : Extracted::FolderFault;
            }
        }
        context.itemsDone = float(j);
    }
    return Extracted::Done;
}

} // namespace

bool ApplyUpdatePackage()
{
    LauncherContext& context = *GetLauncherContext();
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
    if (UnzipItem(zip, checkItem, kCheckFile) != ZR_OK)
        return BadPackage(zip, true, "ncheck_v.txt cannot be extracted");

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

    std::error_code ignored;
    std::filesystem::remove_all(kStagingFolder, ignored);
    const std::string extracted = std::string(kStagingFolder) + "/new";
    // Made here, so that a package of the check file alone still installs.
    std::filesystem::create_directories(extracted, ignored);
    Extracted result = ExtractItems(zip, count, extracted);
    CloseZip(zip);
    PlaceResult placed;
    if (result == Extracted::Done) {
        placed = PlaceExtractedTree(extracted, ".", std::string(kStagingFolder) + "/kept");
        if (!placed.placed)
            WriteLog("package %s not put in place: %s\n", context.packageName.c_str(), placed.failed.c_str());
    }
    // Files that could not be put back are the only copy of what they were.
    if (placed.restored)
        std::filesystem::remove_all(kStagingFolder, ignored);
    if (!placed.placed) {
        // A package whose bytes are bad is fetched again on the next start.
        if (result == Extracted::PackageFault && !plat::Files().Delete(context.packageName.c_str()))
            WriteLog("delete %s failed\n", context.packageName.c_str());
        WriteVersion(context.localBuild, context.localVer);
        ShowMessageByCode(25);
        return false;
    }

    context.mode = ModeMain;
    WriteVersion(context.buildTo, context.finalVersion);
    // Archives made on Windows carry no exec bit.
    for (const char* program : { "Wendrel.exe", "Talvor.exe" })
        if (plat::FileExists(program))
            plat::MakeExecutable(plat::ResolvePath(program).c_str());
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
