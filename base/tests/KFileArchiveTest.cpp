/*
 * Checks the file reader and writer archives against real files in a temporary folder, mostly once
 * buffered and once direct, since both kinds must give the same bytes and positions. Expected
 * contents are computed or read back with standard streams, so the code under test does not vouch
 * for itself. Changing a file behind an open reader shows what its buffer holds, and a replaceable
 * file layer injects short writes and failing seeks. Cases that end the process run in a child
 * through EXPECT_EXIT, which matches the error text on stderr. The last two arguments of both open
 * functions choose buffering and whether a failed open is fatal or gives null.
 */
#include "KFileArchive.h"
#include "KString.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class KFileArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and pid keep parallel runs out of each other's folders.
        folder = fs::temp_directory_path() / (std::string("KFileArchiveTest_") + info->name() + "_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The fatal path leaves its crash dump in the current folder.
        previous = fs::current_path();
        fs::current_path(folder);
    }
    // A faulty layer left installed would break the next test, so the file layer is reset first.
    // The current folder is restored before the test's folder is removed, or the process would be
    // left standing in a deleted one.
    void TearDown() override
    {
        plat::InstallFiles(nullptr);
        fs::current_path(previous);
        fs::remove_all(folder);
    }

    std::string PathOf(const char* name) const { return (folder / name).string(); }

    static void WriteFile(const std::string& path, const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Changes bytes of the file on the disk behind an open reader's back.
    static void Overwrite(const std::string& path, size_t offset, const Bytes& bytes)
    {
        // Opening with in and out together keeps the existing content; out alone would truncate
        // the file.
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(std::streamoff(offset));
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Reads past the archive classes and the replaceable file layer. A missing file gives an empty
    // result.
    static Bytes ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The i / 251 term keeps the bytes from repeating every 256. Without it, data from a wrong
    // buffer would look right: bytes 0 and 65536 would both be 0, whereas here the second is 65536
    // / 251 = 261, stored as 5.
    static Bytes Pattern(size_t size)
    {
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 7 + i / 251);
        return bytes;
    }
    // Reads on from the archive's current position and moves it by length. A short read ends the
    // process instead of returning fewer bytes.
    static Bytes Read(KArchive& archive, int32_t length)
    {
        Bytes bytes(size_t(length), 0);
        archive.Serialize(bytes.data(), length);
        return bytes;
    }

    fs::path previous;
    fs::path folder;
};

// The file layer owns the object; the returned reference serves to set faults and is valid until
// another layer is installed, at the latest in TearDown.
plat::FaultyFiles& InstallFaultyFiles()
{
    auto faulty = std::make_unique<plat::FaultyFiles>();
    plat::FaultyFiles& layer = *faulty;
    plat::InstallFiles(std::move(faulty));
    return layer;
}

} // namespace

TEST_F(KFileArchiveTest, BufferedReaderFirstReadGoesToTheFileThenFills)
{
    std::string path = PathOf("data.bin");
    Bytes original = Pattern(1000);
    WriteFile(path, original);
    // The caller owns what the open functions return.
    std::unique_ptr<KFileReader> reader(OpenFileReader(path.c_str(), true, false));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->IsLoading());
    EXPECT_EQ(reader->TotalSize(), 1000);

    // Nothing is buffered at opening: the first read sees the disk as it is now.
    Overwrite(path, 0, { 0xA1, 0xA2 });
    EXPECT_EQ(Read(*reader, 2), (Bytes { 0xA1, 0xA2 }));
    // That read filled the buffer: later changes on the disk are not seen.
    Overwrite(path, 2, { 0xB1, 0xB2, 0xB3 });
    // Bytes 2 to 4 come out as they were before the second change, which proves that they came
    // from the buffer.
    EXPECT_EQ(Read(*reader, 3), Bytes(original.begin() + 2, original.begin() + 5));
    EXPECT_EQ(reader->Tell(), 5);
}

TEST_F(KFileArchiveTest, ReadingExactlyTheBufferedBytesRefillsTheBuffer)
{
    std::string path = PathOf("big.bin");
    // One small read, one full buffer of 65536 and a remainder of 100, so each stage of the refill
    // can be told apart.
    Bytes original = Pattern(4 + kFileBufferSize + 100);
    WriteFile(path, original);
    std::unique_ptr<KFileReader> reader(OpenFileReader(path.c_str(), true, false));
    ASSERT_TRUE(reader);
    Read(*reader, 4);                        // buffer now holds bytes 4 .. 65539
    // Asks for exactly as many bytes as are buffered, the border between serving from the buffer
    // and going to the file.
    Bytes all = Read(*reader, kFileBufferSize);
    EXPECT_EQ(all, Bytes(original.begin() + 4, original.begin() + 4 + kFileBufferSize));
    // The direct path refilled the buffer with the last 100 bytes already.
    Overwrite(path, 4 + kFileBufferSize, Bytes(10, 0xCC));
    EXPECT_EQ(Read(*reader, 10), Bytes(original.begin() + 4 + kFileBufferSize, original.begin() + 14 + kFileBufferSize));
    // The position is 4 + 65536 + 10 = 65550 of 65640, so the 90 bytes read next reach the end
    // exactly.
    EXPECT_FALSE(reader->AtEnd());
    Read(*reader, 90);
    EXPECT_TRUE(reader->AtEnd());
}

TEST_F(KFileArchiveTest, ReadersOfBothKindsReadAcrossSeeks)
{
    std::string path = PathOf("seek.bin");
    Bytes original = Pattern(3 * kFileBufferSize);
    WriteFile(path, original);
    for (bool buffered : { false, true }) {
        std::unique_ptr<KFileReader> reader(OpenFileReader(path.c_str(), buffered, false));
        ASSERT_TRUE(reader);
        struct Step {
            int32_t seekTo;     // -1: read on
            int32_t length;
        };
        // 70000 is longer than the buffer. After the seek to 100 the buffer covers 100 to 65635;
        // reading 5 and then 65530 leaves a single byte in it, so the following 100 must cross
        // into the next fill. The last step ends exactly at the file's size, on which the AtEnd
        // check after the loop relies.
        const Step steps[] = { { -1, 10 }, { -1, 70000 }, { 100, 5 }, { -1, 65530 }, { -1, 100 },
                               { 2 * kFileBufferSize + 7, 3 }, { 3 * kFileBufferSize - 4, 4 } };
        int32_t expectedPosition = 0;
        for (const Step& step : steps) {
            if (step.seekTo >= 0) {
                reader->Seek(step.seekTo);
                expectedPosition = step.seekTo;
            }
            Bytes got = Read(*reader, step.length);
            EXPECT_EQ(got, Bytes(original.begin() + expectedPosition, original.begin() + expectedPosition + step.length))
                << "buffered " << buffered << " at " << expectedPosition;
            expectedPosition += step.length;
            EXPECT_EQ(reader->Tell(), expectedPosition);
        }
        EXPECT_TRUE(reader->AtEnd());
    }
}

TEST_F(KFileArchiveTest, PositionedReadsLeaveThePositionAndTheBufferAlone)
{
    std::string path = PathOf("at.bin");
    Bytes original = Pattern(2 * kFileBufferSize + 100);
    WriteFile(path, original);
    for (bool buffered : { false, true }) {
        std::unique_ptr<KFileReader> reader(OpenFileReader(path.c_str(), buffered, false));
        ASSERT_TRUE(reader);
        // Moves the position off zero and, in the buffered case, fills the buffer, so that a
        // positioned read disturbing either would show below.
        Bytes first = Read(*reader, 10);
        Bytes got(70000);
        // The arguments are target, length and offset. 70000 bytes exceed one buffer, and the
        // range starts inside the first buffer's span and runs beyond it. The second call asks for
        // 200 bytes where only 100 are left, and gets false rather than a fatal error.
        ASSERT_TRUE(reader->ReadAt(got.data(), 70000, 60000));
        EXPECT_EQ(got, Bytes(original.begin() + 60000, original.begin() + 130000));
        // Past the end nothing is read whole.
        EXPECT_FALSE(reader->ReadAt(got.data(), 200, int32_t(original.size()) - 100));
        EXPECT_EQ(reader->Tell(), 10);
        EXPECT_EQ(Read(*reader, 20), Bytes(original.begin() + 10, original.begin() + 30)) << "buffered " << buffered;
    }
    // A layer without positioned reads answers false; the reader still reads.
    InstallFaultyFiles();
    std::unique_ptr<KFileReader> reader(OpenFileReader(path.c_str(), true, false));
    ASSERT_TRUE(reader);
    Bytes got(5);
    EXPECT_FALSE(reader->ReadAt(got.data(), 5, 0));
    EXPECT_EQ(Read(*reader, 5), Bytes(original.begin(), original.begin() + 5));
}

TEST_F(KFileArchiveTest, WriterOfBothKindsWritesPatchesAndIsAtEndAtOnce)
{
    Bytes big = Pattern(70000);
    for (bool buffered : { false, true }) {
        std::string path = PathOf(buffered ? "buffered.bin" : "direct.bin");
        std::unique_ptr<KFileWriter> writer(OpenFileWriter(path.c_str(), 0, buffered, false));
        ASSERT_TRUE(writer);
        EXPECT_FALSE(writer->IsLoading());
        // A writer reports the end from the start, before anything is written and wherever it
        // stands.
        EXPECT_TRUE(writer->AtEnd());
        uint32_t length = 0;
        // Holds the place of a value that is known only later and patched in below.
        ArchiveU32(*writer, length);
        KString name("abc");
        ArchiveString(*writer, name);
        writer->Serialize(big.data(), int32_t(big.size()));
        int32_t end = writer->Tell();
        // Four bytes for the number, five for the string (a two-byte length and three characters),
        // then the block. Tell must count bytes still in the buffer too.
        EXPECT_EQ(end, 4 + 5 + 70000);
        length = 0x01020304;
        writer->Seek(0);
        ArchiveU32(*writer, length);
        // Without going back to the end, the last byte would overwrite offset 4, the string's
        // length.
        writer->Seek(end);
        uint8_t last = 0x99;
        ArchiveU8(*writer, last);
        // Closing the writer brings buffered bytes to the disk; the file may be incomplete before
        // that.
        writer.reset();

        // The number 0x01020304 is stored lowest byte first, and so is the string's length.
        Bytes expected { 4, 3, 2, 1, 3, 0, 'a', 'b', 'c' };
        expected.insert(expected.end(), big.begin(), big.end());
        expected.push_back(0x99);
        EXPECT_EQ(ReadFile(path), expected) << "buffered " << buffered;
    }
}

TEST_F(KFileArchiveTest, WriterFlagsChooseHowTheFileIsOpened)
{
    struct Case {
        const char* name;
        uint32_t flags;
        bool exists;
        bool opens;
        Bytes contentAfterWritingX;     // when it opens
    };
    // Without flags an existing file is replaced. Append keeps it, and also makes a missing file;
    // new only refuses an existing one unless append is given too.
    const Case cases[] = {
        { "create anew, missing", 0, false, true, { 'X' } },
        { "create anew, existing", 0, true, true, { 'X' } },
        { "append, missing", FWF_Append, false, true, { 'X' } },
        { "append, existing", FWF_Append, true, true, { 'o', 'l', 'd', 'X' } },
        { "new only, missing", FWF_CreateNew, false, true, { 'X' } },
        { "new only, existing", FWF_CreateNew, true, false, {} },
        { "append wins over new only", FWF_Append | FWF_CreateNew, true, true, { 'o', 'l', 'd', 'X' } },
        { "share read", FWF_ShareRead, true, true, { 'X' } },
    };
    int index = 0;
    for (const Case& c : cases) {
        // A fresh name for each case, so that no earlier case decides whether the file exists.
        std::string path = PathOf(("flags" + std::to_string(index++)).c_str());
        if (c.exists)
            WriteFile(path, { 'o', 'l', 'd' });
        std::unique_ptr<KFileWriter> writer(OpenFileWriter(path.c_str(), c.flags, false, false));
        EXPECT_EQ(bool(writer), c.opens) << c.name;
        if (!writer) {
            // A refused open must not have truncated the file.
            EXPECT_EQ(ReadFile(path), (Bytes { 'o', 'l', 'd' })) << c.name;
            continue;
        }
        // Positions count from the opening, not from the start of the file: appending to the three
        // bytes "old" still begins at 0 and stands at 1 after one byte.
        EXPECT_EQ(writer->Tell(), 0) << c.name;
        uint8_t x = 'X';
        ArchiveU8(*writer, x);
        EXPECT_EQ(writer->Tell(), 1) << c.name;
        writer.reset();
        EXPECT_EQ(ReadFile(path), c.contentAfterWritingX) << c.name;
    }
}

TEST_F(KFileArchiveTest, FlagOneMakesAReadOnlyFileWritable)
{
    for (uint32_t more : { 0u, uint32_t(FWF_Append) }) {
        std::string path = PathOf(more ? "readonly-append.bin" : "readonly.bin");
        WriteFile(path, { 1 });
        fs::permissions(path, fs::perms::owner_read);
        std::unique_ptr<KFileWriter> writer(OpenFileWriter(path.c_str(), FWF_ClearReadOnly | more, false, false));
        ASSERT_TRUE(writer);
        // Checked on its own because a process running as root could open the file even if the
        // flag had done nothing.
        EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none) << more;
        uint8_t x = 'X';
        ArchiveU8(*writer, x);
        writer.reset();
        EXPECT_EQ(ReadFile(path), more ? Bytes({ 1, 'X' }) : Bytes({ 'X' })) << more;
    }
}

TEST_F(KFileArchiveTest, AWrittenFileIsReadFromItsStartWhereverItWasRenamed)
{
    Bytes big = Pattern(150000);
    int32_t oldWriteBehind = FileWriteBehindBytes;
    // Set far below the 150000 bytes written, so that the limit is passed several times in one
    // file. It is a global, hence the restore at the end.
    FileWriteBehindBytes = 32 << 10;
    for (bool buffered : { false, true }) {
        for (uint32_t flags : { 0u, uint32_t(FWF_WriteBehind) }) {
            std::string name = "written" + std::to_string(buffered) + std::to_string(flags);
            std::string path = PathOf((name + ".tmp").c_str());
            std::unique_ptr<KFileWriter> writer(OpenFileWriter(path.c_str(), flags, buffered, false));
            ASSERT_TRUE(writer);
            // Leaves room for the length, which is written last. The writer therefore ends at
            // offset 4, and a reader taking over the handle must go back to 0 by itself.
            writer->Seek(4);
            writer->Serialize(big.data(), int32_t(big.size()));
            uint32_t length = uint32_t(big.size());
            writer->Seek(0);
            ArchiveU32(*writer, length);
            // Takes the open file out of the writer, so that destroying the writer does not close
            // it. Bytes still buffered must have been written by then, or the reader would miss
            // them.
            plat::FileHandle file = writer->ReleaseFile();
            writer.reset();
            std::string renamed = PathOf(name.c_str());
            fs::rename(path, renamed);

            // The handle stays good across the rename, because on POSIX systems an open file does
            // not depend on its name.
            std::unique_ptr<KFileReader> reader(ReadWrittenFile(file, renamed.c_str(), buffered));
            ASSERT_TRUE(reader);
            EXPECT_EQ(reader->TotalSize(), int32_t(big.size()) + 4);
            uint32_t readLength = 0;
            ArchiveU32(*reader, readLength);
            EXPECT_EQ(readLength, length) << name;
            Bytes back(big.size());
            reader->Serialize(back.data(), int32_t(back.size()));
            EXPECT_EQ(back, big) << name;
        }
    }
    FileWriteBehindBytes = oldWriteBehind;
}

TEST_F(KFileArchiveTest, FailedOpensAnswerNullWithoutFatal)
{
    EXPECT_EQ(OpenFileReader(PathOf("missing.bin").c_str(), true, false), nullptr);
    // Null is expected only if backslashes count as separators: as plain characters they would
    // form one odd file name in a folder that does exist.
    EXPECT_EQ(OpenFileWriter(PathOf("no\\such\\folder.bin").c_str(), 0, true, false), nullptr);
}

TEST_F(KFileArchiveTest, FatalOpensRaiseTheirTexts)
{
    std::string missing = PathOf("missing.bin");
    // A plain string given to EXPECT_EXIT is a regular expression, which is why dots and brackets
    // are escaped in these texts.
    EXPECT_EXIT((void)OpenFileReader(missing.c_str(), false, true), ::testing::ExitedWithCode(1),
                "Failed to read file: .*missing\\.bin");
    std::string existing = PathOf("existing.bin");
    WriteFile(existing, { 1 });
    EXPECT_EXIT((void)OpenFileWriter(existing.c_str(), FWF_CreateNew, false, true), ::testing::ExitedWithCode(1),
                "Failed to create file: .*existing\\.bin");
}

TEST_F(KFileArchiveTest, ShortReadsRaiseTheirTexts)
{
    std::string path = PathOf("short.bin");
    WriteFile(path, Pattern(10));
    // Reads 8 and then 4 of 10 bytes. Directly, the second read gets 2 of its 4. Buffered, it
    // takes the last 2 from the buffer, and the refill for the other 2 finds nothing, so the text
    // says 0 against 2.
    auto readPastEnd = [&](bool buffered) {
        std::unique_ptr<KFileReader> reader(OpenFileReader(path.c_str(), buffered, false));
        Read(*reader, 8);
        Read(*reader, 4);
    };
    EXPECT_EXIT(readPastEnd(false), ::testing::ExitedWithCode(1),
                "EOS\\( serialize _buf NULL \\) error is : realRead\\(2\\) != len\\(4\\)");
    // Buffered: the first read took 8 from the file and buffered the last 2.
    EXPECT_EXIT(readPastEnd(true), ::testing::ExitedWithCode(1),
                "EOS\\(serialize _buf\\) error is : realRead\\(0\\) != \\(len - _bufFreeSize\\)\\(2\\)");
}

TEST_F(KFileArchiveTest, BufferedSeekBeyondTheEndRaisesAnError)
{
    std::string path = PathOf("small.bin");
    WriteFile(path, Pattern(10));
    auto seekBeyond = [&]() {
        std::unique_ptr<KFileReader> reader(OpenFileReader(path.c_str(), true, false));
        reader->Seek(20);
    };
    // A buffered seek refills at once, so the error comes from Seek itself and not from a later
    // read. The text carries the position asked for, 20, and the file's size, 10.
    EXPECT_EXIT(seekBeyond(), ::testing::ExitedWithCode(1), "read 0 of 65536 bytes.*\\(20\\).*\\(10\\)");
}

TEST_F(KFileArchiveTest, ShortWritesRaiseTheirTexts)
{
    std::string readPath = PathOf("read-last.bin");
    WriteFile(readPath, { 1 });
    std::string path = PathOf("full.bin");
    auto writeTooMuch = [&](bool buffered) {
        // Opens and closes another file first, so that a text naming the wrong file would be
        // noticed.
        delete OpenFileReader(readPath.c_str(), false, false);
        // Allows three bytes in all. The direct writer fails at its first write of 4; the buffered
        // one holds those 4 back and fails when the large block forces them out. The layer is
        // installed in the child only, so the parent keeps the normal one.
        InstallFaultyFiles().faults.writeBudget = 3;
        std::unique_ptr<KFileWriter> writer(OpenFileWriter(path.c_str(), 0, buffered, false));
        Bytes big = Pattern(kFileBufferSize);
        writer->Serialize(big.data(), 4);
        writer->Serialize(big.data(), kFileBufferSize);
    };
    // The text names the file written and the system's reason, not the
    // file read last.
    for (bool buffered : { false, true })
        EXPECT_EXIT(writeTooMuch(buffered), ::testing::ExitedWithCode(1),
                    "Failed to write file .*full\\.bin,OS error is : Input/output error");
}

TEST_F(KFileArchiveTest, FailedSeeksRaiseTheirText)
{
    std::string path = PathOf("seek-fail.bin");
    WriteFile(path, Pattern(10));
    auto seekReader = [&]() {
        std::unique_ptr<KFileReader> reader(OpenFileReader(path.c_str(), true, false));
        // Installed after the opening, so that only the seek meets the fault. It takes effect on a
        // reader already open because file calls go through whichever layer is installed at that
        // moment.
        InstallFaultyFiles().faults.failSeek = true;
        reader->Seek(2);
    };
    auto seekWriter = [&]() {
        std::unique_ptr<KFileWriter> writer(OpenFileWriter(path.c_str(), 0, true, false));
        InstallFaultyFiles().faults.failSeek = true;
        writer->Seek(2);
    };
    EXPECT_EXIT(seekReader(), ::testing::ExitedWithCode(1), "Seek failed,OS error is ");
    EXPECT_EXIT(seekWriter(), ::testing::ExitedWithCode(1), "Seek failed,OS error is ");
}
