// A large ".tbl" cut part by part: the input's text is enciphered as
// "fuzzed.tbl" and loaded with small parts, so that its lines fall across
// part edges, and again read whole; the two must give the same columns,
// rows, cells and errors. The files here answer positioned reads, which the
// part by part read needs (the shared memory files have none).
//
// The first byte chooses: bit 0 the separator ("," or tab), bits 1-2 the
// part size, bit 3 helpers held up in every other part (the loading thread
// then cuts those parts again), bit 4 a team of helpers given by the caller
// rather than the load's own, bit 5 the rest as the deciphered image itself
// (its first byte the pad count, zeros up to a multiple of 16) rather than a
// plain text enciphered with its right pad.

#include "FuzzSupport.h"
#include "KAesCipher.h"
#include "KTableFile.h"
#include "KTableFileImage.h"
#include "KWorkTeam.h"
#include "MemoryFiles.h"
#include "TableFileKey.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// The memory files with positioned reads, one read at a time.
class PositionedFiles final : public plat::FileLayer {
public:
    explicit PositionedFiles(std::unique_ptr<plat::FileLayer> files) : m_files(std::move(files)) { }

    int32_t ReadAt(plat::FileHandle file, void* data, int32_t count, int64_t offset) override
    {
        std::lock_guard lock(m_lock);
        int64_t was = m_files->Tell(file);
        if (was < 0 || !m_files->Seek(file, offset))
            return -1;
        int32_t read = m_files->Read(file, data, count);
        (void)m_files->Seek(file, was);
        return read;
    }

    plat::FileHandle Open(const char* path, plat::FileOpen mode) override
    {
        std::lock_guard lock(m_lock);
        return m_files->Open(path, mode);
    }
    void Close(plat::FileHandle file) override
    {
        std::lock_guard lock(m_lock);
        m_files->Close(file);
    }
    int32_t Read(plat::FileHandle file, void* data, int32_t count) override
    {
        std::lock_guard lock(m_lock);
        return m_files->Read(file, data, count);
    }
    int32_t Write(plat::FileHandle file, const void* data, int32_t count) override
    {
        std::lock_guard lock(m_lock);
        return m_files->Write(file, data, count);
    }
    bool Seek(plat::FileHandle file, int64_t position) override
    {
        std::lock_guard lock(m_lock);
        return m_files->Seek(file, position);
    }
    int64_t Tell(plat::FileHandle file) override
    {
        std::lock_guard lock(m_lock);
        return m_files->Tell(file);
    }
    int64_t Size(plat::FileHandle file) override
    {
        std::lock_guard lock(m_lock);
        return m_files->Size(file);
    }
    plat::PathKind Kind(const char* path) override { return m_files->Kind(path); }
    bool ClearReadOnly(const char* path) override { return m_files->ClearReadOnly(path); }
    bool Delete(const char* path) override { return m_files->Delete(path); }
    bool Rename(const char* from, const char* to) override { return m_files->Rename(from, to); }
    bool MakeDirectory(const char* path) override { return m_files->MakeDirectory(path); }
    std::vector<std::string> List(const char* pattern, bool includeFiles, bool includeFolders) override
    {
        return m_files->List(pattern, includeFiles, includeFolders);
    }

private:
    std::unique_ptr<plat::FileLayer> m_files;
    std::mutex m_lock;
};

// What a load gives, all of it compared.
struct Loaded {
    bool loaded { false };
    KString fatal;
    int32_t rows { 0 };
    KArray<KString> columns;
    KArray<KString> cells;

    bool operator==(const Loaded& other) const
    {
        if (loaded != other.loaded || fatal != other.fatal || rows != other.rows ||
            columns.Count() != other.columns.Count() || cells.Count() != other.cells.Count())
            return false;
        for (int32_t i = 0; i < columns.Count(); ++i) {
            if (columns[i] != other.columns[i])
                return false;
        }
        for (int32_t i = 0; i < cells.Count(); ++i) {
            if (cells[i] != other.cells[i])
                return false;
        }
        return true;
    }
};

// A difference, shown before the abort.
void Tell(const char* how, const Loaded& load)
{
    fprintf(stderr, "%s: loaded %d, fatal \"%s\", %d rows, %d columns, %d cells\n", how, int(load.loaded),
            load.fatal.Text(), load.rows, load.columns.Count(), load.cells.Count());
    for (int32_t i = 0; i < load.cells.Count() && i < 400; ++i)
        fprintf(stderr, "[%s]", load.cells[i].Text());
    fprintf(stderr, "\n");
}

void HoldEveryOtherPart(int32_t part)
{
    if (part % 2 == 1)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

Loaded Load(char separator, KWorkTeam* team)
{
    Loaded out;
    KeepTableFatal keep(out.fatal);
    std::unique_ptr<KTableFile> table = team ? std::make_unique<KTableFile>("fuzzed", separator, false, *team)
                                             : std::make_unique<KTableFile>("fuzzed", separator, false);
    out.loaded = table->loaded;
    out.rows = table->RowCount();
    for (const KString& name : table->columnNames)
        out.columns.Push(name);
    for (int32_t row = 0; row < table->RowCount(); ++row) {
        for (int32_t column = 0; column < table->ColumnCount(); ++column)
            out.cells.Push(KString(table->GetTextAt(row, column)));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    plat::InstallFiles(std::make_unique<PositionedFiles>(plat::InstallFiles(nullptr)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536)
        return 0;
    const uint8_t choice = data[0];
    const char separator = (choice & 1) ? '\t' : ',';
    constexpr int32_t kPartSizes[] = { 64, 112, 256, 1024 };
    const int32_t partSize = kPartSizes[(choice >> 1) & 3];
    KArray<uint8_t> image;
    if (choice & 32) {
        // The image as given, enciphered block by block as the writer does.
        int32_t count = int32_t(size - 1);
        image.Resize((count + 15) / 16 * 16);
        if (count > 0)
            memcpy(image.Data(), data + 1, size_t(count));
        if (image.Count() > 0) {
            KAesCipher cipher;
            cipher.SetKey(TableFileKey, kTableFileKeySize);
            cipher.Encrypt(image.Data(), image.Count(), 1, 1);
        }
    } else {
        image = EncipherTableImage(data + 1, int32_t(size - 1));
    }
    FuzzFiles().Put("fuzzed.tbl", image.Data(), size_t(image.Count()));

    gTableImagePart = kTableImagePart;
    Loaded whole = Load(separator, nullptr);

    gTableImagePart = partSize;
    if (choice & 8)
        gHelperBeginsTablePart = HoldEveryOtherPart;
    Loaded parts;
    if (choice & 16) {
        KWorkTeam team(3);
        parts = Load(separator, &team);
    } else {
        parts = Load(separator, nullptr);
    }
    gHelperBeginsTablePart = nullptr;
    gTableImagePart = kTableImagePart;
    if (!(parts == whole)) {
        Tell("whole", whole);
        Tell("in parts", parts);
        abort();
    }
    ForgetFuzzState();
    return 0;
}
