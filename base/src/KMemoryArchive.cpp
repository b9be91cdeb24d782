/*
 * Archives over plain memory. The reader walks a caller's block, which it points to without
 * copying, so the block must outlive it. The writer grows its own byte array, which
 * GetMemoryWriterBytes hands out afterwards.
 */
#include "KFileArchive.h"

#include "KMemory.h"

#include <algorithm>

KMemoryReader::KMemoryReader(const void* data, int32_t count)
    : KArchive(true)
    , m_data(static_cast<const uint8_t*>(data))
    , m_count(data ? std::max(count, 0) : 0)
{
}

void KMemoryReader::Serialize(void* data, int32_t length)
{
    if (length <= 0)
        return;
    // With 10 bytes held and the position at 8, a read of 4 copies 2, zeroes the other 2 and stops
    // at 10.
    int32_t copied = std::min(length, m_count - m_position);
    if (copied > 0)
        MemCopy(data, m_data + m_position, size_t(copied));
    else
        copied = 0;
    if (copied < length)
        KMemSet(static_cast<uint8_t*>(data) + copied, 0, size_t(length - copied));
    m_position += copied;
}

void KMemoryReader::Seek(int32_t position)
{
    m_position = std::clamp(position, 0, m_count);
}

void KMemoryWriter::Serialize(void* data, int32_t length)
{
    if (length <= 0)
        return;
    LengthenTo(m_position + length);
    MemCopy(m_bytes.Data() + m_position, data, size_t(length));
    m_position += length;
}

void KMemoryWriter::Seek(int32_t position)
{
    position = std::max(position, 0);
    // Seeking past the end lengthens the array, so the position stays within its count; seeking
    // back keeps the bytes beyond.
    LengthenTo(position);
    m_position = position;
}

void KMemoryWriter::LengthenTo(int32_t count)
{
    if (count > m_bytes.Count())
        m_bytes.InsertN(m_bytes.Count(), nullptr, count - m_bytes.Count());
}

KMemoryReader* NewMemoryReader(const void* data, int32_t count)
{
    return new KMemoryReader(data, count);
}

KMemoryWriter* NewMemoryWriter()
{
    return new KMemoryWriter();
}

void GetMemoryWriterBytes(const KMemoryWriter* writer, KArray<uint8_t>& bytes)
{
    if (writer)
        bytes = writer->Bytes();
}
