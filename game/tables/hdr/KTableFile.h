#pragma once
// KTableFile: one data table in memory, read by row number and column name.
//
// A loader constructs it on its own stack with the table's path (without
// extension), reads the cells it needs through the typed getters and lets
// it go. The constructor loads "<path>.tbl" when that file can be read and
// otherwise "<path>.csv", whose enciphered form it then writes as
// "<path>.tbl" for the next run (not with recordUsed: that table gets its
// ".tbl" from SaveUsedColumns). Once a ".tbl" exists the ".csv" is never
// looked at again, even after it changes.
//
// The plain form: lines end with CR LF (a lone CR or LF is an ordinary
// byte); empty lines are skipped; the first line names the columns; fields
// are cut at the separator with no quoting, escapes or trimming; a separator
// at the end of a line adds no field; short rows read as empty cells and
// fields beyond the header are dropped. A repeated column name fails the
// load. Text stays in its raw 8-bit bytes and ends at its first NUL byte.
//
// Getters never fail: a column that is not in the header, a row out of
// range or an empty cell gives the empty value of the getter's type.
//
// The enciphered form is the pad count p, the plain bytes and p zero bytes
// (1 + n + p a multiple of 16), each 16-byte block enciphered twice with
// AES under TableFileKey (TableFileKey.h). A ".tbl" of a length that is no
// multiple of 16 fails the load; an empty one, or one whose pad count is
// wrong, raises the fatal error "fileTable is err......".
//
// One thread per table: the main thread, or a helper doing a batch load
// (TableLoadBatch.h), as long as no cell names an object.

#include "KArray.h"
#include "KMap.h"
#include "KName.h"
#include "KString.h"
#include "KWorkTeam.h"

#include <cstdint>
#include <memory>
#include <optional>

class KClass;
class TableImageReader;
class KObject;

class KTableFile {
public:
    // Loads the table; the object is usable whether or not that worked
    // (`loaded` tells), and after a failed load it has no rows.
    KTableFile(const char* path, char separator, bool recordUsed);
    // The same, a large table cut by team, whose job may go on with the
    // caller's work (StartOnTeam) while the last parts' helpers finish.
    KTableFile(const char* path, char separator, bool recordUsed, KWorkTeam& team);
    // Finishes the team's job first.
    ~KTableFile();
    KTableFile(const KTableFile&) = delete;
    KTableFile& operator=(const KTableFile&) = delete;

    int32_t RowCount() const { return rowCount; }
    int32_t ColumnCount() const { return columnNames.Count(); }

    /// \name Cells. With recordUsed, each call that finds its column records it.
    KString GetString(int32_t row, const char* column);
    // Points into the table; valid while it lives.
    const char* GetText(int32_t row, const char* column);
    // As atoi in the "C" locale.
    int32_t GetInt(int32_t row, const char* column);
    // As atof in the "C" locale.
    double GetFloat(int32_t row, const char* column);
    // True only for "true" in any letter case.
    bool GetBool(int32_t row, const char* column);
    // The none name for an empty cell; new texts enter the name table.
    KName GetName(int32_t row, const char* column);
    // The object the cell names by full name ("package.object"), which may
    // open its package. Null for an empty cell, an unknown object or one that
    // is not a cls (null cls: any object).
    KObject* GetObject(int32_t row, const char* column, KClass* cls);

    /// \name Cells by column number, for loaders that look each column up once
    // The column's number, recorded as a getter records it; -1 when absent.
    int32_t ColumnNumber(const char* column) { return FindColumn(column); }
    // As the getters above; column -1 or a row out of range gives the empty value.
    const char* GetTextAt(int32_t row, int32_t column) const
    {
        // One unsigned compare each also refuses -1.
        if (uint32_t(column) >= uint32_t(cellColumns) || uint32_t(row) >= uint32_t(rowCount))
            return "";
        return rowCells[row].base + rowCells[row].cells[column];
    }
    // One row's cells, its place in the table found once: a loader reads
    // each row's cells in turn.
    struct RowView {
        const char* base;
        const int32_t* cells;   // null for a row out of range
        int32_t columns;
        // As GetTextAt for this row.
        const char* Text(int32_t column) const
        {
            return cells && uint32_t(column) < uint32_t(columns) ? base + cells[column] : "";
        }
    };
    RowView Row(int32_t row) const
    {
        if (uint32_t(row) >= uint32_t(rowCount))
            return RowView { "", nullptr, 0 };
        return RowView { rowCells[row].base, rowCells[row].cells, cellColumns };
    }
    int32_t GetIntAt(int32_t row, int32_t column) const;
    double GetFloatAt(int32_t row, int32_t column) const;
    bool GetBoolAt(int32_t row, int32_t column) const;
    KName GetNameAt(int32_t row, int32_t column) const;
    KObject* GetObjectAt(int32_t row, int32_t column, KClass* cls) const;

    /// \name Work on the team given at construction
    // Starts items [0, count) of work on it, in runs of one, going on with
    // the job that cut the table when there is one: the caller need not wait
    // for a helper still in a part it did itself. False, nothing started,
    // without a team of helpers.
    bool StartOnTeam(KWorkTeam::Work work, void* context, int32_t count);
    // Finishes the team's job.
    void FinishTeam();

    /// \name The reduced copy (tables that set recordUsed)
    // Writes "<path>temp.csv" with only the recorded columns, in header order,
    // separated by "," with every line ending ",\r\n", and its enciphered form
    // as "<path>.tbl". True when the ".tbl" was written, and true at once
    // without recordUsed. False, writing nothing, when "<path>.tbl" can
    // already be read.
    [[nodiscard]] bool SaveUsedColumns(const char* path);

    bool recordUsed { false };
    KString tblPath;                        // "<path>.tbl", whatever form was read
    KArray<KString> usedColumns;            // in the order of their first read
    KMap<KString, int32_t> columnIndex;     // column name to 0-based column number
    KArray<KString> columnNames;            // in header order
    bool loaded { false };

private:
    bool Load(const char* path, char separator);
    // Cuts the plain text, bytes 1 to textEnd of `text` (a NUL there), into
    // the header and the rows.
    bool Parse(char separator, int32_t textEnd);
    // Names the columns from the header line [at, end), cut in place; false
    // for a repeated name.
    bool ReadHeader(char* at, char* end, char separator);
    // A large ".tbl" deciphered and cut part by part on the work team; no
    // value when it is to be read whole instead.
    std::optional<bool> LoadInParts(std::unique_ptr<TableImageReader>& reader, char separator);
    // The cell's column number, recorded when found; -1 when absent.
    int32_t FindColumn(const char* column);
    // A cell by position, both in range.
    const char* CellText(int32_t row, int32_t column) const
    {
        return rowCells[row].base + rowCells[row].cells[column];
    }

    // The deciphered image (the pad count, then the plain text) and a zero
    // behind it; the text is cut in place: separators and line ends became
    // NULs, so each cell is a C string inside it.
    KArray<uint8_t> text;
    // Rows of ColumnCount() cells each, as offsets (half the size of
    // pointers: large tables have millions) into `text` or, for a table cut
    // in parts, into the part's bytes, in blocks of rows.
    KArray<KArray<int32_t>> cellBlocks;
    // Each row's cells and the bytes they count from.
    struct RowCells {
        const char* base;
        const int32_t* cells;
    };
    KArray<RowCells> rowCells;
    // The parts of a table cut in parts, kept while the team may still
    // work on them.
    struct PartsJob;
    std::unique_ptr<PartsJob> m_parts;
    KWorkTeam* m_team { nullptr };
    int32_t rowCount { 0 };
    int32_t cellColumns { 0 };   // cells per row: the column count once cut
};
