/*
 * Holds one process-wide table from property names to their display texts, filled from a
 * comma-separated file; each load replaces the earlier contents.
 */
#include "KPropertyTranslations.h"

#include "KMap.h"
#include "KTableFile.h"

namespace {

KMap<KString, KString>& Translations()
{
    static KMap<KString, KString> map;
    return map;
}

} // namespace

void LoadPropertyTranslations(const char* path)
{
    KTableFile table(path, ',', false);
    KMap<KString, KString>& map = Translations();
    map.Clear();
    const int32_t names = table.ColumnNumber("propName");
    const int32_t texts = table.ColumnNumber("translate");
    for (int32_t row = 0; row < table.RowCount(); ++row) {
        const char* text = table.GetTextAt(row, texts);
        // A row with an empty text adds no entry, so it cannot blank out a name set before.
        if (*text)
            map.Set(KString(table.GetTextAt(row, names)), KString(text));
    }
}

void ClearPropertyTranslations()
{
    Translations().Clear();
}

KString Translate(const char* name)
{
    return Translations().FindCopy(name);
}
