/*
 * Reads and writes files as archives, straight or through a buffer of kFileBufferSize bytes. The
 * reader refills its buffer as soon as a request uses it up; the writer collects small pieces and
 * sends large ones directly. Both own their file handle and close it when destroyed, unless the
 * writer has given its handle away. A writer either raises an error at once or, when told to keep
 * errors, remembers the first and drops later writes, and Finish tells the outcome.
 */
#include "KFileArchive.h"

#include "KFatal.h"
#include "KMemory.h"
#include "KPlatform.h"
#include "KString.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

// Saves of a million objects (130 MB) measured fastest from 4 MB steps.
int32_t FileWriteBehindBytes = 4 << 20;

namespace {

// The system's description of the calling thread's last error.
KString SystemErrorText()
{
    return KString(plat::ErrorMessage(plat::LastError()).c_str());
}

uint8_t* NewFileBuffer()
{
    return static_cast<uint8_t*>(K_MALLOC(kFileBufferSize));
}

} // namespace

KFileReader::KFileReader(plat::FileHandle file, bool buffered, int32_t fileSize)
    : KArchive(true)
    , m_file(file)
    , m_buffer(buffered ? NewFileBuffer() : nullptr)
    , m_fileSize(fileSize)
{
}

KFileReader::~KFileReader()
{
    KFree(m_buffer);
    plat::Files().Close(m_file);
}

// A failed read counts as 0 bytes, so m_available never goes negative; the next Serialize then
// asks the file itself.
void KFileReader::FillBuffer()
{
    m_available = std::max(plat::Files().Read(m_file, m_buffer, kFileBufferSize), 0);
    m_cursor = 0;
}

void KFileReader::Serialize(void* data, int32_t length)
{
    if (length <= 0)
        return;
    if (!m_buffer) {
        int32_t read = plat::Files().Read(m_file, data, length);
        if (read != length)
            RaiseErrorf("EOS( serialize _buf NULL ) error is : realRead(%d) != len(%d)", read, length);
        m_position += length;
        return;
    }
    // The comparison is strict: a request for exactly what is left takes the path below, reads
    // nothing more and refills. With 10 bytes left, a request for 25 copies 10, reads 15 directly
    // and refills.
    if (length < m_available) {
        MemCopy(data, m_buffer + m_cursor, size_t(length));
        m_cursor += length;
        m_available -= length;
        m_position += length;
        return;
    }
    // What the buffer holds first, the rest straight from the file, then one refill.
    MemCopy(data, m_buffer + m_cursor, size_t(m_available));
    int32_t wanted = length - m_available;
    int32_t read = wanted > 0 ? plat::Files().Read(m_file, static_cast<uint8_t*>(data) + m_available, wanted) : 0;
    if (read != wanted)
        RaiseErrorf("EOS(serialize _buf) error is : realRead(%d) != (len - _bufFreeSize)(%d) ", read, wanted);
    else
        m_position += length;
    FillBuffer();
}

void* KFileReader::ViewWholeFile()
{
    return plat::Files().ViewFile(m_file, m_fileSize);
}

// Succeeds only for the full count, and leaves m_position and the buffer alone.
bool KFileReader::ReadAt(void* data, int32_t count, int32_t offset) const
{
    return count >= 0 && plat::Files().ReadAt(m_file, data, count, offset) == count;
}

void KFileReader::Seek(int32_t position)
{
    if (!plat::Files().Seek(m_file, position)) {
        RaiseErrorf("Seek failed,OS error is %s", SystemErrorText().Text());
        return;
    }
    // The buffer's old bytes belong to the former position. A refill may come up short only where
    // it ends exactly at the end of the file.
    if (m_buffer) {
        FillBuffer();
        if (m_available < kFileBufferSize && int64_t(position) + m_available != m_fileSize)
            RaiseErrorf("Seek refill error: read %d of %d bytes, position + read (%d) != file size (%d)",
                        m_available, kFileBufferSize, position + m_available, m_fileSize);
    }
    m_position = position;
}

KFileWriter::KFileWriter(plat::FileHandle file, bool buffered, const char* path)
    : KArchive(false)
    , m_file(file)
    , m_buffer(buffered ? NewFileBuffer() : nullptr)
    , m_path(path)
{
}

// Sends the buffered bytes first, since their write can still fail. It neither closes the file nor
// waits for queued writebacks.
bool KFileWriter::Finish()
{
    if (m_buffer)
        Flush();
    return !Failed();
}

void KFileWriter::WriteFailed(const char* what)
{
    int32_t code = plat::LastError();
    if (m_keepErrors) {
        // Only the first failure is kept. EIO stands in for a missing code because 0 in m_error
        // means no failure.
        if (!m_error)
            m_error = code ? code : EIO;
        return;
    }
    // Its own text: the system's reason for this file, not an older one.
    RaiseErrorf("%s %s,OS error is : %s", what, m_path.Text(), plat::ErrorMessage(code).c_str());
}

KFileWriter::~KFileWriter()
{
    FinishWriting();
    KFree(m_buffer);
    if (m_file)
        plat::Files().Close(m_file);
}

void KFileWriter::FinishWriting()
{
    if (m_buffer)
        Flush();
    // The handle must stay open for the writebacks queued with it.
    if (m_handedOver)
        plat::FinishWritebacks();
    m_handedOver = false;
}

// The caller owns the returned handle; the emptied m_file keeps the destructor from closing it.
plat::FileHandle KFileWriter::ReleaseFile()
{
    FinishWriting();
    return std::exchange(m_file, plat::FileHandle {});
}

void KFileWriter::Wrote(int32_t length)
{
    if (!m_writeBehind)
        return;
    // From m_behind to m_filePointer lies the stretch written but not yet queued for writeback. It
    // is queued once it reaches the step, 4194304 bytes by default; a step of 0 or less turns this
    // off.
    m_filePointer += length;
    if (m_filePointer - m_behind < FileWriteBehindBytes || FileWriteBehindBytes <= 0)
        return;
    plat::StartWritebackLater(m_file, m_behind, m_filePointer - m_behind);
    m_handedOver = true;
    m_behind = m_filePointer;
}

// A short write counts as a failure. After a kept error nothing more is written.
void KFileWriter::WriteDirect(const void* data, int32_t length)
{
    if (m_error)
        return;
    if (plat::Files().Write(m_file, data, length) == length) {
        Wrote(length);
        return;
    }
    WriteFailed("Failed to write file");
}

void KFileWriter::Flush()
{
    int32_t used = kFileBufferSize - m_free;
    if (used > 0)
        WriteDirect(m_buffer, used);
    m_cursor = 0;
    m_free = kFileBufferSize;
}

void KFileWriter::Serialize(void* data, int32_t length)
{
    if (length <= 0)
        return;
    // A piece that would fill or overflow the buffer is written directly, after the bytes already
    // buffered, to keep the file in order.
    if (m_buffer && length < m_free) {
        MemCopy(m_buffer + m_cursor, data, size_t(length));
        m_cursor += length;
        m_free -= length;
    } else if (m_buffer) {
        int32_t used = kFileBufferSize - m_free;
        m_cursor = 0;
        m_free = kFileBufferSize;
        if (used > 0)
            WriteDirect(m_buffer, used);
        WriteDirect(data, length);
    } else {
        WriteDirect(data, length);
    }
    m_position += length;
}

void KFileWriter::Seek(int32_t position)
{
    // Buffered bytes belong at the old position, so they go out before the move.
    if (m_buffer)
        Flush();
    if (m_error)
        return;
    int64_t oldPointer = plat::Files().Tell(m_file);
    if (!plat::Files().Seek(m_file, position)) {
        // Seeking back may change the last error, so the first code is saved and put back for
        // WriteFailed to read.
        int32_t code = plat::LastError();
        if (oldPointer >= 0)
            (void)plat::Files().Seek(m_file, oldPointer);
        plat::SetLastError(code);
        if (!m_keepErrors)
            RaiseErrorf("Seek failed,OS error is %s", plat::ErrorMessage(code).c_str());
        WriteFailed("Seek failed");
        return;
    }
    m_position = position;
    m_filePointer = position;
    m_behind = position;
}

KFileReader* OpenFileReader(const char* path, bool buffered, bool fatal)
{
    plat::FileHandle file = plat::Files().Open(path, plat::FileOpen::Read);
    if (!file) {
        if (fatal)
            RaiseErrorf("Failed to read file: %s", path);
        return nullptr;
    }
    // A failed size query counts as 0, and a size above INT32_MAX is cut to it.
    int64_t size = plat::Files().Size(file);
    return new KFileReader(file, buffered, int32_t(std::clamp<int64_t>(size, 0, INT32_MAX)));
}

// Takes the handle over: it is closed here on failure, otherwise by the reader.
KFileReader* ReadWrittenFile(plat::FileHandle file, const char* path, bool buffered)
{
    int64_t size = plat::Files().Size(file);
    if (size < 0 || !plat::Files().Seek(file, 0)) {
        plat::Files().Close(file);
        return nullptr;
    }
    return new KFileReader(file, buffered, int32_t(std::min<int64_t>(size, INT32_MAX)));
}

KFileWriter* OpenFileWriter(const char* path, uint32_t flags, bool buffered, bool fatal)
{
    // Every file may be read by others here, so FWF_ShareRead needs nothing.
    plat::FileOpen mode = plat::FileOpen::CreateAlways;
    // Append wins when both flags are set.
    if (flags & FWF_Append)
        mode = plat::FileOpen::OpenAppend;
    else if (flags & FWF_CreateNew)
        mode = plat::FileOpen::CreateNew;
    if (flags & FWF_ClearReadOnly) {
        // The open looks the name up once for both.
        if (mode == plat::FileOpen::CreateAlways)
            mode = plat::FileOpen::CreateWritable;
        else if (plat::Files().Kind(path) == plat::PathKind::File)
            plat::Files().ClearReadOnly(path);
    }
    plat::FileHandle file = plat::Files().Open(path, mode);
    if (!file) {
        if (fatal)
            RaiseErrorf("Failed to create file: %s", path);
        return nullptr;
    }
    auto* writer = new KFileWriter(file, buffered, path);
    writer->m_keepErrors = (flags & FWF_KeepErrors) != 0;
    if (flags & FWF_WriteBehind) {
        writer->m_writeBehind = true;
        // Offsets start where the file pointer stands, so that writebacks name the right range; a
        // failed Tell counts as 0.
        writer->m_filePointer = std::max<int64_t>(plat::Files().Tell(file), 0);
        writer->m_behind = writer->m_filePointer;
    }
    return writer;
}
