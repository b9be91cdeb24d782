/*
 * Reads and writes settings text in two forms. INI files with sections are parsed once and kept in
 * a cache keyed by path, which the typed getters go through; flat key=value files are read
 * straight into an array on each call and never enter the cache. Both forms share the same line
 * splitting. The getters fall back on the main config path when given none, so LoadMainConfig has
 * to run before such calls. FreeConfigCache ends the life of the cached files.
 */
#include "KConfig.h"

#include "KFatal.h"
#include "KFileHelpers.h"
#include "KMap.h"
#include "KParse.h"
#include "KLog.h"
#include "KPlatform.h"
#include "PlatFiles.h"

#include <cstring>
#include <string_view>
#include <strings.h>

// One parsed INI file; it owns its sections.
class KConfigFile {
public:
    using Section = KMap<KString, KString>;

    KConfigFile() = default;
    // The map holds owning raw pointers, so a copy would delete the same sections a second time.
    KConfigFile(const KConfigFile&) = delete;
    KConfigFile& operator=(const KConfigFile&) = delete;
    ~KConfigFile()
    {
        for (auto& node : sections)
            delete node.value;
    }

    void Parse(const char* text);
    const KString* Find(const char* section, const char* key) const;

    KMap<KString, Section*> sections;
};

namespace {

KMap<KString, KConfigFile*> gConfigCache;
KString gMainConfigPath;

// A file that can't be read is not remembered, so each later lookup tries the disk again.
KConfigFile* FindOrLoadConfigFile(const char* path)
{
    if (KConfigFile* file = gConfigCache.FindValue(path))
        return file;
    return LoadConfigFile(path);
}

// Lines end with CR LF as written, or with a lone LF where the file was
// edited elsewhere; empty lines are dropped.
void SplitSettingsLines(const char* text, KArray<KString>& lines)
{
    lines.Empty();
    for (const char* p = text; *p;) {
        const char* end = std::strchr(p, '\n');
        const char* next = end ? end + 1 : p + std::strlen(p);
        if (!end)
            end = next;
        // For "a=1\r\n\r\nb=2" this yields "a=1", then an empty line that is dropped, then "b=2".
        // The next pointer was taken before end moves back, so the LF is still skipped.
        if (end > p && end[-1] == '\r' && *end == '\n')
            --end;
        if (end > p) {
            // Doubling, as SplitTextLines does, for long files.
            if (lines.Count() == lines.Capacity())
                lines.Reserve(2 * lines.Count() + KArray<KString>::kGrowthSlack);
            lines.Push(KString(p, int32_t(end - p)));
        }
        p = next;
    }
}

void ParseKeyValueText(const char* text, KArray<KKeyValue>& pairs)
{
    KArray<KString> lines;
    SplitSettingsLines(text, lines);
    for (const KString& line : lines) {
        KKeyValue pair;
        if (SplitKeyValue(line, pair.key, pair.value))
            pairs.Push(pair);
    }
}

} // namespace

void KConfigFile::Parse(const char* text)
{
    KArray<KString> lines;
    SplitSettingsLines(text, lines);
    // Null until the first section header, so keys above it are dropped.
    Section* current = nullptr;
    for (const KString& rawLine : lines) {
        KString line = rawLine.Trim(true, true);
        if (line.IsEmpty())
            continue;
        if (line[0] == '[') {
            KString afterBracket = line.Mid(1, line.Length());
            int32_t close = afterBracket.Find("]");
            if (close < 0)
                continue;
            KString name = afterBracket.Left(close).Trim(true, true);
            // A reference to the map's own slot, so the new section is stored by the assignment
            // below. A repeated header finds the existing section and adds to it.
            Section*& section = sections.FindOrAdd(name);
            if (!section)
                section = new Section;
            current = section;
            continue;
        }
        KString key;
        KString value;
        if (current && SplitKeyValue(line, key, value))
            current->Set(key, value);
    }
}

const KString* KConfigFile::Find(const char* section, const char* key) const
{
    Section* found = sections.FindValue(section);
    return found ? found->Find(key) : nullptr;
}

void LoadMainConfig(const char* path)
{
    if (path)
        gMainConfigPath = path;
    else
        gMainConfigPath = KString(GetModuleBaseName()).Concat(".ini");
    if (!gConfigCache.Find(gMainConfigPath) && !LoadConfigFile(gMainConfigPath.Text()))
        RaiseErrorf("Failed to load main config file \"%s\"!", gMainConfigPath.Text());
}

const KString& GetMainConfigPath()
{
    return gMainConfigPath;
}

// The cache owns the returned file. Loading the same path again deletes the earlier one, so don't
// hold on to the pointer across loads or FreeConfigCache.
KConfigFile* LoadConfigFile(const char* path)
{
    KString text;
    if (!ReadTextFile(path, text))
        return nullptr;
    KConfigFile* file = new KConfigFile;
    file->Parse(text.Text());
    // A second load of one path (not through the cache) replaces the first.
    if (KConfigFile* old = gConfigCache.FindValue(path))
        delete old;
    gConfigCache.Set(path, file);
    return file;
}

void FreeConfigCache()
{
    for (auto& node : gConfigCache)
        delete node.value;
    gConfigCache.Clear();
}

// Copies the text out, and leaves value untouched when the file, section or key is missing, so
// callers can set a default beforehand. The bool and int getters keep to the same rule.
bool GetConfigString(const char* section, const char* key, KString& value, const char* path)
{
    KConfigFile* file = FindOrLoadConfigFile(path ? path : gMainConfigPath.Text());
    const KString* found = file ? file->Find(section, key) : nullptr;
    if (!found)
        return false;
    value = *found;
    return true;
}

bool GetConfigBool(const char* section, const char* key, bool& value, const char* path)
{
    KString text;
    if (!GetConfigString(section, key, text, path))
        return false;
    // Only "true", in any case, gives true; "1" or "yes" is found but gives false.
    value = strcasecmp(text.Text(), "true") == 0;
    return true;
}

bool GetConfigInt(const char* section, const char* key, int32_t& value, const char* path)
{
    KString text;
    if (!GetConfigString(section, key, text, path))
        return false;
    value = TextToInt(text.Text());
    return true;
}

bool ReadKeyValueFile(const char* path, KArray<KKeyValue>& pairs)
{
    KString text;
    if (!ReadTextFile(path, text))
        return false;
    ParseKeyValueText(text.Text(), pairs);
    return true;
}

bool ReadScrambledKeyValueFile(const char* path, KArray<KKeyValue>& pairs)
{
    KArray<uint8_t> bytes;
    if (!LoadFileBytes(path, bytes, false))
        return false;
    ScrambleBytes(bytes.Data(), bytes.Count());
    KString text(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
    ParseKeyValueText(text.Text(), pairs);
    return true;
}

// The pairs come from the plain file alone. Failing to save the scrambled copy doesn't fail the
// read.
bool ReadKeyValueFileWithCopy(const char* plainPath, const char* scrambledPath, KArray<KKeyValue>& pairs)
{
    KString text;
    if (!ReadTextFile(plainPath, text))
        return false;
    (void)SaveScrambledText(scrambledPath, text);
    ParseKeyValueText(text.Text(), pairs);
    return true;
}

bool WriteKeyValueFile(const char* path, const KArray<KKeyValue>& pairs)
{
    KString text;
    for (const KKeyValue& pair : pairs) {
        text += pair.key.Text();
        text += "=";
        text += pair.value.Text();
        text += "\r\n";
    }
    // Written beside the file and renamed over it: a failed write (a full
    // disk) keeps the old settings whole.
    if (plat::ReplaceFileBytes(path, std::string_view(text.Text(), size_t(text.Length()))))
        return true;
    // The error is fetched right after the failed write, before another call can change it.
    ReportSaveFailure(FormatScratch("Failed to write \"%s\": %s", path, plat::ErrorMessage(plat::LastError()).c_str()));
    return false;
}
