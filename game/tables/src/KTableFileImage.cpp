#include "KTableFileImage.h"

#include "KAesCipher.h"
#include "KFileHelpers.h"
#include "KPlatform.h"
#include "KString.h"
#include "TableFileKey.h"

#include <cstring>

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

bool DecipherTableImage(KArray<uint8_t>& image)
{
    // A length of 8 more than a block boundary would make the last block
    // reach past the buffer.
    if (image.Count() % kBlockSize != 0)
        return false;
    KAesCipher cipher;
    cipher.SetKey(TableFileKey, kTableFileKeySize);
    return cipher.Decrypt(image.Data(), image.Count(), kPasses, kExtra);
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
