#pragma once
// Field by field reading of one geometry file. Every field is checked
// against the bytes the file still holds: once one does not fit, the reader
// is failed and reads nothing more, so a damaged file ends the load instead
// of reading past its end.

#include "KArchive.h"
#include "KArray.h"
#include "KGeomArrays.h"
#include "KName.h"
#include "KPlatform.h"

#include <cstdint>

class KGeomFileRead {
public:
    KGeomFileRead(KArchive& archive, bool background) : m_archive(archive), m_background(background) { }

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    KArchive& Archive() { return m_archive; }
    // True when the file has bytes left (and nothing failed).
    bool HasMore() { return m_ok && !m_archive.AtEnd(); }
    // Fails the reader unless count elements of `bytes` bytes each fit
    // (bytes is at least 1). A count beyond the bytes left cannot fit, and
    // is refused before the product could overflow.
    bool Fits(int64_t count, int64_t bytes)
    {
        const int64_t left = ArchiveBytesLeft(m_archive);
        if (m_ok && (count > left || count * bytes > left))
            m_ok = false;
        return m_ok;
    }

    void Int32(int32_t& value)
    {
        if (Fits(1, 4))
            ArchiveU32(m_archive, value);
    }
    void Float(float& value)
    {
        if (Fits(1, 4))
            ArchiveU32(m_archive, value);
    }
    // A name as its text with a 16-bit length in front.
    void Name(KName& name);
    // One array operator; the reader yields afterwards when it runs in the
    // background.
    template <typename T>
    void Array(bool (*serialize)(KArchive&, KArray<T>&), KArray<T>& array)
    {
        if (!m_ok)
            return;
        if (!serialize(m_archive, array))
            m_ok = false;
        Yield();
    }
    // Gives up the rest of the time slice when reading in the background,
    // so the main thread keeps its frame rate during long loads.
    void Yield()
    {
        if (m_background)
            SleepSeconds(0);
    }

private:
    KArchive& m_archive;
    bool m_background { false };
    bool m_ok { true };
};
