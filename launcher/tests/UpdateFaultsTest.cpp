// The update under faults: the file layer stopping at each change of an
// installation (a kill), a full disk, and a server that sends packages
// whose items would not fit; after each, the next start finds a whole game.

#include "DlgUpdate.h"
#include "LauncherApp.h"
#include "LauncherTestFolder.h"
#include "LauncherUpdate.h"
#include "LoopbackHttpServer.h"
#include "MessageDlg.h"
#include "PlatHttp.h"
#include "PlatProfile.h"
#include "TestZip.h"
#include "UpdatePlacing.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <csignal>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;

// An item written raw: deflated bytes with the size and CRC the archive
// is to claim, whatever the bytes inflate to.
bool WriteClaimingZip(const std::string& path, const std::vector<TestZipItem>& items, const std::string& name,
                      const std::string& inflated, uint64_t claimedSize)
{
    if (!WriteTestZip(path, items))
        return false;
    z_stream stream {};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::string deflated(deflateBound(&stream, uLong(inflated.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(inflated.data()));
    stream.avail_in = uInt(inflated.size());
    stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
    stream.avail_out = uInt(deflated.size());
    deflate(&stream, Z_FINISH);
    deflated.resize(stream.total_out);
    deflateEnd(&stream);
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_ADDINZIP);
    if (!zip)
        return false;
    zip_fileinfo info {};
    info.tmz_date.tm_year = 2020;
    info.external_fa = 0x20;
    zipOpenNewFileInZip2_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1,
                            claimedSize >= 0xFFFFFFFFu);
    zipWriteInFileInZip(zip, deflated.data(), unsigned(deflated.size()));
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(inflated.data()), uInt(inflated.size()));
    zipCloseFileInZipRaw64(zip, claimedSize, crc);
    return zipClose(zip, nullptr) == ZIP_OK;
}

enum class Game { Old, New, Mixed };

// The system's files, and the process killed outright (SIGKILL) at the
// chosen change: nothing after it runs, no destructor, no flush.
class KillingFiles final : public plat::PosixFiles {
public:
    explicit KillingFiles(int64_t killAt) : m_killAt(killAt) {}

    plat::FileHandle Open(const char* path, plat::FileOpen mode) override
    {
        if (mode != plat::FileOpen::Read)
            Change();
        return PosixFiles::Open(path, mode);
    }
    int32_t Write(plat::FileHandle file, const void* data, int32_t count) override
    {
        Change();
        return PosixFiles::Write(file, data, count);
    }
    bool Rename(const char* from, const char* to) override { return Change(), PosixFiles::Rename(from, to); }
    bool Link(const char* from, const char* to) override { return Change(), PosixFiles::Link(from, to); }
    bool Delete(const char* path) override { return Change(), PosixFiles::Delete(path); }
    bool MakeDirectory(const char* path) override { return Change(), PosixFiles::MakeDirectory(path); }
    bool RemoveFolder(const char* path) override { return Change(), PosixFiles::RemoveFolder(path); }

private:
    void Change()
    {
        if (++m_changes == m_killAt)
            kill(getpid(), SIGKILL);
    }

    int64_t m_killAt;
    int64_t m_changes { 0 };
};

// A small tmpfs over a folder, where this user may mount one (root with
// the right to mount); gone again, with the test's own files, at the end.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, const char* size) : m_folder(folder)
    {
        std::string options = std::string("size=") + size;
        m_mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (m_mounted)
            fs::current_path(folder);   // into the disk just put over the folder
    }
    ~SmallDisk()
    {
        if (!m_mounted)
            return;
        fs::current_path(fs::path(m_folder).parent_path());
        umount2(m_folder.c_str(), MNT_DETACH);
        fs::current_path(m_folder);
    }
    bool Mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted { false };
};

// A game folder at build 1041, a package to 1043 and the loopback server;
// the fixture's context stands for the launcher copy that installs.
class UpdateFaults : public LauncherTestFolder {
protected:
    void SetUp() override
    {
        LauncherTestFolder::SetUp();
        WriteSettings();
        for (int32_t id : { 129, 134, 152, 153, 186, 184, 156 })
            WritePng(id, 40, 20);
        m_folder.Write("WendrelConfig.ini", "[testConfig]\r\n");
        m_context = std::make_unique<LauncherContext>();
        for (int n = 0; n < 45; ++n)
            m_context->messages[size_t(n)] = "message " + std::to_string(n);
        m_context->localBuild = 1041;
        m_context->localVer = "1.0.1041";
        m_context->launcherFolder = Folder();
        m_context->packageName = "TLVR1042.tlupd";
        SetLauncherContext(m_context.get());
        m_idle = plat::HttpDefaults().idleTimeoutMs;
        plat::HttpDefaults().idleTimeoutMs = 400;
        std::string xml = "<list><gameVerInfo build_code=\"1043\" version=\"v\"/><update_url>" + m_server.Url("/upd/")
            + "</update_url></list>";
        loopback::HttpReply reply;
        reply.body = xml;
        m_server.Route("/zonelist.xml", reply);
        m_server.Route("/upd/TLVR1042.tlupd",
                       [this](const loopback::HttpRequestRecord& r) { return loopback::ReplyWithRange(r, m_package); });
    }
    void TearDown() override
    {
        plat::InstallFiles(nullptr);
        plat::HttpDefaults().idleTimeoutMs = m_idle;
        SetLauncherContext(nullptr);
        LauncherTestFolder::TearDown();
    }

    void OldGame()
    {
        fs::remove_all(m_folder.Path("data"));
        fs::remove_all(m_folder.Path(kStagingFolder));
        for (const char* name : { "Talvor.exe", "ncheck_v.txt", "ncheck_v.txt.tmp", "tlversion.vsn.tmp", "log1.txt" })
            fs::remove(m_folder.Path(name));
        m_folder.Write("data/a.txt", "old a");
        m_folder.Write("data/Sub/b.bin", "old b");
        m_folder.Write("Wendrel.exe", "old launcher");
        m_folder.Write("tlversion.vsn", "[VERSION]\r\nbuild=1041\r\nver=1.0.1041\r\n");
    }
    static std::vector<TestZipItem> NewPackage()
    {
        std::vector<TestZipItem> items(6);
        items[0].name = "ncheck_v.txt";
        items[0].bytes = "[VERSION]\r\nbfrom=1041\r\nbto=1043\r\nfinal_version=1.0.1043\r\n";
        items[1].name = "Data/A.txt";
        items[1].bytes = "new A";
        items[2].name = "Data/Sub/b.bin";
        items[2].bytes = "new b";
        items[3].name = "Data/New/c.txt";
        items[3].bytes = "c";
        items[4].name = "Wendrel.exe";
        items[4].bytes = "new launcher";
        items[5].name = "Talvor.exe";
        items[5].bytes = "new client";
        return items;
    }
    void WritePackage(const std::vector<TestZipItem>& items)
    {
        ASSERT_TRUE(WriteTestZip(m_folder.Path("TLVR1042.tlupd"), items));
        m_package = m_folder.Read("TLVR1042.tlupd");
    }

    // Old or new through and through, nothing aside; Mixed otherwise.
    Game State() const
    {
        std::string build = plat::ReadProfileString("./tlversion.vsn", "VERSION", "build");
        std::string ver = plat::ReadProfileString("./tlversion.vsn", "VERSION", "ver");
        bool clean = !fs::exists(m_folder.Path(kStagingFolder)) && !fs::exists(m_folder.Path("tlversion.vsn.tmp"))
            && !fs::exists(m_folder.Path("ncheck_v.txt.tmp")) && !fs::exists(m_folder.Path("Data"));
        if (clean && build == "1041" && ver == "1.0.1041" && m_folder.Read("data/a.txt") == "old a"
            && m_folder.Read("data/Sub/b.bin") == "old b" && m_folder.Read("Wendrel.exe") == "old launcher"
            && !fs::exists(m_folder.Path("data/New")) && !fs::exists(m_folder.Path("Talvor.exe")))
            return Game::Old;
        if (clean && build == "1043" && ver == "1.0.1043" && m_folder.Read("data/a.txt") == "new A"
            && m_folder.Read("data/Sub/b.bin") == "new b" && m_folder.Read("data/New/c.txt") == "c"
            && m_folder.Read("Wendrel.exe") == "new launcher" && m_folder.Read("Talvor.exe") == "new client")
            return Game::New;
        return Game::Mixed;
    }
    std::string Describe() const
    {
        std::string text = "version " + plat::ReadProfileString("./tlversion.vsn", "VERSION", "build") + ";";
        for (const char* name : { "data/a.txt", "data/Sub/b.bin", "data/New/c.txt", "Wendrel.exe", "Talvor.exe" })
            text += std::string(" ") + name + "=" + m_folder.Read(name);
        std::error_code ignored;
        for (auto entry = fs::recursive_directory_iterator(m_folder.Path(kStagingFolder), ignored);
             entry != fs::recursive_directory_iterator(); ++entry)
            text += " staged:" + entry->path().lexically_relative(m_folder.Path()).string();
        return text;
    }

    // The launcher started again: by its real name, through the whole
    // start-up; offline, the zone list cannot be had.
    int32_t Start(bool online)
    {
        LauncherSteps steps = DefaultLauncherSteps();
        steps.registerInstallPath = [] {};
        steps.relaunchFromCopy = [this, online](const std::string&) {
            GetLauncherContext()->launchURL = m_server.Url(online ? "/zonelist.xml" : "/offline/zonelist.xml");
            return 0;
        };
        steps.showMainWindow = [] {};
        int32_t code = WendrelMain("Wendrel.exe", steps);
        SetLauncherContext(m_context.get());
        return code;
    }
    std::vector<int32_t> Shown() const
    {
        std::vector<int32_t> ids;
        for (const auto& modal : plat::TheDialogModel().Modals())
            ids.push_back(modal.templateId == kMessageTemplate ? modal.tag : -modal.templateId);
        return ids;
    }
    std::string LastMessageText() const
    {
        auto modals = plat::TheDialogModel().Modals();
        for (auto modal = modals.rbegin(); modal != modals.rend(); ++modal)
            if (modal->templateId == kMessageTemplate)
                return modal->text;
        return "";
    }
    plat::FaultyFiles& InstallFaulty()
    {
        auto faulty = std::make_unique<plat::FaultyFiles>();
        plat::FaultyFiles& layer = *faulty;
        plat::InstallFiles(std::move(faulty));
        return layer;
    }

    loopback::LoopbackHttpServer m_server;
    std::unique_ptr<LauncherContext> m_context;
    std::string m_package;
    uint32_t m_idle { 0 };
};

} // namespace

// A kill at every change an installation makes (the file layer stops
// there), on a disk with second names and on one without: the next start,
// offline, finds the old game or the new one, whole, and says nothing.
TEST_F(UpdateFaults, AStopAtAnyChangeOfTheInstallIsMadeWholeByTheNextStartOffline)
{
    WritePackage(NewPackage());
    for (bool links : { true, false }) {
        SCOPED_TRACE(links ? "second names" : "no second names");
        OldGame();
        plat::FaultyFiles& counting = InstallFaulty();
        counting.faults.noLinks = !links;
        ASSERT_TRUE(ApplyUpdatePackage());
        int64_t changes = counting.Changes();
        plat::InstallFiles(nullptr);
        ASSERT_EQ(State(), Game::New) << Describe();
        ASSERT_GT(changes, 20);

        int finished = 0, putBack = 0;
        for (int64_t stopAt = 1; stopAt <= changes; ++stopAt) {
            SCOPED_TRACE("stopped at change " + std::to_string(stopAt));
            OldGame();
            plat::TheDialogModel().Reset();
            m_context->mode = ModeApply;
            plat::FaultyFiles& faulty = InstallFaulty();
            faulty.faults.noLinks = !links;
            faulty.faults.stopAt = stopAt;
            (void)ApplyUpdatePackage();
            std::string stopped = faulty.Stopped();
            plat::InstallFiles(nullptr);
            bool half = fs::exists(m_folder.Path(std::string(kStagingFolder) + "/journal"));

            plat::TheDialogModel().Reset();
            Start(false);
            Game game = State();
            EXPECT_NE(game, Game::Mixed) << stopped << ": " << Describe();
            // Only the zone list's failure is shown: the repair says nothing.
            EXPECT_EQ(Shown(), (std::vector<int32_t> { 14, 31 })) << stopped;
            if (half)
                ++(game == Game::New ? finished : putBack);
        }
        // Kills inside the placing were finished from the staged files.
        EXPECT_GT(finished, 3);
        EXPECT_EQ(putBack, 0);
    }
    EXPECT_TRUE(m_server.RequestsTo("/upd/TLVR1042.tlupd").empty());
}

// The same with real kills: a child process installs and is killed with
// SIGKILL at a change, every third one; the next start finds a whole game.
TEST_F(UpdateFaults, AProcessKilledDuringTheInstallIsMadeWholeByTheNextStart)
{
    WritePackage(NewPackage());
    OldGame();
    plat::FaultyFiles& counting = InstallFaulty();
    ASSERT_TRUE(ApplyUpdatePackage());
    int64_t changes = counting.Changes();
    plat::InstallFiles(nullptr);
    int killed = 0;
    for (int64_t killAt = 1; killAt <= changes; killAt += 3) {
        SCOPED_TRACE("killed at change " + std::to_string(killAt));
        OldGame();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            plat::InstallFiles(std::make_unique<KillingFiles>(killAt));
            (void)ApplyUpdatePackage();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ++killed;
        plat::TheDialogModel().Reset();
        Start(false);
        EXPECT_NE(State(), Game::Mixed) << Describe();
        EXPECT_EQ(Shown(), (std::vector<int32_t> { 14, 31 }));
    }
    EXPECT_GT(killed, 10);
}

// A kill half-way, and then a staged file lost: the placing cannot be
// finished, so every kept file goes back and the old version stays; the
// next online start fetches the update again and installs it.
TEST_F(UpdateFaults, APlacingThatCannotBeFinishedPutsEveryKeptFileBack)
{
    WritePackage(NewPackage());
    OldGame();
    plat::FaultyFiles& counting = InstallFaulty();
    ASSERT_TRUE(ApplyUpdatePackage());
    int64_t changes = counting.Changes();
    plat::InstallFiles(nullptr);
    // Find a stop after both replaced data files were placed, before the launcher.
    for (int64_t stopAt = 1; stopAt <= changes; ++stopAt) {
        OldGame();
        InstallFaulty().faults.stopAt = stopAt;
        (void)ApplyUpdatePackage();
        plat::InstallFiles(nullptr);
        if (m_folder.Read("data/Sub/b.bin") == "new b" && m_folder.Read("Wendrel.exe") == "old launcher")
            break;
    }
    ASSERT_EQ(m_folder.Read("data/a.txt"), "new A") << Describe();
    ASSERT_TRUE(fs::exists(m_folder.Path(std::string(kStagingFolder) + "/journal")));
    fs::remove(m_folder.Path(std::string(kStagingFolder) + "/new/Wendrel.exe"));

    plat::TheDialogModel().Reset();
    Start(false);
    EXPECT_EQ(State(), Game::Old) << Describe();
    EXPECT_EQ(Shown(), (std::vector<int32_t> { 14, 31 }));
    EXPECT_NE(m_folder.Read("log1.txt").find("was taken back"), std::string::npos);

    plat::TheDialogModel().Reset();
    fs::remove(m_folder.Path("TLVR1042.tlupd"));
    Start(true);
    EXPECT_EQ(State(), Game::New) << Describe();
    EXPECT_EQ(Shown(), std::vector<int32_t> { -kUpdateTemplate });
}

// A journal that is not ours to read: nothing is guessed, the game is not
// started, and the staging folder stays for whoever looks at it.
TEST_F(UpdateFaults, AJournalThatCannotBeReadStopsTheStart)
{
    OldGame();
    m_folder.Write(std::string(kStagingFolder) + "/journal", "Wendrel update journal 1\nold 1041 1.0.1041\n");
    m_folder.Write(std::string(kStagingFolder) + "/kept/0", "old b");
    plat::TheDialogModel().Reset();
    EXPECT_EQ(Start(true), 0);
    EXPECT_EQ(Shown(), std::vector<int32_t> { 25 });
    EXPECT_EQ(LastMessageText(), "message 25 (unfinished update: Invalid argument)");
    EXPECT_NE(m_folder.Read("log1.txt").find("neither finished nor taken back: .wendrel-staging/journal (Invalid argument)"),
              std::string::npos);
    EXPECT_EQ(m_folder.Read(std::string(kStagingFolder) + "/kept/0"), "old b");
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_TRUE(m_starts->Recorded().empty());
}

// A full disk during the download: message 25 with the disk's reason,
// once, and in the log; the part written stays and is resumed.
TEST_F(UpdateFaults, AFullDiskDuringTheDownloadIsSaidAndThePartResumed)
{
    OldGame();
    std::vector<TestZipItem> items = NewPackage();
    items.emplace_back();
    items.back().name = "Data/big.bin";
    items.back().bytes = std::string(300000, 'b');
    items.back().method = 0;
    WritePackage(items);
    fs::remove(m_folder.Path("TLVR1042.tlupd"));
    plat::FaultyFiles& faulty = InstallFaulty();
    faulty.faults.writeBudget = 100000;
    faulty.faults.unbudgeted = "log1.txt";   // the log is read afterwards
    faulty.faults.errorCode = ENOSPC;
    Start(true);
    EXPECT_EQ(Shown(), (std::vector<int32_t> { -kUpdateTemplate, 25 }));
    EXPECT_EQ(LastMessageText(), "message 25 (disk: No space left on device)");
    plat::InstallFiles(nullptr);
    EXPECT_EQ(m_folder.Read("TLVR1042.tlupd.dlhalf!"), m_package.substr(0, m_folder.Read("TLVR1042.tlupd.dlhalf!").size()));
    size_t part = m_folder.Read("TLVR1042.tlupd.dlhalf!").size();
    EXPECT_GT(part, 50000u);
    EXPECT_LE(part, 100000u);
    std::string log = m_folder.Read("log1.txt");
    EXPECT_NE(log.find("writing failed after " + std::to_string(part) + " bytes: No space left on device\n"),
              std::string::npos) << log;
    EXPECT_EQ(log.find("broke: \n"), std::string::npos);
    EXPECT_EQ(State(), Game::Old);

    plat::TheDialogModel().Reset();
    Start(true);
    EXPECT_EQ(Shown(), std::vector<int32_t> { -kUpdateTemplate });
    EXPECT_EQ(m_server.RequestsTo("/upd/TLVR1042.tlupd").back().Header("Range"), "bytes=" + std::to_string(part) + "-");
    EXPECT_EQ(m_folder.Read("TLVR1042.tlupd"), m_package);
    EXPECT_EQ(State(), Game::New) << Describe();
}

// A full disk while the items are extracted: the same message; the old
// game untouched, nothing staged left, the sound package kept.
TEST_F(UpdateFaults, AFullDiskDuringTheExtractionLeavesTheOldGame)
{
    OldGame();
    std::vector<TestZipItem> items = NewPackage();
    items.emplace_back();
    items.back().name = "Data/big.bin";
    items.back().bytes = std::string(200000, 'b');
    WritePackage(items);
    plat::FaultyFiles& faulty = InstallFaulty();
    faulty.faults.writeBudget = 150000;
    faulty.faults.unbudgeted = "log1.txt";
    faulty.faults.errorCode = ENOSPC;
    EXPECT_FALSE(ApplyUpdatePackage());
    plat::InstallFiles(nullptr);
    EXPECT_EQ(Shown(), std::vector<int32_t> { 25 });
    EXPECT_EQ(LastMessageText(), "message 25 (disk: No space left on device)");
    EXPECT_EQ(State(), Game::Old) << Describe();
    EXPECT_EQ(m_folder.Read("TLVR1042.tlupd"), m_package);
    EXPECT_NE(m_folder.Read("log1.txt").find("not extracted (0x400): No space left on device"), std::string::npos);
}

// Packages from a server that would fill the disk: refused before any item
// is written, by the sizes the archive gives, or stopped at the size an item
// claims when it inflates beyond it.
TEST_F(UpdateFaults, PackagesThatWouldNotFitAreRefusedBeforeAnythingIsWritten)
{
    const std::string zeros(8 << 20, '\0');
    struct Case {
        const char* name;
        uint64_t claimed;          // the size the big item claims
        int64_t freeSpace;         // -1: the disk's own
        const char* ceilingMB;     // the setting; empty: none
        const char* reason;        // message 25's text
        bool packageKept;
    };
    const Case cases[] = {
        { "1 GB of zeros over the ceiling", 1ull << 30, -1, "", "message 25 (package: 1025 MB, 512 MB allowed)",
          true },
        { "ceiling raised, disk too small", 1ull << 30, 100 << 20, "2048",
          "message 25 (disk: 1026 MB needed, 100 MB free)", true },
        { "claims less than it inflates to", 4096, -1, "", "message 25", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OldGame();
        WriteSettings();
        if (*c.ceilingMB) {
            ASSERT_TRUE(plat::WriteProfileString("./tllocalstr.ini", "local_setting", kUpdateCeilingKey, c.ceilingMB));
        }
        fs::remove(m_folder.Path("TLVR1042.tlupd"));
        std::vector<TestZipItem> items = NewPackage();
        ASSERT_TRUE(WriteClaimingZip(m_folder.Path("served.zip"), items, "Data/zeros.bin", zeros, c.claimed));
        m_package = m_folder.Read("served.zip");
        fs::remove(m_folder.Path("served.zip"));
        ASSERT_LT(m_package.size(), 100000u);
        plat::FaultyFiles& faulty = InstallFaulty();
        faulty.faults.freeSpace = c.freeSpace;
        plat::TheDialogModel().Reset();
        Start(true);
        plat::InstallFiles(nullptr);
        EXPECT_EQ(Shown(), (std::vector<int32_t> { -kUpdateTemplate, 25 }));
        std::string text = LastMessageText();
        EXPECT_EQ(text, c.reason);
        if (c.freeSpace >= 0) {
            EXPECT_NE(m_folder.Read("log1.txt").find("the game folder's disk has 104857600 free: No space left on device"),
                      std::string::npos) << m_folder.Read("log1.txt");
        }
        EXPECT_EQ(State(), Game::Old) << Describe();
        EXPECT_FALSE(fs::exists(m_folder.Path("data/zeros.bin")));
        EXPECT_EQ(fs::exists(m_folder.Path("TLVR1042.tlupd")), c.packageKept);
        EXPECT_TRUE(m_starts->Recorded().empty());
    }
    std::string log = m_folder.Read("log1.txt");
    EXPECT_NE(log.find("item 6 \"Data/zeros.bin\" not extracted (0x5000000)"), std::string::npos) << log;

}

// The same on a real full disk, where one can be had: the download stops
// with the system's own "no space", and a package whose items would not
// fit in what is left is refused before any is written.
TEST_F(UpdateFaults, ARealSmallDiskIsSaidAsSuch)
{
    SmallDisk disk(m_folder.Path(), "4m");
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    WriteSettings();
    for (int32_t id : { 150, 151, 129, 134, 152, 153, 186, 184, 156 })
        WritePng(id, 8, 8);
    m_folder.Write("WendrelConfig.ini", "[testConfig]\r\n");
    std::vector<TestZipItem> items = NewPackage();
    std::mt19937 noise(7);
    std::string random(5 << 20, '\0');
    for (char& c : random)
        c = char(noise());
    items.emplace_back();
    items.back().name = "Data/noise.bin";
    items.back().bytes = random;
    items.back().method = 0;
    // Built beside the small disk, which it would not fit.
    const std::string aside = (fs::temp_directory_path() / ("talvor-UpdateFaults-" + std::to_string(getpid()))).string();
    ASSERT_TRUE(WriteTestZip(aside, items));
    m_package = ReadWholeFile(aside);
    m_folder.Write("tlversion.vsn", "[VERSION]\r\nbuild=1041\r\nver=1.0.1041\r\n");

    Start(true);
    EXPECT_EQ(Shown(), (std::vector<int32_t> { -kUpdateTemplate, 25 }));
    EXPECT_EQ(LastMessageText(), "message 25 (disk: No space left on device)");
    EXPECT_GT(m_folder.Read("TLVR1042.tlupd.dlhalf!").size(), 100000u);
    EXPECT_EQ(m_package.compare(0, m_folder.Read("TLVR1042.tlupd.dlhalf!").size(), m_folder.Read("TLVR1042.tlupd.dlhalf!")), 0);

    // A small package whose items would take six megabytes.
    fs::remove(m_folder.Path("TLVR1042.tlupd.dlhalf!"));
    fs::remove(aside);
    ASSERT_TRUE(WriteClaimingZip(aside, NewPackage(), "Data/zeros.bin", std::string(6 << 20, '\0'), 6 << 20));
    m_package = ReadWholeFile(aside);
    fs::remove(aside);
    plat::TheDialogModel().Reset();
    Start(true);
    EXPECT_EQ(Shown(), (std::vector<int32_t> { -kUpdateTemplate, 25 }));
    std::string text = LastMessageText();
    EXPECT_EQ(text.rfind("message 25 (disk: 8 MB needed, ", 0), 0u) << text;
    EXPECT_FALSE(fs::exists(m_folder.Path(kStagingFolder)));
    EXPECT_FALSE(fs::exists(m_folder.Path("data/zeros.bin")));
    EXPECT_EQ(plat::ReadProfileString("./tlversion.vsn", "VERSION", "build"), "1041");
}

TEST(UpdateJournal, ReadsWhatItWritesAndNothingElse)
{
    PlacingJournal journal { 1041, "1.0.1041", 1043, "v 1%\t\n",
                             { { PlacingStep::Folder, "data/New", "Data/New" },
                               { PlacingStep::Replace, "data/a b.txt", "Data/a b.txt" },
                               { PlacingStep::Add, "data/New/c\n.txt", "Data/New/c\n.txt" } } };
    std::string text = FormatJournal(journal);
    PlacingJournal read;
    ASSERT_TRUE(ParseJournal(text, read)) << text;
    EXPECT_EQ(read, journal);
    const std::string head = "Wendrel update journal 1\nold 1041 a\nnew 1043 b\n";
    const char* refused[] = {
        "",
        "Wendrel update journal 1\nold 1041 a\nnew 1043 b\n",                  // no end
        "Wendrel update journal 2\nold 1041 a\nnew 1043 b\nend\n",
        "Wendrel update journal 1\nold x a\nnew 1043 b\nend\n",
        "Wendrel update journal 1\nold 99999999999 a\nnew 1043 b\nend\n",
        "Wendrel update journal 1\nold 1041 a\nnew 1043 b\nend\nadd a\ta\n",  // past the end
        "Wendrel update journal 1\nold 1041 a\nnew 1043 b\nend",
    };
    for (const char* bad : refused) {
        EXPECT_FALSE(ParseJournal(bad, read)) << bad;
    }
    const char* badSteps[] = { "add ../x\tx", "add /etc/x\tx", "add a\t../a", "add a", "move a\ta", "add a/./b\ta",
                               "add %2\ta", "add %zz\ta", "replace \ta" };
    for (const char* step : badSteps) {
        EXPECT_FALSE(ParseJournal(head + step + "\nend\n", read)) << step;
    }
    EXPECT_TRUE(ParseJournal(head + "add a/b\tA/B\nend\n", read));
    EXPECT_EQ(read.oldVersion, "a");
}
