#include "KTableFile.h"

#include "KFileHelpers.h"
#include "KPlatform.h"
#include "KTableFileImage.h"

#include <cstring>

namespace {

void AppendBytes(KArray<uint8_t>& out, const char* text)
{
    int32_t length = int32_t(strlen(text));
    out.InsertNExact(out.Count(), reinterpret_cast<const uint8_t*>(text), length);
}

} // namespace

bool KTableFile::SaveUsedColumns(const char* path)
{
    if (!recordUsed)
        return true;
    KString tbl = KString(path).Concat(".tbl");
    if (GetFileSizeByName(tbl.Text()) >= 0)
        return false;

    KArray<int32_t> used;
    for (int32_t column = 0; column < ColumnCount(); ++column) {
        if (usedColumns.IndexOf(columnNames[column]) >= 0)
            used.Push(column);
    }
    // Sized first: the item table is large, and growing by single cells
    // would copy it over and over.
    int64_t size = 2;
    for (int32_t column : used)
        size += columnNames[column].Length() + 1;
    for (int32_t row = 0; row < rowCount; ++row) {
        size += 2;
        for (int32_t column : used)
            size += int64_t(strlen(CellText(row, column))) + 1;
    }
    if (size > INT32_MAX)
        return false;

    // Always "," whatever the table's own separator, and after every cell.
    KArray<uint8_t> reduced;
    reduced.Reserve(int32_t(size));
    for (int32_t column : used) {
        AppendBytes(reduced, columnNames[column].Text());
        AppendBytes(reduced, ",");
    }
    AppendBytes(reduced, "\r\n");
    for (int32_t row = 0; row < rowCount; ++row) {
        for (int32_t column : used) {
            AppendBytes(reduced, CellText(row, column));
            AppendBytes(reduced, ",");
        }
        AppendBytes(reduced, "\r\n");
    }

    // The ".tbl" is made from the copy as it lies on the disk.
    KString copyPath = KString(path).Concat("temp.csv");
    (void)WriteFileReplacing(copyPath.Text(), reduced);
    KArray<uint8_t> written;
    if (!LoadFileBytes(copyPath.Text(), written, false))
        return false;
    KArray<uint8_t> image = EncipherTableImage(written.Data(), written.Count());
    return WriteFileReplacing(tbl.Text(), image);
}
