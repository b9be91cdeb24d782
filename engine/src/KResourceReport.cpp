/*
 * Collects missing file paths, without duplicates, and a running text report, both guarded by one
 * lock that each function here takes for itself.
 */
#include "KResourceReport.h"

#include "KFileHelpers.h"

#include <cstring>
#include <mutex>

KArray<KString> MissingFileList;
KString ResourceReport;

namespace {

std::mutex& RecordsLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

void ReportMissingFile(const KString& path)
{
    std::lock_guard guard(RecordsLock());
    for (const KString& known : MissingFileList)
        if (known.Length() == path.Length() && std::memcmp(known.Text(), path.Text(), size_t(path.Length())) == 0)
            return;
    MissingFileList.Push(path);
}

void AppendResourceReport(const char* text)
{
    std::lock_guard guard(RecordsLock());
    ResourceReport.Append(text);
}

int32_t MissingFileCount()
{
    std::lock_guard guard(RecordsLock());
    return MissingFileList.Count();
}

KString CopyResourceReport()
{
    std::lock_guard guard(RecordsLock());
    return ResourceReport;
}

bool WriteResourceReport(const char* path)
{
    // The copy is made under the lock, which is released before the file is written, so a slow
    // disk does not hold up threads that are reporting.
    return SaveTextFile(path, CopyResourceReport());
}

void ClearResourceRecords()
{
    std::lock_guard guard(RecordsLock());
    MissingFileList.Empty();
    ResourceReport.Clear();
}
