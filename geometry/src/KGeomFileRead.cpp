/*
 * Reads a length-prefixed name, leaving the caller's value untouched if the length or text does
 * not fit.
 */
#include "KGeomFileRead.h"

void KGeomFileRead::Name(KName& name)
{
    uint16_t length = 0;
    if (!Fits(1, 2))
        return;
    ArchiveU16(m_archive, length);
    if (!Fits(length, 1))
        return;
    KArray<char> text(int32_t(length) + 1);
    m_archive.Serialize(text.Data(), length);
    name = KName::FromText(text.Data());
}
