#include "KFileHelpers.h"

#include "KFileArchive.h"
#include "KLog.h"
#include "KPlatform.h"
#include "PlatFiles.h"

#include <algorithm>
#include <memory>
#include <strings.h>
#include <cstring>
#include <utility>

namespace {

// Reads the whole file into `size` bytes that `reserve` provides; the
// helpers open without the fatal message and report false instead.
template <typename Reserve>
bool ReadWholeFile(const char* path, bool buffered, Reserve reserve)
{
    std::unique_ptr<KFileReader> reader(OpenFileReader(path, buffered, false));
    if (!reader)
        return false;
    int32_t size = reader->TotalSize();
    reader->Serialize(reserve(size), size);
    return true;
}

// Aside and renamed: a full disk keeps the old file and ends only this write.
bool WriteWholeFile(const char* path, const void* data, int32_t size)
{
    if (plat::ReplaceFileBytes(path, std::string_view(static_cast<const char*>(data), size_t(std::max(size, 0)))))
        return true;
    LogLine("Failed to write \"%s\": %s", path, plat::ErrorMessage(plat::LastError()).c_str());
    return false;
}

} // namespace

bool ReadTextFile(const char* path, KString& text)
{
    KString content;
    if (!ReadWholeFile(path, false, [&](int32_t size) {
            content.Allocate(size);
            return content.Data();
        }))
        return false;
    text = std::move(content);
    return true;
}

bool SaveTextFile(const char* path, const KString& text)
{
    return WriteWholeFile(path, text.Text(), text.Length());
}

bool LoadFileBytes(const char* path, KArray<uint8_t>& bytes, bool buffered)
{
    KArray<uint8_t> content;
    if (!ReadWholeFile(path, buffered, [&](int32_t size) {
            content.Resize(size);
            return content.Data();
        }))
        return false;
    bytes = std::move(content);
    return true;
}

bool SaveFileBytes(const char* path, const KArray<uint8_t>& bytes)
{
    return WriteWholeFile(path, bytes.Data(), bytes.Count());
}

namespace {

// FindFileRecursive's search, where isFile(path) looks whether a file lies
// at the very path (names matched without regard to case).
template <typename IsFile>
bool FindFileWith(const char* folder, const char* name, KString& foundFolder, bool recursive, IsFile& isFile)
{
    // An empty folder is the current one: a pattern of "\name" would search
    // the root of the drive instead.
    KString prefix(folder);
    if (!prefix.IsEmpty())
        prefix += "\\";

    // A file of that very name is what the listing below would find, at the
    // cost of one look instead of reading the whole folder.
    KString path = prefix.Concat(name);
    if (isFile(path.Text())) {
        foundFolder = folder;
        return true;
    }
    KArray<KString> files = ListDirectory(path.Text(), true, false);
    for (const KString& file : files) {
        if (strcasecmp(file.Text(), name) == 0) {
            foundFolder = folder;
            return true;
        }
    }
    if (!recursive)
        return false;
    KArray<KString> folders = ListDirectory(prefix.Concat("*").Text(), false, true);
    for (const KString& sub : folders) {
        if (FindFileWith(prefix.Concat(sub.Text()).Text(), name, foundFolder, true, isFile))
            return true;
    }
    return false;
}

} // namespace

bool FindFileRecursive(const char* folder, const char* name, KString& foundFolder, bool recursive)
{
    auto isFile = [](const char* path) { return plat::Files().Kind(path) == plat::PathKind::File; };
    return FindFileWith(folder, name, foundFolder, recursive, isFile);
}

bool OpenFileRecursive(const char* folder, const char* name, KString& foundFolder, bool recursive, bool buffered,
                       KFileReader*& reader)
{
    reader = nullptr;
    // Where the file lies at the path looked at, the open is the look: the
    // system looks the path up once, not for a look and then the open.
    auto isFile = [&](const char* path) {
        reader = OpenFileReader(path, buffered, false);
        return reader != nullptr;
    };
    if (!FindFileWith(folder, name, foundFolder, recursive, isFile))
        return false;
    if (!reader) {
        KString path = foundFolder.IsEmpty() ? KString(name) : foundFolder.Concat("\\").Concat(name);
        reader = OpenFileReader(path.Text(), buffered, false);
    }
    return true;
}

void ScrambleBytes(uint8_t* bytes, int32_t count)
{
    // A whole group of four exchanges its halves: a little-endian word
    // turned by 16 bits.
    int32_t whole = count & ~3;
    for (int32_t group = 0; group < whole; group += 4) {
        uint32_t word;
        std::memcpy(&word, bytes + group, 4);
        word = ~((word >> 16) | (word << 16));
        std::memcpy(bytes + group, &word, 4);
    }
    if (whole + 2 < count)
        std::swap(bytes[whole], bytes[whole + 2]);
    for (int32_t i = whole; i < count; ++i)
        bytes[i] = uint8_t(~bytes[i]);
}

namespace {

KArray<uint8_t> ScrambledCopy(const KString& text)
{
    KArray<uint8_t> bytes;
    bytes.InsertN(0, reinterpret_cast<const uint8_t*>(text.Text()), text.Length());
    ScrambleBytes(bytes.Data(), bytes.Count());
    return bytes;
}

} // namespace

bool SaveScrambledFile(const char* path, const KString& text)
{
    if (text.IsEmpty())
        return false;
    KArray<uint8_t> bytes = ScrambledCopy(text);
    return WriteWholeFile(path, bytes.Data(), bytes.Count());
}

bool SaveScrambledText(const char* path, const KString& text)
{
    if (text.IsEmpty())
        return false;
    KArray<uint8_t> bytes = ScrambledCopy(text);
    return plat::ReplaceFileBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Count())));
}

KString ScrambledPath(const char* path, const char* scrambledExtension)
{
    KString result(path);
    int32_t nameStart = 0;
    for (int32_t i = 0; i < result.Length(); ++i) {
        if (result[i] == '\\' || result[i] == '/')
            nameStart = i + 1;
    }
    // A point in a folder name, or no point at all, must not cut the path:
    // every such file would share one scrambled twin.
    for (int32_t i = nameStart + 1; i < result.Length(); ++i) {
        if (result[i] == '.') {
            result = result.Left(i);
            break;
        }
    }
    return result.Concat(scrambledExtension);
}

bool LoadScrambledFile(const char* path, const char* scrambledExtension, KString& text)
{
    KString scrambledPath = ScrambledPath(path, scrambledExtension);
    KArray<uint8_t> bytes;
    if (LoadFileBytes(scrambledPath.Text(), bytes, false)) {
        ScrambleBytes(bytes.Data(), bytes.Count());
        text = KString(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
        return true;
    }
    if (!ReadTextFile(path, text))
        return false;
    return SaveScrambledFile(scrambledPath.Text(), text);
}

namespace {

KOutputDevice* gSaveNoticeOutput = nullptr;

} // namespace

KString SaveFailureText(const char* what, int32_t errorCode)
{
    return KString(FormatScratch("Failed to save %s: %s", what, plat::ErrorMessage(errorCode).c_str()));
}

void ReportSaveFailure(const char* text)
{
    LogLine("%s", text);
    if (gSaveNoticeOutput)
        gSaveNoticeOutput->WriteWarning(text);
}

void SetSaveNoticeOutput(KOutputDevice* device)
{
    gSaveNoticeOutput = device;
}

KOutputDevice* SaveNoticeOutput()
{
    return gSaveNoticeOutput;
}
