/*
 * Tests the launcher's update path, from the choice of the next package through download and
 * install to the restart, against a loopback HTTP server and a temporary game folder. The
 * LauncherUpdate tests call the steps singly on a context filled by hand; the UpdateWindowRun
 * tests send the same work through WendrelMain and the update window. The steps hand over through
 * the shared LauncherContext and through files: the part ending in .dlhalf!, the package and
 * tlversion.vsn. Results are read back from these, the log, the recorded program starts and the
 * tags of the message windows.
 */
#include "DlgUpdate.h"
#include "LauncherApp.h"
#include "LauncherTestFolder.h"
#include "LauncherUpdate.h"
#include "LoopbackHttpServer.h"
#include "MessageDlg.h"
#include "PlatHttp.h"
#include "PlatProfile.h"
#include "TestZip.h"
#include "ZoneList.h"

#include <chrono>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <filesystem>
#include <thread>

namespace {

// Repeatable contents whose pattern moves on by one every 256 bytes: byte 0 is 0, byte 256 is 3328
// + 1, which a char keeps as 1. A piece written at a wrong offset thus shows even if it is off by
// 256; the pattern repeats after 65536 bytes.
std::string Bytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 13 + i / 256);
    return bytes;
}

// A game folder with settings, a context of build 1041 and a loopback server.
class LauncherUpdate : public LauncherTestFolder {
protected:
    void SetUp() override
    {
        LauncherTestFolder::SetUp();
        WriteSettings();
        m_context = std::make_unique<LauncherContext>();
        for (int n = 0; n < 45; ++n)
            m_context->messages[size_t(n)] = "message " + std::to_string(n);
        m_context->localBuild = 1041;
        m_context->localVer = "1.0.1041";
        m_context->launcherFolder = Folder();
        SetLauncherContext(m_context.get());
        // HttpDefaults is shared across tests, so the old timeout is kept for TearDown. With 400
        // ms a stalled reply fails quickly instead of holding up the test.
        m_idle = plat::HttpDefaults().idleTimeoutMs;
        plat::HttpDefaults().idleTimeoutMs = 400;
    }
    void TearDown() override
    {
        plat::HttpDefaults().idleTimeoutMs = m_idle;
        // The launcher is given a bare pointer to a context the fixture owns, so it is cleared
        // before m_context is destroyed.
        SetLauncherContext(nullptr);
        LauncherTestFolder::TearDown();
    }
    // Tags of the message windows opened since the last Reset, in order; other windows are left
    // out. Tests compare the whole list, so a missing, extra or repeated message shows.
    std::vector<int32_t> MessageTags() const
    {
        std::vector<int32_t> tags;
        for (const auto& modal : plat::TheDialogModel().Modals())
            if (modal.templateId == kMessageTemplate)
                tags.push_back(modal.tag);
        return tags;
    }
    // A package leading from bfrom to bto with the check file at `checkAt` (-1: none).
    std::vector<TestZipItem> Package(int32_t bfrom, int32_t bto, int checkAt = 0)
    {
        std::vector<TestZipItem> items(3);
        items[0].name = "Data/A.txt";
        items[0].bytes = "new A";
        items[1].name = "Data/Sub/b.bin";
        items[1].bytes = Bytes(70000);
        items[2].name = "Wendrel.exe";
        items[2].bytes = "#!/bin/sh\n";
        // checkAt may be 0 to 3, where 3 puts the check file behind the three items. Items from
        // that position on move up by one, so with the default 0 the returned [2] is
        // Data/Sub/b.bin, not Wendrel.exe.
        if (checkAt >= 0) {
            TestZipItem check;
            check.name = "ncheck_v.txt";
            check.bytes = "[VERSION]\r\nbfrom=" + std::to_string(bfrom) + "\r\nbto=" + std::to_string(bto)
                + "\r\nfinal_version=1.0." + std::to_string(bto) + "\r\n";
            items.insert(items.begin() + checkAt, check);
        }
        return items;
    }

    loopback::LoopbackHttpServer m_server;
    std::unique_ptr<LauncherContext> m_context;
    uint32_t m_idle { 0 };
};

} // namespace

// The package is named after the local build plus one, even if the server is further ahead: 1041
// against 1043 asks for 1042. A server build not above the local one, 0 included, selects ModeMain
// and leaves the address alone. CheckForUpdate returns true either way; the decision is in the
// mode. As updateURL is both input and output, each round sets it again.
TEST_F(LauncherUpdate, CheckForUpdateNamesTheNextPackage)
{
    struct Case {
        int32_t local, server;
        LauncherMode mode;
        const char* url;
    };
    const Case cases[] = {
        { 1041, 1043, ModeDownload, "http://h/upd/TLVR1042.tlupd" },
        { 1041, 1041, ModeMain, "http://h/upd/" },
        { 1041, 0, ModeMain, "http://h/upd/" },
        { -5, -4, ModeDownload, "http://h/upd/TLVR-4.tlupd" },
    };
    for (const Case& c : cases) {
        m_context->localBuild = c.local;
        m_context->serverBuild = c.server;
        m_context->updateURL = "http://h/upd/";
        EXPECT_TRUE(CheckForUpdate());
        EXPECT_EQ(m_context->mode, c.mode);
        EXPECT_EQ(m_context->updateURL, c.url);
    }
}

// With 600000 of 900000 bytes on disk, the one request asks for the range from 600000 on, the
// offset of the first missing byte. Both progress values count the whole file, not just the 300000
// bytes still to come.
TEST_F(LauncherUpdate, ResumesFromTheBytesOnDiskAndCompletes)
{
    std::string package = Bytes(900000);
    m_server.Route("/upd/P.tlupd", [&](const loopback::HttpRequestRecord& r) { return loopback::ReplyWithRange(r, package); });
    m_folder.Write("P.tlupd.dlhalf!", package.substr(0, 600000));

    ASSERT_TRUE(DownloadToFile(m_server.Url("/upd/P.tlupd"), "P.tlupd", false));
    EXPECT_EQ(m_folder.Read("P.tlupd"), package);
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("P.tlupd.dlhalf!")));
    EXPECT_EQ(m_context->downloadTotal, 900000.0f);
    EXPECT_EQ(m_context->downloadDone, 900000.0f);
    auto requests = m_server.RequestsTo("/upd/P.tlupd");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=600000-");
    EXPECT_EQ(requests[0].Header("Accept"), "*/*");
    EXPECT_EQ(requests[0].Header("User-Agent"), " Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)");
    EXPECT_TRUE(MessageTags().empty());
    std::string log = m_folder.Read("log1.txt");
    EXPECT_NE(log.find("m_strTmpFileName = P.tlupd.dlhalf!\n"), std::string::npos);
    EXPECT_NE(log.find("strAgentCaption = Update Download P.tlupd\n"), std::string::npos);
}

TEST_F(LauncherUpdate, ADroppedTransferKeepsThePartForTheNextRun)
{
    std::string package = Bytes(300000);
    bool drop = true;
    // The route reads drop through the reference on each request, so clearing it below changes the
    // answers without a new route. While it is set, the server hangs up after 100000 bytes; these
    // stay in the part, and the next call goes on from there.
    m_server.Route("/upd/P.tlupd", [&](const loopback::HttpRequestRecord& r) {
        loopback::HttpReply reply = loopback::ReplyWithRange(r, package);
        if (drop)
            reply.closeAfter = 100000;
        return reply;
    });
    EXPECT_FALSE(DownloadToFile(m_server.Url("/upd/P.tlupd"), "P.tlupd", false));
    EXPECT_EQ(MessageTags(), std::vector<int32_t> { 32 });
    EXPECT_EQ(m_folder.Read("P.tlupd.dlhalf!"), package.substr(0, 100000));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("P.tlupd")));

    drop = false;
    ASSERT_TRUE(DownloadToFile(m_server.Url("/upd/P.tlupd"), "P.tlupd", false));
    EXPECT_EQ(m_folder.Read("P.tlupd"), package);
    EXPECT_EQ(m_server.RequestsTo("/upd/P.tlupd").back().Header("Range"), "bytes=100000-");
}

// Each case starts with a part of 1000 bytes. A full answer without a range replaces it from
// offset 0; an answer that cannot continue it leaves it untouched and shows message 14. The stall
// sends 100 fitting bytes and then pauses for 5000 ms, beyond the 400 ms timeout, so the part ends
// with 1100 bytes and message 32.
TEST_F(LauncherUpdate, AnswersThatDoNotContinueThePartAreNeverAppended)
{
    std::string package = Bytes(50000);
    struct Case {
        const char* name;
        std::function<loopback::HttpReply(const loopback::HttpRequestRecord&)> reply;
        bool result;
        std::vector<int32_t> messages;
        std::string partialAfter;   // "<missing>" when renamed away
    };
    // Status 206 alone is not enough: the request wants byte 1000, this answer starts at byte 10,
    // and appending it would put byte 10 at offset 1000.
    auto wrongStart = [&](const loopback::HttpRequestRecord&) {
        loopback::HttpReply reply;
        reply.status = 206;
        reply.body = package.substr(10);
        reply.headers.emplace_back("Content-Range", "bytes 10-49999/50000");
        return reply;
    };
    auto stall = [&](const loopback::HttpRequestRecord& r) {
        loopback::HttpReply reply = loopback::ReplyWithRange(r, package);
        reply.stallAfter = 100;
        reply.stallMs = 5000;
        return reply;
    };
    auto errorPage = [](const loopback::HttpRequestRecord&) {
        loopback::HttpReply reply;
        reply.status = 500;
        reply.reason = "Internal Server Error";
        reply.body = "<html>oops</html>";
        return reply;
    };
    const Case cases[] = {
        { "range ignored restarts at 0", [&](const auto&) { loopback::HttpReply r; r.body = package; return r; }, true, {}, "<missing>" },
        { "wrong range start", wrongStart, false, { 14 }, package.substr(0, 1000) },
        { "not found", [](const auto&) { return loopback::NotFound(); }, false, { 14 }, package.substr(0, 1000) },
        { "server error page", errorPage, false, { 14 }, package.substr(0, 1000) },
        { "stall", stall, false, { 32 }, package.substr(0, 1100) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog model collects windows until it is reset, so without this a case would also
        // see the messages of the cases before it.
        plat::TheDialogModel().Reset();
        std::filesystem::remove(m_folder.Path("P.tlupd"));
        m_folder.Write("P.tlupd.dlhalf!", package.substr(0, 1000));
        m_server.Route("/p", c.reply);
        EXPECT_EQ(DownloadToFile(m_server.Url("/p"), "P.tlupd", false), c.result);
        EXPECT_EQ(MessageTags(), c.messages);
        EXPECT_EQ(m_folder.Read("P.tlupd.dlhalf!"), c.partialAfter);
        if (c.result) {
            EXPECT_EQ(m_folder.Read("P.tlupd"), package);
        }
    }
}

// An address without a scheme and one with ftp both return false, and the server sees no request.
// The two calls together raise one message box, of the plain kind that MessageTags does not cover.
TEST_F(LauncherUpdate, AddressesThatAreNoWebAddressesAreRefused)
{
    EXPECT_FALSE(DownloadToFile("zonelist.xml", "z.xml", false));
    EXPECT_FALSE(DownloadToFile("ftp://127.0.0.1/z.xml", "z.xml", true));
    EXPECT_EQ(plat::TheDialogModel().MessageBoxes().size(), 1u);
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(LauncherUpdate, InstallsAPackageAndStartsTheLauncherAgain)
{
    // The disk has data/a.txt, the package Data/A.txt. Names match regardless of case, so the new
    // contents go into the existing file and no second folder Data appears; Sub is not there yet
    // and takes the package's spelling.
    std::filesystem::create_directories(m_folder.Path("data"));
    m_folder.Write("data/a.txt", "old a");
    m_context->launchToken = "tok123";
    m_context->packageName = "TLVR1042.tlupd";
    // The check file goes last here, behind the items it speaks for, so the install cannot count
    // on finding it first.
    ASSERT_TRUE(WriteTestZip(m_folder.Path("TLVR1042.tlupd"), Package(1041, 1043, 3)));

    EXPECT_TRUE(ApplyUpdatePackage());
    EXPECT_TRUE(MessageTags().empty());
    EXPECT_EQ(m_folder.Read("data/a.txt"), "new A");
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("Data")));
    EXPECT_EQ(m_folder.Read("data/Sub/b.bin"), Bytes(70000));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path(kStagingFolder)));
    EXPECT_EQ(plat::ReadProfileString("./tlversion.vsn", "VERSION", "build"), "1043");
    EXPECT_EQ(plat::ReadProfileString("./tlversion.vsn", "VERSION", "ver"), "1.0.1043");
    EXPECT_EQ(m_context->mode, ModeMain);
    EXPECT_EQ(m_context->itemsTotal, 4.0f);
    EXPECT_EQ(m_context->itemsDone, 3.0f);
    EXPECT_NE(std::filesystem::status(m_folder.Path("Wendrel.exe")).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
    auto starts = m_starts->Recorded();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].commandLine, Folder() + "Wendrel.exe tok123");
    EXPECT_TRUE(std::filesystem::exists(m_folder.Path("TLVR1042.tlupd")));
}

TEST_F(LauncherUpdate, APackageOfTheCheckFileAloneMovesTheVersionOn)
{
    m_context->packageName = "TLVR1042.tlupd";
    // The check file comes first, so cutting the list to one item leaves just that. With nothing
    // to place, the version must still move to 1043; if it stayed at 1041, the next start would
    // ask for the same package again.
    std::vector<TestZipItem> items = Package(1041, 1043);
    items.resize(1);
    ASSERT_TRUE(WriteTestZip(m_folder.Path("TLVR1042.tlupd"), items));

    EXPECT_TRUE(ApplyUpdatePackage());
    EXPECT_TRUE(MessageTags().empty());
    EXPECT_EQ(plat::ReadProfileString("./tlversion.vsn", "VERSION", "build"), "1043");
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path(kStagingFolder)));
    EXPECT_EQ(m_starts->Recorded().size(), 1u);
}

// The command line holds the path without quotes, so in a folder with blanks it does not show
// where the program ends and the token begins. The program is therefore recorded on its own as
// well, and both are compared.
TEST_F(LauncherUpdate, TheRestartAfterAnInstallStartsFromAnyGameFolder)
{
    m_context->launchToken = "tok123";
    m_context->packageName = "TLVR1042.tlupd";
    for (const char* name : { "plain", "with blank", "two  blanks", "with \"quote" }) {
        SCOPED_TRACE(name);
        std::string folder = m_folder.Path(std::string("games/") + name);
        std::filesystem::create_directories(folder);
        // packageName carries no folder, so the current folder has to be this round's game folder
        // and agree with launcherFolder.
        std::filesystem::current_path(folder);
        m_context->launcherFolder = folder + "/";
        ASSERT_TRUE(WriteTestZip(folder + "/TLVR1042.tlupd", Package(1041, 1043)));
        size_t before = m_starts->Recorded().size();
        EXPECT_TRUE(ApplyUpdatePackage());
        auto starts = m_starts->Recorded();
        ASSERT_EQ(starts.size(), before + 1);
        EXPECT_EQ(starts.back().program, folder + "/Wendrel.exe");
        EXPECT_EQ(starts.back().commandLine, folder + "/Wendrel.exe tok123");
        std::filesystem::current_path(m_folder.Path());
    }
    EXPECT_TRUE(MessageTags().empty());
}

// The message tells the kind of failure: 15 for a package without a readable check file, which
// also sets error to 15; 14 for a build outside bfrom to bto (1041 is below 1042, and above 1040);
// 25 for an item that cannot be unpacked or placed. Packages with unreadable contents are deleted;
// those that merely do not suit this build or folder are kept.
TEST_F(LauncherUpdate, BadPackagesFailWithTheirMessages)
{
    struct Case {
        const char* name;
        std::vector<TestZipItem> items;
        const char* damage;          // marker of a stored item to damage
        bool notZip;
        std::vector<int32_t> messages;
        int32_t error;
        const char* build;           // in the version file afterwards
        bool packageKept;            // false: deleted, so the next start fetches it again
        const char* fixture = nullptr;   // a package made by another archiver
    };
    auto damaged = Package(1041, 1043);
    // Method 0 stores the item uncompressed, so the marker stands in the archive byte for byte,
    // where DamageItem can find it. With the check file at 0, this is Data/Sub/b.bin.
    damaged[2].bytes = "DAMAGED-ITEM-MARKER";
    damaged[2].method = 0;
    auto escaping = Package(1041, 1043);
    // link will be a symbolic link to the folder outside, so following it would create
    // outside/evil.txt.
    escaping[1].name = "link/evil.txt";
    const Case cases[] = {
        // Message 15's OK deletes the package, which the archive no longer holds.
        { "no check file", Package(0, 0, -1), nullptr, false, { 15 }, 15, "1041", false },
        { "not a zip", {}, nullptr, true, { 15 }, 15, "1041", false },
        { "build below bfrom", Package(1042, 1043), nullptr, false, { 14 }, 0, "1041", true },
        { "build above bto", Package(1030, 1040), nullptr, false, { 14 }, 0, "1041", true },
        { "damaged item", damaged, "DAMAGED-ITEM-MARKER", false, { 25 }, 0, "1041", false },
        { "item through a link", escaping, nullptr, false, { 25 }, 0, "1041", true },
        { "bzip2 item by Info-ZIP", {}, nullptr, false, { 25 }, 0, "1041", false, "infozip-bzip2.zip" },
        { "LZMA item by Python", {}, nullptr, false, { 25 }, 0, "1041", false, "python-lzma.zip" },
    };
    std::filesystem::create_directories(m_folder.Path("outside"));
    std::filesystem::create_symlink(m_folder.Path("outside"), m_folder.Path("link"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::TheDialogModel().Reset();
        m_context->error = 0;
        m_context->packageName = "TLVR1042.tlupd";
        m_folder.Write("tlversion.vsn", "[VERSION]\r\nbuild=1041\r\nver=1.0.1041\r\n");
        std::filesystem::remove_all(m_folder.Path("Data"));
        if (c.notZip)
            m_folder.Write("TLVR1042.tlupd", "no archive");
        else if (c.fixture)
            std::filesystem::copy_file(std::string(TEST_FIXTURES_DIR) + "/zip/" + c.fixture,
                                       m_folder.Path("TLVR1042.tlupd"), std::filesystem::copy_options::overwrite_existing);
        else
            ASSERT_TRUE(WriteTestZip(m_folder.Path("TLVR1042.tlupd"), c.items));
        if (c.damage)
            DamageItem(m_folder.Path("TLVR1042.tlupd"), c.damage);

        EXPECT_FALSE(ApplyUpdatePackage());
        EXPECT_EQ(MessageTags(), c.messages);
        EXPECT_EQ(m_context->error, c.error);
        EXPECT_EQ(plat::ReadProfileString("./tlversion.vsn", "VERSION", "build"), c.build);
        // Nothing of a failed package reaches the game folder.
        EXPECT_FALSE(std::filesystem::exists(m_folder.Path("Data")));
        EXPECT_FALSE(std::filesystem::exists(m_folder.Path("outside/evil.txt")));
        EXPECT_FALSE(std::filesystem::exists(m_folder.Path(kStagingFolder)));
        EXPECT_EQ(std::filesystem::exists(m_folder.Path("TLVR1042.tlupd")), c.packageKept);
        EXPECT_TRUE(m_starts->Recorded().empty());
    }
}

// Makes a folder unwritable for as long as it lives; as root (who writes
// anywhere) through the immutable flag, where the file system has one.
class UnwritableFolder {
public:
    // Taking away the write bits stops an ordinary user; root passes over them, so there the
    // immutable flag is tried too. Whether this worked is found out by creating a file, which is
    // removed again if it could be made.
    explicit UnwritableFolder(const std::string& path) : m_path(path)
    {
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec
                                               | std::filesystem::perms::group_read | std::filesystem::perms::group_exec);
        if (geteuid() == 0)
            SetImmutable(true);
        std::string probe = path + "/probe";
        int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        m_works = fd < 0;
        if (fd >= 0) {
            close(fd);
            unlink(probe.c_str());
        }
    }
    ~UnwritableFolder()
    {
        // The flag has to go first, as the permissions of an immutable folder cannot be changed.
        if (m_immutable)
            SetImmutable(false);
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all);
    }
    bool Works() const { return m_works; }

private:
    void SetImmutable(bool on)
    {
        int fd = open(m_path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        // The flags are read first so that only the immutable bit changes. m_immutable becomes
        // true only when switching it on succeeded, which tells the destructor whether there is
        // anything to undo. Where the file system has no such flags it stays false, and the probe
        // decides.
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            m_immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && on;
        }
        if (fd >= 0)
            close(fd);
    }

    std::string m_path;
    bool m_immutable { false };
    bool m_works { false };
};

// A failure halfway has to be taken back: the replaced a.txt gets its old contents, the added New
// goes, and the version stays at 1041. Message 25 is also the one for a damaged item, but here the
// package is kept.
TEST_F(LauncherUpdate, APackageThatCannotAllBePlacedLeavesTheGameAsItWas)
{
    std::filesystem::create_directories(m_folder.Path("data/Sub"));
    m_folder.Write("data/a.txt", "old a");
    m_folder.Write("data/Sub/b.bin", "old b");
    m_folder.Write("Wendrel.exe", "old launcher");
    m_context->packageName = "TLVR1042.tlupd";
    auto items = Package(1041, 1043);
    TestZipItem added;
    added.name = "Data/New/c.txt";
    added.bytes = "c";
    items.push_back(added);
    ASSERT_TRUE(WriteTestZip(m_folder.Path("TLVR1042.tlupd"), items));
    {
        // "A.txt" and "New" are in place before "Sub" refuses its file.
        UnwritableFolder readOnly(m_folder.Path("data/Sub"));
        if (!readOnly.Works())
            GTEST_SKIP() << "no way to make a folder read-only for this user here";
        EXPECT_FALSE(ApplyUpdatePackage());
    }
    EXPECT_EQ(MessageTags(), std::vector<int32_t> { 25 });
    EXPECT_EQ(m_folder.Read("data/a.txt"), "old a");
    EXPECT_EQ(m_folder.Read("data/Sub/b.bin"), "old b");
    EXPECT_EQ(m_folder.Read("Wendrel.exe"), "old launcher");
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("data/New")));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("Data")));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path(kStagingFolder)));
    EXPECT_EQ(plat::ReadProfileString("./tlversion.vsn", "VERSION", "build"), "1041");
    EXPECT_EQ(plat::ReadProfileString("./tlversion.vsn", "VERSION", "ver"), "1.0.1041");
    // The package is sound: it stays for the next try.
    EXPECT_TRUE(std::filesystem::exists(m_folder.Path("TLVR1042.tlupd")));
    EXPECT_TRUE(m_starts->Recorded().empty());
    std::string log = m_folder.Read("log1.txt");
    // The log names the target as spelled on disk, data/Sub, not as the package has it.
    EXPECT_NE(log.find("package TLVR1042.tlupd not put in place: data/Sub/b.bin ("), std::string::npos) << log;
}

// The start comes last: with the files placed and the version at 1043, a failed start returns
// false and shows message 27 but takes nothing back.
TEST_F(LauncherUpdate, ALauncherThatCannotStartAgainIsReported)
{
    m_context->packageName = "TLVR1042.tlupd";
    ASSERT_TRUE(WriteTestZip(m_folder.Path("TLVR1042.tlupd"), Package(1041, 1043)));
    m_starts->result = false;
    EXPECT_FALSE(ApplyUpdatePackage());
    EXPECT_EQ(MessageTags(), std::vector<int32_t> { 27 });
    // The game is up to date all the same.
    EXPECT_EQ(plat::ReadProfileString("./tlversion.vsn", "VERSION", "build"), "1043");
    std::string log = m_folder.Read("log1.txt");
    EXPECT_NE(log.find("start of " + Folder() + "Wendrel.exe failed\n"), std::string::npos) << log;
}

// The list is UTF-8 while the context holds GBK: the zone names have to convert to exactly the two
// constants to be recognized, and the server name E4 B8 80 arrives as D2 BB.
TEST_F(LauncherUpdate, ZoneListFillsBuildAddressAndServerLists)
{
    std::string telecom = "\xE7\x94\xB5\xE4\xBF\xA1\xE5\x8C\xBA";   // UTF-8
    std::string netcom = "\xE7\xBD\x91\xE9\x80\x9A\xE5\x8C\xBA";
    EXPECT_EQ(plat::ConvertText(telecom, plat::CodePage::Utf8, plat::CodePage::Gbk), kTelecomZone);
    EXPECT_EQ(plat::ConvertText(netcom, plat::CodePage::Utf8, plat::CodePage::Gbk), kNetcomZone);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<list>\n"
        "<gameVerInfo build_code=\"1043\" version=\"1.0.1043\"/>\n"
        "<update_url>" + m_server.Url("/upd/") + "</update_url>\n"
        "<bigzone name=\"other\"><server id=\"9\" name=\"x\" server_tag=\"2\" fetch_url=\"h9\"/></bigzone>\n"
        "<bigzone name=\"" + telecom + "\">\n"
        "  <server id=\"1\" name=\"\xE4\xB8\x80\" state=\"1\" server_tag=\"2\" fetch_url=\"h1\"/>\n"
        "  <!-- a comment --> text\n"
        "  <other id=\"2\" state=\"3\" server_tag=\"2\" fetch_url=\"h2\"/>\n"
        "  <server id=\"3\" server_tag=\"2\" fetch_url=\"h3\"/>\n"
        "</bigzone>\n"
        "<bigzone name=\"" + netcom + "\"><server id=\"4\"/></bigzone>\n"
        "</list>\n";
    loopback::HttpReply reply;
    reply.body = xml;
    m_server.Route("/zonelist.xml", reply);
    m_context->launchURL = m_server.Url("/zonelist.xml");
    // The two lists fare differently: the empty entry put into recommendedServers is gone after
    // loading, while entry 77 in netcomServers stays and server 4 is not added to it.
    m_context->recommendedServers.push_back({});
    ServerEntry kept;
    kept.name = "kept";
    kept.id = 77;
    m_context->netcomServers.push_back(kept);

    ASSERT_TRUE(LoadZoneList());
    EXPECT_EQ(m_context->serverBuild, 1043);
    EXPECT_EQ(m_context->serverVersion, "1.0.1043");
    EXPECT_EQ(m_context->updateURL, m_server.Url("/upd/"));
    // Only two zones are read: the unknown one is dropped but its tagged server counts.
    ASSERT_EQ(m_context->recommendedServers.size(), 2u);
    EXPECT_EQ(m_context->recommendedServers[0].id, 9);
    EXPECT_EQ(m_context->recommendedServers[1].id, 1);
    // All three elements of the zone become entries, even the one called other; the comment and
    // the loose text do not. Entry 2 ends up without its fetch_url, entry 3 keeps h3, and neither
    // is recommended despite server_tag 2.
    ASSERT_EQ(m_context->telecomServers.size(), 3u);
    EXPECT_EQ(m_context->telecomServers[0].name, "\xD2\xBB");
    EXPECT_EQ(m_context->telecomServers[0].zoneName, kTelecomZone);
    EXPECT_EQ(m_context->telecomServers[1].id, 2);
    EXPECT_EQ(m_context->telecomServers[1].fetchURL, "");
    EXPECT_EQ(m_context->telecomServers[2].fetchURL, "h3");
    ASSERT_EQ(m_context->netcomServers.size(), 1u);
    EXPECT_EQ(m_context->netcomServers[0].id, 77);

    // A failed load still empties the recommended servers left by the load before.
    m_server.Route("/zonelist.xml", loopback::NotFound());
    EXPECT_FALSE(LoadZoneList());
    EXPECT_TRUE(m_context->recommendedServers.empty());
    loopback::HttpReply broken;
    broken.body = "<list><unclosed></list>";
    m_server.Route("/zonelist.xml", broken);
    EXPECT_FALSE(LoadZoneList());
    EXPECT_NE(m_folder.Read("log1.txt").find("load zonelist.xml file faild !\n"), std::string::npos);
}

TEST_F(LauncherUpdate, ProgressTextAndBarFollowTheMode)
{
    for (int32_t id : { 129, 134, 152, 153, 186 })
        WritePng(id, 40, 20);
    WritePng(184, 300, 12);
    WritePng(156, 298, 10);
    CDlgUpdate window;
    m_context->mode = ModeDownload;
    EXPECT_EQ(window.ProgressText(), "message 280K,message 290K");
    // The text shows whole kilobytes behind messages 28 and 29: 10240 bytes give 10K, and 2560
    // give 2.5, cut to 2K. "message 2810K" is thus "message 28" and "10K". The percentage further
    // down is rounded instead: 2 of 3 items show as 67.
    m_context->downloadTotal = 10240;
    m_context->downloadDone = 2560;
    EXPECT_EQ(window.ProgressText(), "message 2810K,message 292K");
    window.Redraw();
    EXPECT_FLOAT_EQ(window.Fraction(), 0.25f);
    m_context->mode = ModeApply;
    m_context->itemsTotal = 3;
    m_context->itemsDone = 2;
    EXPECT_EQ(window.ProgressText(), "message 3067 %");
    m_context->mode = ModeMain;
    EXPECT_EQ(window.ProgressText(), "");
    // Redraw works out the bar's fraction, before this 2560 / 10240 = 0.25; in ModeMain it leaves
    // the last one standing.
    window.Redraw();
    EXPECT_FLOAT_EQ(window.Fraction(), 0.25f);
}

// The whole update path through the program: the window opens, the worker
// downloads and fails or installs, the window closes.
class UpdateWindowRun : public LauncherUpdate {
protected:
    void SetUp() override
    {
        LauncherUpdate::SetUp();
        SetLauncherContext(nullptr);
        for (int32_t id : { 129, 134, 152, 153, 186, 184, 156 })
            WritePng(id, 40, 20);
        // WriteSettings turned test settings on, so LoadEndpoints would fail without this file.
        // With no keys in it every endpoint is empty, and Run supplies the one address needed.
        m_folder.Write("WendrelConfig.ini", "[testConfig]\r\n");
        std::string xml = "<list><gameVerInfo build_code=\"1043\" version=\"v\"/><update_url>" + m_server.Url("/upd/")
            + "</update_url></list>";
        loopback::HttpReply reply;
        reply.body = xml;
        m_server.Route("/zonelist.xml", reply);
    }
    // Runs the program with three steps replaced. The relaunch step comes after the settings are
    // read and before the zone list is loaded, so it can point launchURL at the loopback server;
    // its 0 lets the run carry on to the update window.
    int32_t Run()
    {
        LauncherSteps steps = DefaultLauncherSteps();
        steps.registerInstallPath = [] {};
        steps.relaunchFromCopy = [this](const std::string&) {
            GetLauncherContext()->launchURL = m_server.Url("/zonelist.xml");
            return 0;
        };
        steps.showMainWindow = [] {};
        return WendrelMain("Wendrel.exe", steps);
    }
    // All windows in one ordered list: a message appears as its tag, any other window as its
    // negative template number, so the two kinds cannot be confused.
    std::vector<int32_t> Templates() const
    {
        std::vector<int32_t> ids;
        for (const auto& modal : plat::TheDialogModel().Modals())
            ids.push_back(modal.templateId == kMessageTemplate ? modal.tag : -modal.templateId);
        return ids;
    }
};

// No route is set for the package, so the server answers 404. One request and a single 14 show
// that neither the download nor the message is repeated before the window closes.
TEST_F(UpdateWindowRun, AMissingPackageShowsFourteenOnceAndCloses)
{
    Run();
    EXPECT_EQ(Templates(), (std::vector<int32_t> { -kUpdateTemplate, 14 }));
    EXPECT_EQ(m_server.RequestsTo("/upd/TLVR1042.tlupd").size(), 1u);
    std::string log = m_folder.Read("log1.txt");
    EXPECT_NE(log.find("download " + m_server.Url("/upd/TLVR1042.tlupd") + " answered 404\n"), std::string::npos) << log;
    EXPECT_NE(log.find("package TLVR1042.tlupd not downloaded from " + m_server.Url("/upd/TLVR1042.tlupd")),
              std::string::npos) << log;
    EXPECT_EQ(plat::TheDialogModel().TextAt(kUpdateTemplate, 572, 603), "message 16: 1041     message 41: 1043");
}

// The broken transfer gives message 32 from the download and then 14 from the failed update;
// DownloadToFile alone shows only the 32. The second run finds the 500 bytes on disk, asks for the
// rest and installs. Without a token, the command line ends right after the program name.
TEST_F(UpdateWindowRun, ABrokenDownloadResumesOnTheNextStartAndInstalls)
{
    ASSERT_TRUE(WriteTestZip(m_folder.Path("pack.zip"), Package(1041, 1043)));
    std::string package = m_folder.Read("pack.zip");
    bool drop = true;
    m_server.Route("/upd/TLVR1042.tlupd", [&](const loopback::HttpRequestRecord& r) {
        loopback::HttpReply reply = loopback::ReplyWithRange(r, package);
        if (drop)
            reply.closeAfter = 500;
        return reply;
    });
    Run();
    EXPECT_EQ(Templates(), (std::vector<int32_t> { -kUpdateTemplate, 32, 14 }));
    EXPECT_EQ(m_folder.Read("TLVR1042.tlupd.dlhalf!").size(), 500u);

    drop = false;
    plat::TheDialogModel().Reset();
    Run();
    EXPECT_EQ(Templates(), (std::vector<int32_t> { -kUpdateTemplate }));
    EXPECT_EQ(m_server.RequestsTo("/upd/TLVR1042.tlupd").back().Header("Range"), "bytes=500-");
    EXPECT_EQ(m_folder.Read("Data/A.txt"), "new A");
    EXPECT_EQ(plat::ReadProfileString("./tlversion.vsn", "VERSION", "build"), "1043");
    auto starts = m_starts->Recorded();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].commandLine, Folder() + "Wendrel.exe");
}

TEST_F(UpdateWindowRun, APackageWithABadCrcIsFetchedAgainOnTheNextStart)
{
    auto items = Package(1041, 1043);
    items[2].bytes = "DAMAGED-ITEM-MARKER";
    items[2].method = 0;
    ASSERT_TRUE(WriteTestZip(m_folder.Path("pack.zip"), items));
    // DamageItem changes the file in place, so the good copy has to be read before it. The route
    // reads served by reference, which lets the later assignment swap the package for the second
    // run.
    std::string good = m_folder.Read("pack.zip");
    DamageItem(m_folder.Path("pack.zip"), "DAMAGED-ITEM-MARKER");
    std::string served = m_folder.Read("pack.zip");
    m_server.Route("/upd/TLVR1042.tlupd",
                   [&](const loopback::HttpRequestRecord& r) { return loopback::ReplyWithRange(r, served); });
    Run();
    EXPECT_EQ(Templates(), (std::vector<int32_t> { -kUpdateTemplate, 25 }));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("TLVR1042.tlupd")));
    EXPECT_EQ(plat::ReadProfileString("./tlversion.vsn", "VERSION", "build"), "1041");
    EXPECT_NE(m_folder.Read("log1.txt").find("item 2 \"Data/Sub/b.bin\" not extracted (0x5000000)"), std::string::npos);

    served = good;
    plat::TheDialogModel().Reset();
    Run();
    EXPECT_EQ(Templates(), (std::vector<int32_t> { -kUpdateTemplate }));
    EXPECT_EQ(m_server.RequestsTo("/upd/TLVR1042.tlupd").size(), 2u);
    EXPECT_EQ(m_folder.Read("Data/Sub/b.bin"), "DAMAGED-ITEM-MARKER");
    EXPECT_EQ(plat::ReadProfileString("./tlversion.vsn", "VERSION", "build"), "1043");
}

TEST_F(UpdateWindowRun, ClosingDuringADownloadEndsAtOnceAndKeepsThePart)
{
    std::string package = Bytes(20000);
    m_server.Route("/upd/TLVR1042.tlupd", [&](const loopback::HttpRequestRecord& r) {
        loopback::HttpReply reply = loopback::ReplyWithRange(r, package);
        reply.stallAfter = 300;
        reply.stallMs = 10000;
        return reply;
    });
    // The timeout is set beyond the stall of 10000 ms, so neither ends the transfer within the 5
    // seconds allowed below; the cancel command has to. TearDown puts the old value back.
    plat::HttpDefaults().idleTimeoutMs = 20000;
    std::string partial = m_folder.Path("TLVR1042.tlupd.dlhalf!");
    plat::TheDialogModel().OnModal(kUpdateTemplate, { [&](plat::Dialog& window) {
        for (int i = 0; i < 500; ++i) {
            std::error_code error;
            // For a missing file file_size returns the largest value there is, which passes >=
            // 300, so the error has to be checked as well. The loop gives the download up to 500
            // times 10 ms to write its part before the window is cancelled.
            if (std::filesystem::file_size(partial, error) >= 300 && !error)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        window.OnCommand(kUpdateCancel, 0);
    } });
    auto started = std::chrono::steady_clock::now();
    Run();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(Templates(), (std::vector<int32_t> { -kUpdateTemplate }));
    EXPECT_EQ(m_folder.Read("TLVR1042.tlupd.dlhalf!"), package.substr(0, 300));
}

TEST_F(LauncherUpdate, TheWebPagesFollowTheWindow)
{
    for (int32_t id : { 129, 134, 152, 153, 186, 184, 156 })
        WritePng(id, 40, 20);
    CDlgUpdate window;
    window.Move({ 100, 200, 1124, 868 });
    window.OnMove();
    // Both pages sit at fixed offsets from the window's corner, in screen coordinates: with the
    // corner at 100, 200 this one lies at 100 + 50 and 200 + 129, the other at 100 + 50 and 200 +
    // 187.
    EXPECT_EQ(window.PicturePage().WindowRect().left, 150);
    EXPECT_EQ(window.PicturePage().WindowRect().top, 329);
    EXPECT_EQ(window.PicturePage().WindowRect().Width(), 943);
    EXPECT_EQ(window.PicturePage().WindowRect().Height(), 51);
    EXPECT_EQ(window.AnnouncePage().WindowRect().left, 150);
    EXPECT_EQ(window.AnnouncePage().WindowRect().top, 387);
    EXPECT_EQ(window.AnnouncePage().WindowRect().Width(), 496);
    EXPECT_EQ(window.AnnouncePage().WindowRect().Height(), 466);
}
