#include "KTableFile.h"

#include "KFatal.h"
#include "KFileHelpers.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KParse.h"
#include "KTableFileImage.h"

#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <strings.h>

namespace {

const char kEmptyCell[] = "";

// A line of the plain text: its start and its length without the CR LF.
struct LineSpan {
    char* start;
    int32_t length;
};

// Cuts the text at CR LF pairs, skipping empty lines; a lone CR or LF stays
// in its line. Each line's end (its CR, or the text's NUL) becomes a NUL.
void SplitLines(char* text, int32_t length, KArray<LineSpan>& lines)
{
    char* cursor = text;
    char* end = text + length;
    // Sized first: arrays grow by 3 elements at a time, and a large table
    // has millions of lines.
    int32_t breaks = 0;
    for (char* at = text; (at = static_cast<char*>(memchr(at, '\n', size_t(end - at)))) != nullptr; ++at)
        ++breaks;
    lines.Reserve(breaks + 1);
    while (cursor < end) {
        char* lineEnd = cursor;
        while (true) {
            lineEnd = static_cast<char*>(memchr(lineEnd, '\r', size_t(end - lineEnd)));
            if (!lineEnd || lineEnd[1] == '\n')
                break;
            ++lineEnd;
        }
        if (!lineEnd)
            lineEnd = end;
        if (lineEnd > cursor)
            lines.Push(LineSpan { cursor, int32_t(lineEnd - cursor) });
        *lineEnd = '\0';
        cursor = lineEnd == end ? end : lineEnd + 2;
    }
}

// Calls take(field) for each field of a line, at most `limit` times. A
// separator at the very end of the line adds no field. Each taken field is
// NUL-terminated in place.
template <typename Take>
void CutFields(const LineSpan& line, char separator, int32_t limit, Take take)
{
    char* cursor = line.start;
    char* end = line.start + line.length;
    for (int32_t taken = 0; cursor < end && taken < limit; ++taken) {
        char* fieldEnd = static_cast<char*>(memchr(cursor, separator, size_t(end - cursor)));
        if (!fieldEnd)
            fieldEnd = end;
        *fieldEnd = '\0';
        take(cursor);
        cursor = fieldEnd + 1;
    }
}

// atof does not follow the program's locale here: the tables are written
// with a point, whatever the player's system uses.
double TextToDouble(const char* text)
{
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, nullptr, cLocale);
}

} // namespace

KTableFile::KTableFile(const char* path, char separator, bool recordUsed)
    : recordUsed(recordUsed)
{
    loaded = Load(path, separator);
}

KTableFile::~KTableFile() = default;

bool KTableFile::Load(const char* path, char separator)
{
    KString tbl = KString(path).Concat(".tbl");
    if (!LoadFileBytes(tbl.Text(), text, false)) {
        KArray<uint8_t> plain;
        if (!LoadFileBytes(KString(path).Concat(".csv").Text(), plain, false))
            return false;
        text = EncipherTableImage(plain.Data(), plain.Count());
        // The table that records its columns gets its ".tbl" from
        // SaveUsedColumns, holding only those columns.
        if (!recordUsed)
            (void)WriteFileReplacing(tbl.Text(), text);
    }
    tblPath = tbl;

    if (!DecipherTableImage(text)) {
        text.Destroy();
        return false;
    }
    int32_t count = text.Count();
    if (count == 0 || text[0] > 15 || text[0] >= count)
        RaiseErrorf("fileTable is err......");

    // The plain text runs from byte 1 to the pad; it ends at its first NUL,
    // as the text always has.
    int32_t plainLength = count - 1 - text[0];
    memmove(text.Data(), text.Data() + 1, size_t(plainLength));
    text[plainLength] = '\0';
    return Parse(separator);
}

bool KTableFile::Parse(char separator)
{
    char* plain = reinterpret_cast<char*>(text.Data());
    int32_t length = int32_t(strlen(plain));
    KArray<LineSpan> lines;
    SplitLines(plain, length, lines);
    if (lines.IsEmpty())
        return false;

    columnNames.Empty();
    bool repeated = false;
    CutFields(lines[0], separator, INT32_MAX, [&](const char* name) {
        if (repeated || columnIndex.Find(name)) {
            repeated = true;
            return;
        }
        columnIndex.Set(name, columnNames.Count());
        columnNames.Push(KString(name));
    });
    if (repeated)
        return false;

    int32_t columns = columnNames.Count();
    int32_t rows = lines.Count() - 1;
    // Short rows under a very wide header could ask for more cells than an
    // array can count.
    if (int64_t(rows) * columns > INT32_MAX)
        return false;
    // Cells missing from short rows point at the text's final NUL.
    int32_t emptyCell = length;
    cells.Reserve(rows * columns);
    cells.Resize(rows * columns);
    int32_t* cell = cells.Data();
    for (int32_t row = 0; row < rows; ++row) {
        int32_t* rowEnd = cell + columns;
        CutFields(lines[row + 1], separator, columns, [&](const char* field) { *cell++ = int32_t(field - plain); });
        while (cell < rowEnd)
            *cell++ = emptyCell;
    }
    rowCount = rows;
    return true;
}

int32_t KTableFile::FindColumn(const char* column)
{
    const int32_t* index = column ? columnIndex.Find(column) : nullptr;
    if (!index)
        return -1;
    if (recordUsed && usedColumns.IndexOf(column) < 0)
        usedColumns.Push(KString(column));
    return *index;
}

const char* KTableFile::Cell(int32_t row, const char* column)
{
    int32_t index = FindColumn(column);
    if (index < 0 || row < 0 || row >= rowCount)
        return nullptr;
    return CellText(row, index);
}

KString KTableFile::GetString(int32_t row, const char* column)
{
    return KString(GetText(row, column));
}

const char* KTableFile::GetText(int32_t row, const char* column)
{
    const char* cell = Cell(row, column);
    return cell ? cell : kEmptyCell;
}

int32_t KTableFile::GetInt(int32_t row, const char* column)
{
    return TextToInt(GetText(row, column));
}

double KTableFile::GetFloat(int32_t row, const char* column)
{
    return TextToDouble(GetText(row, column));
}

bool KTableFile::GetBool(int32_t row, const char* column)
{
    return strcasecmp(GetText(row, column), "true") == 0;
}

KName KTableFile::GetName(int32_t row, const char* column)
{
    KString cell = GetString(row, column);
    return cell.IsEmpty() ? KName() : KName::FromText(cell.Text());
}

KObject* KTableFile::GetObject(int32_t row, const char* column, KClass* cls)
{
    KString cell = GetString(row, column);
    if (cell.IsEmpty())
        return nullptr;
    KObject* object = FindObjectByPath(cell.Text());
    if (!object || !object->IsA(cls ? cls : &KObject::StaticClass()))
        return nullptr;
    return object;
}
