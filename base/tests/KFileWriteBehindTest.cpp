// A writer that hands what it has written to the disk as the file grows:
// the file's bytes stay the same, the ranges handed over are the ones
// written, and each is done before the file is closed.

#include "KFileArchive.h"

#include "PlatFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The system's files, noting writebacks and closes in the order they come.
class WritebackLog final : public plat::PosixFiles {
public:
    // For a close, offset and count are zero and carry no meaning.
    struct Event {
        bool close;
        int32_t fd;
        int64_t offset;
        int64_t count;
        std::thread::id thread;
    };

    // Runs on a thread other than the test's, as the first test checks, so the list of events
    // needs the lock. The note is made before the call is passed on, so the log gives the order in
    // which writebacks start.
    void StartWriteback(plat::FileHandle file, int64_t offset, int64_t count) override
    {
        Note({ false, file.fd, offset, count, std::this_thread::get_id() });
        PosixFiles::StartWriteback(file, offset, count);
    }
    void Close(plat::FileHandle file) override
    {
        Note({ true, file.fd, 0, 0, std::this_thread::get_id() });
        PosixFiles::Close(file);
    }

    // Returns a copy made under the lock, which stays valid after the log itself has been
    // destroyed.
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    void Note(const Event& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }

    std::mutex m_mutex;
    std::vector<Event> m_events;
};

class FileWriteBehindTest : public ::testing::Test {
protected:
    // The step is a global that the tests overwrite. Restoring it here also covers a test that an
    // ASSERT ends early.
    void TearDown() override { FileWriteBehindBytes = m_oldStep; }

    TempFolder m_folder;
    // Initialised when the fixture is constructed, before the test body can change the global.
    int32_t m_oldStep { FileWriteBehindBytes };
};

// No write has a negative count, so -1 can mark a seek in a list of writes.
constexpr int32_t kSeek = -1;

// Bytes repeat after 256 positions, and the seed shifts the whole pattern: seed 1 starts 7, 138
// and seed 2 starts 14, 145. Neighbouring writes thus differ, and bytes stored at the wrong place
// show up.
std::string Pattern(int32_t count, int32_t seed)
{
    std::string bytes(size_t(count), '\0');
    for (int32_t i = 0; i < count; ++i)
        bytes[size_t(i)] = char((i * 131 + seed * 7) & 0xFF);
    return bytes;
}

} // namespace

// Each case replays its list of writes on a real file and on a string that models it, then
// examines the logged events. The cases vary buffering, the step, and writes smaller and larger
// than the step.
TEST_F(FileWriteBehindTest, SameBytesAndEveryRangeHandedOverBeforeTheClose)
{
    struct Case {
        const char* name;
        bool buffered;
        int32_t step;
        std::vector<int32_t> writes;   // kSeek followed by a position seeks there
    } cases[] = {
        { "small writes", true, 1000, { 10, 300, 999, 1, 5000, 17, 70000, 3 } },
        { "unbuffered", false, 1000, { 10, 300, 999, 1, 5000, 17, 70000, 3 } },
        { "large writes", true, 65536, { 70000, 140000, 10, 65536, 200000 } },
        { "seek back", true, 4096, { 30000, 9000, kSeek, 100, 20000, 5, kSeek, 0, 7000 } },
        { "short file", true, 1 << 20, { 10, 20, 30 } },
        { "off", true, 0, { 70000, 140000 } },
    };
    for (const Case& c : cases) {
        FileWriteBehindBytes = c.step;
        std::string path = m_folder.Path("out");
        std::string expected;
        auto log = std::make_unique<WritebackLog>();
        // The file layer takes ownership of the log, so this plain pointer is good just until the
        // old layer is put back.
        WritebackLog* events = log.get();
        std::unique_ptr<plat::FileLayer> system = plat::InstallFiles(std::move(log));
        {
            // The inner scope destroys the writer, and with it closes the file, before the events
            // are read.
            std::unique_ptr<KFileWriter> writer(OpenFileWriter(path.c_str(), FWF_WriteBehind, c.buffered, false));
            ASSERT_NE(writer, nullptr) << c.name;
            int32_t seed = 0;
            size_t at = 0;
            for (size_t w = 0; w < c.writes.size(); ++w) {
                int32_t count = c.writes[w];
                if (count == kSeek) {
                    // The position is the next entry of the list, so w moves on here to keep it
                    // from being taken for a write.
                    int32_t position = c.writes[++w];
                    writer->Seek(position);
                    at = size_t(position);
                    continue;
                }
                std::string bytes = Pattern(count, ++seed);
                writer->Serialize(bytes.data(), count);
                // Grows the model only when a write passes its end. In "seek back" the first
                // writes reach 39000; 20000 bytes at position 100 then end at 20100 and leave the
                // length alone.
                if (expected.size() < at + bytes.size())
                    expected.resize(at + bytes.size());
                expected.replace(at, bytes.size(), bytes);
                at += bytes.size();
            }
        }
        std::vector<WritebackLog::Event> seen = events->Events();
        plat::InstallFiles(std::move(system));

        // Compared as a bool, so a mismatch prints the case's name and not two contents of up to
        // 475546 bytes.
        EXPECT_TRUE(m_folder.Read("out") == expected) << c.name;
        ASSERT_FALSE(seen.empty()) << c.name;
        EXPECT_TRUE(seen.back().close) << c.name;
        int32_t handed = 0;
        // Stops before the last event, which has just been checked to be the close; the ones
        // before it must be writebacks.
        for (size_t i = 0; i + 1 < seen.size(); ++i) {
            const WritebackLog::Event& event = seen[i];
            EXPECT_FALSE(event.close) << c.name;
            EXPECT_EQ(event.fd, seen.back().fd) << c.name;
            EXPECT_NE(event.thread, std::this_thread::get_id()) << c.name;
            // A remainder shorter than the step is not handed over.
            EXPECT_GE(event.count, c.step) << c.name;
            EXPECT_LE(event.offset + event.count, int64_t(expected.size())) << c.name;
            ++handed;
        }
        // A step of zero turns the feature off, and the 60 bytes of "short file" never reach their
        // step of 1 << 20.
        if (c.step == 0 || c.step > int32_t(expected.size()))
            EXPECT_EQ(handed, 0) << c.name;
        else
            EXPECT_GT(handed, 0) << c.name;
        std::filesystem::remove(path);
    }
}

// Two writes of 700 are needed to pass the step of 1000, so each range is 1400 long and starts
// where the last one ended. After the seek, ranges start afresh at the new position, even where
// that part was handed over before.
TEST_F(FileWriteBehindTest, RangesFollowOneAnotherUntilASeek)
{
    FileWriteBehindBytes = 1000;
    auto log = std::make_unique<WritebackLog>();
    WritebackLog* events = log.get();
    std::unique_ptr<plat::FileLayer> system = plat::InstallFiles(std::move(log));
    {
        std::unique_ptr<KFileWriter> writer(
            OpenFileWriter(m_folder.Path("ranges").c_str(), FWF_WriteBehind, false, false));
        ASSERT_NE(writer, nullptr);
        std::string bytes = Pattern(700, 1);
        for (int32_t i = 0; i < 6; ++i)
            writer->Serialize(bytes.data(), 700);   // 4200 bytes: 1400, 1400, 1400 handed over
        writer->Seek(100);
        writer->Serialize(bytes.data(), 700);
        writer->Serialize(bytes.data(), 700);        // 100..1500 handed over
    }
    std::vector<WritebackLog::Event> seen = events->Events();
    plat::InstallFiles(std::move(system));
    // Must stop the test on a wrong count, since the checks below index up to seen[4].
    ASSERT_EQ(seen.size(), 5u);
    const int64_t expected[][2] = { { 0, 1400 }, { 1400, 1400 }, { 2800, 1400 }, { 100, 1400 } };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].offset, expected[i][0]) << i;
        EXPECT_EQ(seen[i].count, expected[i][1]) << i;
    }
    EXPECT_TRUE(seen[4].close);
}
