#include "KArchive.h"

#include "KString.h"

#include <bit>

bool KArchive::AtEnd()
{
    int32_t position = Tell();
    return position != -1 && position >= TotalSize();
}

void KCountingArchive::Serialize(void*, int32_t length)
{
    m_position += length;
}

namespace {

// One Serialize call per field; the bytes are put in little-endian order
// here so that the encoding does not depend on the host.
template <typename Unsigned>
KArchive& ArchiveLittleEndian(KArchive& archive, Unsigned& value)
{
    constexpr int32_t size = int32_t(sizeof(Unsigned));
    uint8_t bytes[size] = {};
    if (archive.IsLoading()) {
        archive.Serialize(bytes, size);
        Unsigned result = 0;
        for (int32_t i = size - 1; i >= 0; --i)
            result = Unsigned((result << 8) | bytes[i]);
        value = result;
    } else {
        Unsigned remaining = value;
        for (int32_t i = 0; i < size; ++i) {
            bytes[i] = uint8_t(remaining & 0xFF);
            remaining = Unsigned(remaining >> 8);
        }
        archive.Serialize(bytes, size);
    }
    return archive;
}

// Signed and floating values travel as the unsigned value of their bits.
template <typename Unsigned, typename Value>
KArchive& ArchiveBits(KArchive& archive, Value& value)
{
    Unsigned bits = std::bit_cast<Unsigned>(value);
    ArchiveLittleEndian(archive, bits);
    if (archive.IsLoading())
        value = std::bit_cast<Value>(bits);
    return archive;
}

} // namespace

KArchive& ArchiveU8(KArchive& archive, uint8_t& value) { return ArchiveLittleEndian(archive, value); }
KArchive& ArchiveU8(KArchive& archive, int8_t& value) { return ArchiveBits<uint8_t>(archive, value); }
KArchive& ArchiveU8(KArchive& archive, char& value) { return ArchiveBits<uint8_t>(archive, value); }
KArchive& ArchiveU16(KArchive& archive, uint16_t& value) { return ArchiveLittleEndian(archive, value); }
KArchive& ArchiveU16(KArchive& archive, int16_t& value) { return ArchiveBits<uint16_t>(archive, value); }
KArchive& ArchiveU32(KArchive& archive, uint32_t& value) { return ArchiveLittleEndian(archive, value); }
KArchive& ArchiveU32(KArchive& archive, int32_t& value) { return ArchiveBits<uint32_t>(archive, value); }
KArchive& ArchiveU32(KArchive& archive, float& value) { return ArchiveBits<uint32_t>(archive, value); }
KArchive& ArchiveU64(KArchive& archive, uint64_t& value) { return ArchiveLittleEndian(archive, value); }
KArchive& ArchiveU64(KArchive& archive, int64_t& value) { return ArchiveBits<uint64_t>(archive, value); }

KArchive& ArchiveU8(KArchive& archive, bool& value)
{
    // A stored byte other than 0 or 1 must not become an invalid bool, and
    // a bool about to be read may hold any byte yet: it is not looked at.
    uint8_t byte = archive.IsLoading() ? 0 : (value ? 1 : 0);
    ArchiveLittleEndian(archive, byte);
    if (archive.IsLoading())
        value = byte != 0;
    return archive;
}

KArchive& ArchiveString(KArchive& archive, KString& text)
{
    if (archive.IsLoading()) {
        uint16_t length = 0;
        ArchiveU16(archive, length);
        text.Allocate(length);
        if (length != 0)
            archive.Serialize(text.Data(), length);
        return archive;
    }
    int32_t fullLength = text.Length();
    uint16_t length = uint16_t(fullLength < kMaxArchiveStringLength ? fullLength : kMaxArchiveStringLength);
    ArchiveU16(archive, length);
    if (length != 0)
        archive.Serialize(const_cast<char*>(text.Text()), length);
    return archive;
}
