#include "KTableFileImage.h"

#include "KAesCipher.h"
#include "KFileArchive.h"
#include "KFileHelpers.h"
#include "KPlatform.h"
#include "KString.h"
#include "KWorkTeam.h"
#include "TableLoadBatch.h"
#include "TableFileKey.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t kBlockSize = 16;
// Each block is enciphered twice: one pass of one extra round.
constexpr int32_t kPasses = 1;
constexpr int32_t kExtra = 1;

} // namespace

KArray<uint8_t> EncipherTableImage(const uint8_t* plain, int32_t count)
{
    int32_t pad = (kBlockSize - (count + 1) % kBlockSize) % kBlockSize;
    KArray<uint8_t> image;
    image.Reserve(1 + count + pad);
    image.Resize(1 + count + pad);   // zero-filled, so the pad is zeros
    image[0] = uint8_t(pad);
    if (count > 0)
        memcpy(image.Data() + 1, plain, size_t(count));

    KAesCipher cipher;
    cipher.SetKey(TableFileKey, kTableFileKeySize);
    cipher.Encrypt(image.Data(), image.Count(), kPasses, kExtra);
    return image;
}

namespace {

// Parts of a file read and deciphered apart; a multiple of the block size.
constexpr int32_t kPart = 256 << 10;

struct ImageParts {
    const KFileReader& file;
    KAesCipher& cipher;
    uint8_t* image;
    int32_t size;
    std::atomic<bool> failed { false };
    std::atomic<int32_t> firstZero; // the size until a zero is seen

    static void Do(void* context, int32_t, int32_t from, int32_t to)
    {
        auto& parts = *static_cast<ImageParts*>(context);
        for (int32_t part = from; part < to; ++part) {
            int32_t offset = part * kPart;
            int32_t length = std::min(kPart, parts.size - offset);
            uint8_t* bytes = parts.image + offset;
            if (!parts.file.ReadAt(bytes, length, offset)) {
                parts.failed.store(true, std::memory_order_relaxed);
                return;
            }
            parts.cipher.Decrypt(bytes, length, kPasses, kExtra);
            // Byte 0 is the pad count, not text.
            int32_t text = offset == 0 ? 1 : 0;
            if (const void* zero = memchr(bytes + text, 0, size_t(length - text)))
                parts.NoteZero(int32_t(static_cast<const uint8_t*>(zero) - parts.image));
        }
    }
    void NoteZero(int32_t at)
    {
        int32_t seen = firstZero.load(std::memory_order_relaxed);
        while (at < seen && !firstZero.compare_exchange_weak(seen, at, std::memory_order_relaxed)) {
        }
    }
};

} // namespace

TableImageRead ReadTableImage(const char* path, KArray<uint8_t>& image, int32_t& firstZero)
{
    std::unique_ptr<KFileReader> file(OpenFileReader(path, false, false));
    if (!file)
        return TableImageRead::Unreadable;
    int32_t size = file->TotalSize();
    // A length of 8 more than a block boundary would make the last block
    // reach past the buffer.
    if (size % kBlockSize != 0) {
        image.Empty();
        return TableImageRead::Refused;
    }
    image.Empty();
    uint8_t* bytes = image.AddUninitialized(size + 1);
    bytes[size] = 0;
    KAesCipher cipher;
    cipher.SetKey(TableFileKey, kTableFileKeySize);
    ImageParts parts { *file, cipher, bytes, size, false, size };
    int32_t count = (size + kPart - 1) / kPart;
    if (count > 1) {
        KWorkTeam team(InTableBatchLoad() ? 1 : MachineThreads());
        team.Run(&ImageParts::Do, &parts, count, 1);
    } else if (count == 1) {
        ImageParts::Do(&parts, 0, 0, 1);
    }
    if (parts.failed.load(std::memory_order_relaxed)) {
        // A file layer without positioned reads: read it in one go.
        file->Seek(0);
        file->Serialize(bytes, size);
        parts.firstZero.store(size, std::memory_order_relaxed);
        cipher.Decrypt(bytes, size, kPasses, kExtra);
        if (size > 1) {
            if (const void* zero = memchr(bytes + 1, 0, size_t(size - 1)))
                parts.firstZero.store(int32_t(static_cast<const uint8_t*>(zero) - bytes), std::memory_order_relaxed);
        }
    }
    firstZero = parts.firstZero.load(std::memory_order_relaxed);
    return TableImageRead::Deciphered;
}

bool WriteFileReplacing(const char* path, const KArray<uint8_t>& bytes)
{
    KString temporary = KString(path).Concat(".tmp");
    if (!SaveFileBytes(temporary.Text(), bytes)) {
        DeleteFileByName(temporary.Text(), true);
        return false;
    }
    if (!ReplaceFileByName(path, temporary.Text())) {
        DeleteFileByName(temporary.Text(), true);
        return false;
    }
    return true;
}
