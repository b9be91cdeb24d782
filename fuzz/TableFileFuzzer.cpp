// The data tables: the input is a plain ".csv" table, loaded through
// KTableFile (which writes its enciphered ".tbl"), every cell read with
// every getter, then loaded again from the ".tbl" it wrote, which must give
// the same cells; last, a table that records the columns it reads saves its
// reduced copy. The first byte chooses the separator ("," or tab).

#include "FuzzSupport.h"
#include "KTableFile.h"
#include "MemoryFiles.h"

#include <cstdlib>
#include <cstring>

namespace {

// The cells as text, row by row, read by column name.
KArray<KString> ReadAll(KTableFile& table)
{
    KArray<KString> cells;
    for (int32_t row = -1; row <= table.RowCount(); ++row) {
        for (const KString& column : table.columnNames) {
            cells.Push(KString(table.GetText(row, column.Text())));
            (void)table.GetInt(row, column.Text());
            (void)table.GetFloat(row, column.Text());
            (void)table.GetBool(row, column.Text());
        }
    }
    (void)table.GetText(0, "no such column");
    return cells;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    char separator = (data[0] & 1) ? '\t' : ',';
    FuzzFiles().Put("fuzzed.csv", data + 1, size - 1);
    KArray<KString> plain;
    bool loaded = false;
    {
        KTableFile table("fuzzed", separator, false);
        loaded = table.loaded;
        plain = ReadAll(table);
    }
    if (loaded) {
        // Read again from the ".tbl" the first load wrote.
        (void)FuzzFiles().Delete("fuzzed.csv");
        KTableFile again("fuzzed", separator, false);
        if (!again.loaded)
            abort();
        KArray<KString> enciphered = ReadAll(again);
        if (enciphered.Count() != plain.Count())
            abort();
        for (int32_t i = 0; i < plain.Count(); ++i) {
            if (enciphered[i] != plain[i])
                abort();
        }
    }
    FuzzFiles().Put("used.csv", data + 1, size - 1);
    {
        KTableFile used("used", separator, true);
        if (used.ColumnCount() > 0)
            (void)used.GetInt(0, used.columnNames[used.ColumnCount() / 2].Text());
        (void)used.SaveUsedColumns("used");
    }
    ForgetFuzzState();
    return 0;
}
