/*
 * Gives the program one replaceable layer for reaching files, built on POSIX calls, with paths
 * accepted in backslash form and in whatever letter case. Callers ask Files() for the installed
 * layer; PosixFiles turns each path into one the system can find and leaves an error code per
 * thread, while FaultyFiles wraps it to make chosen calls fail. On top of the layer sit safe
 * replacement of one file, batches of files renamed into place together, and two background
 * queues. Both queues are drained before another layer is installed, since their work uses the
 * layer.
 */
#include "PlatFiles.h"

#include "PlatCodePage.h"
#include "PlatLayerSlot.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <thread>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace plat {

namespace {

// Success does not reset this, so the value means something only after a call has reported
// failure. Code that cleans up after a failure saves it first and puts it back.
thread_local int32_t tLastError = 0;

// Keeps errno as the thread's last error and answers false.
bool Failed()
{
    tLastError = errno;
    return false;
}

// lstat does not follow a link, so a link whose target is gone still counts as present and its
// name is kept as given.
bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // An empty folder stands for the current one; adding a slash here would turn a relative path
    // into one from the root.
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The bytewise first entry of the folder that equals name without regard to case.
bool FindFolded(const std::string& folder, const std::string& name, std::string& match)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    std::string wanted = FoldCase(name.c_str());
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        if (FoldCase(entry->d_name) != wanted)
            continue;
        // readdir gives entries in no fixed order, so the lowest name is kept to make the choice
        // repeatable: with both "Readme" and "README" there, "README" wins because 'E' sorts
        // before 'e'.
        if (!found || strcmp(entry->d_name, match.c_str()) < 0)
            match = entry->d_name;
        found = true;
    }
    closedir(dir);
    return found;
}

// Gives the owner the right to write what lies at the resolved path (a
// regular file only, with fileOnly), where it lacks it; false when the
// system refuses.
bool AddOwnerWrite(const std::string& resolved, bool fileOnly)
{
    struct stat info;
    if (stat(resolved.c_str(), &info) != 0)
        return false;
    // Nothing needs doing for a file the owner can already write, and that counts as success.
    // Otherwise only the one bit is added, so mode 0444 becomes 0644.
    if ((fileOnly && !S_ISREG(info.st_mode)) || (info.st_mode & S_IWUSR))
        return true;
    return chmod(resolved.c_str(), info.st_mode | S_IWUSR) == 0;
}

// Both strings must already be folded, as the comparison is byte for byte. Remembering the last
// '*' alone is enough: once a later star is reached, stretching an earlier one cannot find a match
// that the later one would miss.
bool MatchFolded(const char* pattern, const char* name)
{
    // Iterative glob with one backtrack point for the last '*'.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            // The star swallows one more byte and the rest of the pattern is tried again. For
            // "*ab" on "aab", the first try matches "a" and fails on the second "a"; resume moves
            // to index 1 and "ab" then fits.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be stars, which match nothing
    // at all.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

} // namespace

using FilesSlot = LayerSlot<FileLayer, PosixFiles>;

namespace {

// The thread of FileWorkLater, started with the first work. Made after the
// layer's slot, so it is joined before the slot goes. A child forked while
// the thread ran has no such thread: it does its work itself and leaves the
// thread's state alone (a condition variable the parent's thread waited on
// cannot even be destroyed there).
class FileWorker {
public:
    ~FileWorker()
    {
        // In a forked child the copied thread object still says joinable, though no such thread
        // runs there. Joining it would not work, and destroying it would end the process, so the
        // whole state is released instead.
        if (m_state->thread.joinable() && getpid() != m_owner) {
            // Kept reachable: what the parent's thread owns is no leak here.
            static auto* leftByTheParent = new std::vector<State*>();
            leftByTheParent->push_back(m_state.release());
            return;
        }
        {
            // Set under the mutex, so the thread cannot miss the change between testing its
            // condition and going to sleep.
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->stopping = true;
        }
        m_state->changed.notify_all();
        // Run returns only once the queue is empty, so this join also waits for all work still
        // queued.
        if (m_state->thread.joinable())
            m_state->thread.join();
    }

    void Add(std::function<void()> work)
    {
        State& state = *m_state;
        // Tested before the mutex is touched: in a forked child the mutex may have been copied
        // while locked by a thread that does not exist there.
        if (state.thread.joinable() && getpid() != m_owner) {
            work();
            return;
        }
        std::unique_lock<std::mutex> lock(state.mutex);
        if (!state.thread.joinable()) {
            try {
                // The owner is stored before the thread starts, so the process test holds as soon
                // as the thread is joinable.
                m_owner = getpid();
                state.thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                // No thread: the caller does the work itself.
                lock.unlock();
                // Called without the mutex, so the work may itself call Add. The thread object
                // stays empty after the failure, and the next Add tries to start one again.
                work();
                return;
            }
        }
        // A thread started just above is still held up by the mutex, so its first look at the
        // queue finds this work.
        state.queue.push_back(std::move(work));
        ++state.queued;
        // One condition variable serves both the worker and callers of Finish, so waking a single
        // waiter could wake the wrong one.
        state.changed.notify_all();
    }

    // Waits for the work queued up to now, not for an empty queue. With 5 queued and 3 done it
    // returns when done reaches 5, even if a sixth has come in meanwhile. Work run by this worker
    // must not call it, since that work is counted as done only after it returns and the wait
    // would not end.
    void Finish()
    {
        State& state = *m_state;
        // What the parent had queued is not run in a forked child, so waiting for it there would
        // never end.
        if (state.thread.joinable() && getpid() != m_owner)
            return;
        std::unique_lock<std::mutex> lock(state.mutex);
        uint64_t wanted = state.queued;
        state.changed.wait(lock, [&] { return state.done >= wanted; });
    }

private:
    // Held by pointer so that the destructor can let go of it without destroying the mutex,
    // condition variable and thread inside.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> queue;
        // Both counters only grow. The difference between them is the work waiting or running,
        // which is why Finish can compare totals and need not look at the queue.
        uint64_t queued { 0 };
        uint64_t done { 0 };
        bool stopping { false };
        std::thread thread;
    };

    void Run()
    {
        State& state = *m_state;
        std::unique_lock<std::mutex> lock(state.mutex);
        for (;;) {
            state.changed.wait(lock, [&] { return state.stopping || !state.queue.empty(); });
            // A stop request alone does not end the loop; the queue is emptied first.
            if (state.queue.empty())
                return;
            std::function<void()> work = std::move(state.queue.front());
            state.queue.pop_front();
            // The mutex is free while the work runs, so others can add work or begin waiting in
            // the meantime.
            lock.unlock();
            work();
            // Whatever the work captured is destroyed before it is counted as done, so after
            // Finish returns nothing captured by that work is still held here. It also happens
            // unlocked, in case a destructor calls back.
            work = nullptr;
            lock.lock();
            ++state.done;
            state.changed.notify_all();
        }
    }

    std::unique_ptr<State> m_state { std::make_unique<State>() };
    // The process that started the thread, or 0 before a first start. Comparing it with getpid
    // tells a forked child from the owner.
    std::atomic<pid_t> m_owner { 0 };
};

} // namespace

FileLayer& Files()
{
    return FilesSlot::Instance().Get();
}

namespace {

// The slot is made first, so that it outlives the workers.
FileWorker& TheFileWorker()
{
    FilesSlot::Instance();
    static FileWorker worker;
    return worker;
}

// Has a queue and thread of its own, so writeback requests do not wait behind the work of
// FileWorkLater, and FinishWritebacks waits for these alone.
FileWorker& TheWritebackWorker()
{
    FilesSlot::Instance();
    static FileWorker worker;
    return worker;
}

} // namespace

// The count must be the one the view was made with, as it sets how much is unmapped. A null view
// is accepted and ignored.
void ReleaseFileView(void* view, int64_t count)
{
    if (view)
        munmap(view, size_t(count));
}

void FileWorkLater(std::function<void()> work)
{
    TheFileWorker().Add(std::move(work));
}

void FinishFileWork()
{
    TheWritebackWorker().Finish();
    TheFileWorker().Finish();
}

// The handle is kept as a plain value and does not hold the file open. The file must stay open
// until the request has run; FinishWritebacks waits for that. The layer is looked up when the
// request runs, not when it is queued.
void StartWritebackLater(FileHandle file, int64_t offset, int64_t count)
{
    TheWritebackWorker().Add([file, offset, count] { Files().StartWriteback(file, offset, count); });
}

void FinishWritebacks()
{
    TheWritebackWorker().Finish();
}

std::unique_ptr<FileLayer> InstallFiles(std::unique_ptr<FileLayer> layer)
{
    // Queued work closes files through the layer that opened them.
    FinishFileWork();
    return FilesSlot::Instance().Install(std::move(layer));
}

// Paths

std::string ToSystemPath(const char* path)
{
    std::string result = path ? path : "";
    // A GBK character can have 0x5C, the code of a backslash, as its second byte; turning it into
    // a slash would break the character and split the path. A lead byte at the very end has no
    // partner and is treated as a single byte.
    for (size_t i = 0; i < result.size(); ++i) {
        if (IsGbkLeadByte((unsigned char)result[i]) && i + 1 < result.size())
            ++i;   // the second byte of a double-byte character is never a separator
        else if (result[i] == '\\')
            result[i] = '/';
    }
    return result;
}

// Folds ASCII letters only and keeps the length unchanged. The second byte of a double-byte
// character may fall in the range 'A' to 'Z', and changing it would make a different character, so
// it is skipped.
std::string FoldCase(const char* text)
{
    std::string result = text ? text : "";
    for (size_t i = 0; i < result.size(); ++i) {
        unsigned char byte = (unsigned char)result[i];
        if (IsGbkLeadByte(byte) && i + 1 < result.size())
            ++i;
        else if (byte >= 'A' && byte <= 'Z')
            result[i] = char(byte - 'A' + 'a');
    }
    return result;
}

// Goes from cheap to costly: the path as given, then a search of the last folder, then a walk over
// every component. It does not fail; a part that is not found keeps the spelling it was given, so
// the result can also name a file yet to be made.
std::string ResolvePath(const char* path)
{
    std::string given = ToSystemPath(path);
    if (given.empty() || Exists(given))
        return given;
    // Mostly a file about to be made in a folder named as it is: only the
    // folder is read, not every folder on the way.
    size_t slash = given.rfind('/');
    // Leaves out paths with no folder, names directly under the root and paths ending in a slash;
    // the walk below handles these.
    if (slash != std::string::npos && slash > 0 && slash + 1 < given.size()) {
        std::string folder = given.substr(0, slash);
        std::string name = given.substr(slash + 1);
        if (name != "." && name != ".." && Exists(folder)) {
            std::string match;
            return FindFolded(folder, name, match) ? JoinPath(folder, match) : given;
        }
    }

    // Each component is taken as spelled if it exists, otherwise by its folded match. With
    // "data/maps" on the disk, "Data/MAPS/a.txt" grows from "data" to "data/maps" and then to the
    // file.
    std::string resolved = given[0] == '/' ? "/" : "";
    size_t start = given[0] == '/' ? 1 : 0;
    // After the last component start is one past the size, which ends the loop.
    while (start <= given.size()) {
        size_t end = given.find('/', start);
        if (end == std::string::npos)
            end = given.size();
        std::string component = given.substr(start, end - start);
        start = end + 1;
        if (component.empty())
            continue;
        std::string candidate = JoinPath(resolved, component);
        std::string match;
        if (component == "." || component == ".." || Exists(candidate)) {
            resolved = candidate;
        } else if (FindFolded(resolved, component, match)) {
            resolved = JoinPath(resolved, match);
        } else {
            // Nothing of that name: the rest stays as given.
            resolved = candidate;
            // Nothing can exist below a missing component, so searching on is pointless. If "New"
            // is missing in "data/New/Sub/x", the remaining "Sub/x" is appended as it stands.
            if (start <= given.size())
                resolved = JoinPath(resolved, given.substr(start));
            break;
        }
    }
    // The walk drops empty components and with them a closing slash, which is put back here.
    if (given.back() == '/' && (resolved.empty() || resolved.back() != '/'))
        resolved += '/';
    return resolved;
}

bool MatchWildcard(const char* pattern, const char* name)
{
    std::string foldedPattern = FoldCase(pattern);
    std::string foldedName = FoldCase(name);
    if (MatchFolded(foldedPattern.c_str(), foldedName.c_str()))
        return true;
    // "x.*" also matches "x", and "x." matches only names without a point.
    bool hasPoint = foldedName.find('.') != std::string::npos;
    size_t length = foldedPattern.size();
    // The cut pattern is tried only on names without a point, so "*.*" becomes "*" and finds
    // "README" as well.
    if (!hasPoint && length >= 2 && foldedPattern.compare(length - 2, 2, ".*") == 0)
        return MatchFolded(foldedPattern.substr(0, length - 2).c_str(), foldedName.c_str());
    if (!hasPoint && length >= 1 && foldedPattern.back() == '.')
        return MatchFolded(foldedPattern.substr(0, length - 1).c_str(), foldedName.c_str());
    return false;
}

// The separator stays on the result, so a name can be appended directly: "a\b\c.txt" gives "a\b\".
// A bare name gives an empty string.
std::string FolderOfPath(const char* path)
{
    std::string text = path ? path : "";
    size_t separator = text.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : text.substr(0, separator + 1);
}

std::string BaseNameOfPath(const char* path)
{
    std::string text = path ? path : "";
    size_t separator = text.find_last_of("\\/");
    if (separator != std::string::npos)
        text.erase(0, separator + 1);
    // Cuts at the first point, not the last: "maps\town.v2.txt" gives "town", and a name that
    // begins with a point gives an empty string.
    size_t point = text.find('.');
    if (point != std::string::npos)
        text.erase(point);
    return text;
}

namespace {
// Guards the two values below, which must change together.
std::mutex gModuleMutex;
std::string gModuleOverride;
bool gModuleOverridden = false;
}

// The capacity includes the terminating zero, so "/abc" needs 5. A folder that does not fit gives
// an empty string, not a shortened path.
std::string CurrentFolder(int32_t capacity)
{
    if (capacity <= 0)
        return {};
    std::vector<char> buffer(size_t(capacity), '\0');
    if (!getcwd(buffer.data(), buffer.size()))
        return {};
    return std::string(buffer.data());
}

// When the file cannot be opened, bytes keeps its old content; it is replaced only after reading
// has ended.
bool ReadFileBytes(const char* path, std::string& bytes)
{
    FileLayer& files = Files();
    FileHandle file = files.Open(path, FileOpen::Read);
    if (!file)
        return false;
    std::string content;
    char buffer[4096];
    int32_t count;
    while ((count = files.Read(file, buffer, sizeof buffer)) > 0)
        content.append(buffer, size_t(count));
    files.Close(file);
    bytes = std::move(content);
    return true;
}

namespace {

// The folder part of a path for SyncFolder; "." for a bare name.
std::string FolderForSync(const char* path)
{
    std::string folder = FolderOfPath(path);
    return folder.empty() ? std::string(".") : folder;
}

// A written file's bytes to the disk, through a handle of its own.
bool SyncWrittenFile(FileLayer& files, const char* path)
{
    FileHandle file = files.Open(path, FileOpen::Read);
    if (!file)
        return false;
    // fsync works on the file, not on what one handle wrote, so a handle opened for reading
    // flushes bytes written earlier through another.
    bool synced = files.Sync(file);
    int32_t code = LastError();
    files.Close(file);
    SetLastError(code);
    return synced;
}

} // namespace

// Writes the new content beside the target and renames it over. The old file stays whole until the
// rename, and whoever opens the path finds either the old content or the new. On failure the aside
// file is deleted and the last error is that of the step that failed.
bool ReplaceFileBytes(const char* path, std::string_view bytes, Durability durability)
{
    FileLayer& files = Files();
    std::string temporary = AsideName(path);
    FileHandle file = files.Open(temporary.c_str(), FileOpen::CreateWritable);
    if (!file)
        return false;
    bool written = files.Write(file, bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size());
    // Must come before the rename; otherwise a power cut could leave the new name on a file whose
    // bytes never reached the disk.
    if (written && durability == Durability::Durable)
        written = files.Sync(file);
    int32_t code = LastError();
    files.Close(file);
    SetLastError(code);
    if (written && files.Rename(temporary.c_str(), path)) {
        // The rename itself is durable only once the folder is flushed. The result is ignored
        // because the new content is already in place.
        if (durability == Durability::Durable)
            (void)files.SyncFolder(FolderForSync(path).c_str());
        return true;
    }
    code = LastError();
    (void)files.Delete(temporary.c_str());
    SetLastError(code);
    return false;
}

// The name lies in the same folder as the target, which lets a rename replace it without crossing
// file systems. It is fixed for each path, so two writers of one path at the same time would share
// it. The path must not be null.
std::string AsideName(const char* path)
{
    return std::string(path) + ".tmp";
}

// Takes every file ending in ".tmp", whoever made it, including those of a batch not yet
// committed. Call it only when no replacement or batch is under way in that folder.
int32_t RemoveAsideFiles(const char* folder)
{
    FileLayer& files = Files();
    std::string base(folder);
    if (!base.empty() && base.back() != '\\' && base.back() != '/')
        base += '\\';
    int32_t removed = 0;
    for (const std::string& name : files.List((base + "*.tmp").c_str(), true, false))
        removed += files.Delete((base + name).c_str()) ? 1 : 0;
    return removed;
}

FileBatch::~FileBatch()
{
    // Work handed to AfterCommit is checked on its own, since a batch without files may still have
    // some that must be told the outcome.
    if (!IsEmpty() || !m_after.empty())
        Abandon();
}

// Returns the aside name, to which the caller writes the content. It must be fully written before
// Commit, which only syncs and renames.
std::string FileBatch::Add(const char* path)
{
    m_files.emplace_back(path);
    return AsideName(path);
}

void FileBatch::DeleteAtCommit(const char* path)
{
    m_deletes.emplace_back(path);
}

void FileBatch::AfterCommit(std::function<void(bool placed)> work)
{
    m_after.push_back(std::move(work));
}

bool FileBatch::Commit()
{
    FileLayer& files = Files();
    // All on the disk before the first rename: a power cut then finds the
    // old set or the new one.
    for (const std::string& path : m_files) {
        if (!SyncWrittenFile(files, AsideName(path.c_str()).c_str())) {
            int32_t code = LastError();
            Abandon();
            SetLastError(code);
            return false;
        }
    }
    std::vector<std::string> folders;
    size_t placed = 0;
    // Stops at the first rename that fails. If the second of three fails, placed is 1: the first
    // file stays new, the aside files of the other two are deleted, no deletions are made and the
    // result is false.
    for (; placed < m_files.size(); ++placed) {
        const std::string& path = m_files[placed];
        if (!files.Rename(AsideName(path.c_str()).c_str(), path.c_str()))
            break;
        std::string folder = FolderForSync(path.c_str());
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    bool whole = placed == m_files.size();
    // The clean-up calls below may set an error of their own, so the one from the rename is kept
    // and put back at the end.
    int32_t code = LastError();
    for (size_t i = placed; i < m_files.size(); ++i)
        (void)files.Delete(AsideName(m_files[i].c_str()).c_str());
    if (whole) {
        for (const std::string& path : m_deletes) {
            if (files.Kind(path.c_str()) == PathKind::File)
                (void)files.Delete(path.c_str());
        }
    }
    for (const std::string& folder : folders)
        (void)files.SyncFolder(folder.c_str());
    // Cleared before the callbacks run, so one that looks at the batch or adds to it finds these
    // lists empty.
    m_files.clear();
    m_deletes.clear();
    Finish(whole);
    SetLastError(code);
    return whole;
}

void FileBatch::Abandon()
{
    FileLayer& files = Files();
    int32_t code = LastError();
    for (const std::string& path : m_files)
        (void)files.Delete(AsideName(path.c_str()).c_str());
    m_files.clear();
    m_deletes.clear();
    Finish(false);
    SetLastError(code);
}

void FileBatch::Finish(bool placed)
{
    // Taken out of the member first, so work that calls AfterCommit does not change the list being
    // walked.
    std::vector<std::function<void(bool)>> after = std::move(m_after);
    m_after.clear();
    for (auto& work : after)
        work(placed);
}

std::string ModuleFileName()
{
    {
        std::lock_guard<std::mutex> guard(gModuleMutex);
        if (gModuleOverridden)
            return gModuleOverride;
    }
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    // readlink writes no terminating zero, so the length has to come from its result.
    return std::string(buffer, size_t(length));
}

// Null removes the override and brings back the real program path; an empty string is an override
// like another and is returned as such.
void SetModuleFileName(const char* path)
{
    std::lock_guard<std::mutex> guard(gModuleMutex);
    gModuleOverridden = path != nullptr;
    gModuleOverride = path ? path : "";
}

int32_t LastError()
{
    return tLastError;
}

void SetLastError(int32_t code)
{
    tLastError = code;
}

std::string ErrorMessage(int32_t code)
{
    char buffer[256];
    // This is the GNU form, which returns the text and may leave the buffer unused, so the result
    // is what counts.
    return strerror_r(code, buffer, sizeof buffer);
}

// PosixFiles

FileHandle PosixFiles::Open(const char* path, FileOpen mode)
{
    // A file read where it is named as given is the one ResolvePath gives,
    // at one look less; one missing there is looked for without regard to
    // case, as below.
    int fd = -1;
    std::string resolved = ToSystemPath(path);
    if (mode == FileOpen::Read)
        fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        resolved = ResolvePath(path);
    int flags = O_CLOEXEC;
    switch (mode) {
    case FileOpen::Read: flags |= O_RDONLY; break;
    case FileOpen::CreateAlways:
    case FileOpen::CreateWritable: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case FileOpen::OpenAppend: flags |= O_RDWR | O_CREAT; break;
    // A file that differs only in case also makes this fail, because ResolvePath has already
    // turned the name into the existing one.
    case FileOpen::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    // A file that is missing or stays read-only fails at the open.
    if (mode == FileOpen::CreateWritable)
        (void)AddOwnerWrite(resolved, true);
    if (fd < 0)
        fd = open(resolved.c_str(), flags, 0644);
    if (fd < 0) {
        Failed();
        return {};
    }
    struct stat info;
    // The system lets a folder be opened for reading, so it has to be refused here.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        tLastError = EISDIR;
        return {};
    }
    // Not O_APPEND: a later Seek must still be able to move the pointer.
    if (mode == FileOpen::OpenAppend && lseek(fd, 0, SEEK_END) < 0) {
        // The error is taken before close, which may overwrite errno.
        Failed();
        close(fd);
        return {};
    }
    return FileHandle { fd };
}

void PosixFiles::StartWriteback(FileHandle file, int64_t offset, int64_t count)
{
#ifdef __linux__
    // This only starts the writing and does not wait for it; Sync is what makes the bytes durable.
    if (file && count > 0)
        (void)sync_file_range(file.fd, offset, count, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)offset;
    (void)count;
#endif
}

void PosixFiles::Close(FileHandle file)
{
    if (file)
        close(file.fd);
}

namespace {

// Reads until count bytes are in, the file ends or an error comes;
// readSome(to, most, done) reads at most most bytes to to, done being in.
template <class ReadSome>
int32_t ReadUntilDone(void* data, int32_t count, ReadSome readSome)
{
    int32_t done = 0;
    while (done < count) {
        ssize_t got = readSome(static_cast<char*>(data) + done, size_t(count - done), done);
        // A signal came before anything was read, so the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            Failed();
            break;
        }
        if (got == 0)
            break;
        done += int32_t(got);
    }
    // An error after some bytes still gives the number read, with the error kept for LastError.
    // The callers answer -1 only for a bad handle or argument.
    return done;
}

} // namespace

int32_t PosixFiles::Read(FileHandle file, void* data, int32_t count)
{
    if (!file || count < 0) {
        tLastError = EBADF;
        return -1;
    }
    return ReadUntilDone(data, count, [&](char* to, size_t most, int32_t) { return read(file.fd, to, most); });
}

int32_t PosixFiles::ReadAt(FileHandle file, void* data, int32_t count, int64_t offset)
{
    if (!file || count < 0 || offset < 0) {
        tLastError = EBADF;
        return -1;
    }
    // pread leaves the file's position alone, so this does not disturb Read and Seek on the same
    // handle. The offset moves on by what is already in.
    return ReadUntilDone(data, count, [&](char* to, size_t most, int32_t done) {
        return pread(file.fd, to, most, off_t(offset + done));
    });
}

int32_t PosixFiles::Write(FileHandle file, const void* data, int32_t count)
{
    if (!file || count < 0) {
        tLastError = EBADF;
        return -1;
    }
    int32_t done = 0;
    while (done < count) {
        ssize_t put = write(file.fd, static_cast<const char*>(data) + done, size_t(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        // A write that takes nothing without an error is reported as a full disk; trying again
        // could loop forever.
        if (put <= 0) {
            if (put < 0)
                Failed();
            else
                tLastError = ENOSPC;
            break;
        }
        done += int32_t(put);
    }
    return done;
}

bool PosixFiles::Seek(FileHandle file, int64_t position)
{
    if (!file || position < 0) {
        tLastError = !file ? EBADF : EINVAL;
        return false;
    }
    if (lseek(file.fd, off_t(position), SEEK_SET) < 0)
        return Failed();
    return true;
}

int64_t PosixFiles::Tell(FileHandle file)
{
    off_t position = file ? lseek(file.fd, 0, SEEK_CUR) : -1;
    if (position < 0)
        tLastError = file ? errno : EBADF;
    return position;
}

int64_t PosixFiles::Size(FileHandle file)
{
    struct stat info;
    if (!file || fstat(file.fd, &info) != 0) {
        tLastError = file ? errno : EBADF;
        return -1;
    }
    return info.st_size;
}

void* PosixFiles::ViewFile(FileHandle file, int64_t count)
{
    // A view past the file's end would fault where a read comes up short.
    if (count <= 0 || Size(file) < count)
        return nullptr;
    // The mapping is private, so changes made in the view stay in memory and do not reach the
    // file. It is given back with ReleaseFileView and the same count.
    void* view = mmap(nullptr, size_t(count), PROT_READ | PROT_WRITE, MAP_PRIVATE, file.fd, 0);
    if (view == MAP_FAILED) {
        Failed();
        return nullptr;
    }
    return view;
}

PathKind PosixFiles::Kind(const char* path)
{
    struct stat info;
    // A path found as given is what ResolvePath gives, at one look less.
    if (stat(ToSystemPath(path).c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::File;
    if (stat(ResolvePath(path).c_str(), &info) != 0) {
        Failed();
        return PathKind::Missing;
    }
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::File;
}

bool PosixFiles::ClearReadOnly(const char* path)
{
    if (!AddOwnerWrite(ResolvePath(path), false))
        return Failed();
    return true;
}

bool PosixFiles::Delete(const char* path)
{
    if (unlink(ResolvePath(path).c_str()) != 0)
        return Failed();
    return true;
}

bool PosixFiles::Rename(const char* from, const char* to)
{
    // Both names are resolved, so an existing target in another letter case is the one replaced,
    // and it keeps its spelling.
    if (rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) != 0)
        return Failed();
    return true;
}

bool PosixFiles::Sync(FileHandle file)
{
    if (!file) {
        tLastError = EBADF;
        return false;
    }
    while (fsync(file.fd) != 0) {
        if (errno != EINTR)
            return Failed();
    }
    return true;
}

bool PosixFiles::SyncFolder(const char* path)
{
    int fd = open(ResolvePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Failed();
    // Some file systems refuse a folder's fsync; the rename stands anyway.
    bool synced = fsync(fd) == 0 || errno == EINVAL;
    if (!synced)
        Failed();
    close(fd);
    return synced;
}

bool PosixFiles::MakeDirectory(const char* path)
{
    std::string resolved = ResolvePath(path);
    if (mkdir(resolved.c_str(), 0755) == 0)
        return true;
    // Saved because the stat below may change errno. A folder already there counts as success,
    // while a file of that name fails with EEXIST.
    int code = errno;
    struct stat info;
    if (code == EEXIST && stat(resolved.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    tLastError = code;
    return false;
}

bool PosixFiles::RemoveFolder(const char* path)
{
    if (rmdir(ResolvePath(path).c_str()) != 0)
        return Failed();
    return true;
}

bool PosixFiles::Link(const char* existing, const char* name)
{
    if (link(ResolvePath(existing).c_str(), ResolvePath(name).c_str()) != 0)
        return Failed();
    return true;
}

int64_t PosixFiles::FreeSpace(const char* path)
{
    struct statvfs info;
    if (statvfs(ResolvePath(path).c_str(), &info) != 0) {
        Failed();
        return -1;
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000.
    return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

std::vector<std::string> PosixFiles::List(const char* pattern, bool includeFiles, bool includeFolders)
{
    std::vector<std::string> names;
    if (!includeFiles && !includeFolders)
        return names;
    std::string given = ToSystemPath(pattern);
    size_t separator = given.rfind('/');
    // Wildcards work in the last component alone; "Maps\*.txt" lists the folder "Maps/" with the
    // pattern "*.txt". The names returned carry no folder.
    std::string folder = separator == std::string::npos ? "." : given.substr(0, separator + 1);
    std::string namePattern = separator == std::string::npos ? given : given.substr(separator + 1);
    if (namePattern.empty())
        return names;
    folder = ResolvePath(folder.c_str());
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        Failed();
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || !MatchWildcard(namePattern.c_str(), name))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems do not report a type, and a link has to be followed to learn what it
        // points to. A link without a target counts as a file.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info;
            isFolder = stat(JoinPath(folder, name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (isFolder ? includeFolders : includeFiles)
            names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool FileLayer::Unsupported()
{
    tLastError = ENOTSUP;
    return false;
}

// FaultyFiles

namespace {

// Counts a call of a kind; true when it is to fail. A stop ends the
// process here, as a kill at that moment would.
bool CountedFault(int64_t& calls, int64_t failAt, int64_t stopAt, int32_t errorCode)
{
    // Calls are counted from 1 and a limit of 0 is off. With failAt 3 the first two calls pass,
    // the third fails and the fourth passes again.
    ++calls;
    if (stopAt > 0 && calls == stopAt)
        _exit(FaultyFiles::kStopExitCode);
    if (failAt > 0 && calls == failAt) {
        tLastError = errorCode;
        return true;
    }
    return false;
}

} // namespace

// Numbers all changes in one sequence, whatever their kind. With failAt 2 only the second is
// refused; with stopAt 2 the second and all after it are, as if the disk had gone. A negative
// stopAt turns stopping off.
bool FaultyFiles::MayChange(const char* what, const char* path, const char* other)
{
    int64_t number = ++m_changes;
    bool stopped = faults.stopAt >= 0 && number >= faults.stopAt;
    if (!stopped && number != faults.failAt)
        return true;
    // Only the change that hits a limit is noted, so those refused after a stop do not overwrite
    // its description.
    if (number == faults.stopAt || number == faults.failAt) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopped = std::string(what) + " " + (path ? path : "") + (other ? std::string(" ") + other : "");
    }
    tLastError = faults.errorCode;
    return false;
}

std::string FaultyFiles::Stopped() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stopped;
}

FileHandle FaultyFiles::Open(const char* path, FileOpen mode)
{
    if (!faults.unopenable.empty() && path && strstr(path, faults.unopenable.c_str())) {
        tLastError = faults.errorCode;
        return {};
    }
    if (mode != FileOpen::Read && !MayChange("open", path))
        return {};
    FileHandle file = PosixFiles::Open(path, mode);
    if (file && !faults.unbudgeted.empty() && path && strstr(path, faults.unbudgeted.c_str())) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_unbudgeted.push_back(file.fd);
    }
    return file;
}

void FaultyFiles::Close(FileHandle file)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Must go before the real close: the system reuses descriptor numbers, and a file opened
        // next could otherwise inherit the exemption.
        std::erase(m_unbudgeted, file.fd);
    }
    PosixFiles::Close(file);
}

bool FaultyFiles::ClearReadOnly(const char* path)
{
    return MayChange("clear-read-only", path) && PosixFiles::ClearReadOnly(path);
}

bool FaultyFiles::Delete(const char* path)
{
    // The count for this kind comes first, so a deletion failed here does not use up a number in
    // MayChange.
    if (CountedFault(deletes, faults.failDeleteAt, faults.stopDeleteAt, faults.errorCode))
        return false;
    return MayChange("delete", path) && PosixFiles::Delete(path);
}

bool FaultyFiles::Rename(const char* from, const char* to)
{
    if (CountedFault(renames, faults.failRenameAt, faults.stopRenameAt, faults.errorCode))
        return false;
    return MayChange("rename", from, to) && PosixFiles::Rename(from, to);
}

bool FaultyFiles::MakeDirectory(const char* path)
{
    return MayChange("make-folder", path) && PosixFiles::MakeDirectory(path);
}

bool FaultyFiles::RemoveFolder(const char* path)
{
    return MayChange("remove-folder", path) && PosixFiles::RemoveFolder(path);
}

bool FaultyFiles::Link(const char* existing, const char* name)
{
    if (faults.noLinks)
        return Unsupported();
    return MayChange("link", existing, name) && PosixFiles::Link(existing, name);
}

int64_t FaultyFiles::FreeSpace(const char* path)
{
    return faults.freeSpace >= 0 ? faults.freeSpace : PosixFiles::FreeSpace(path);
}

namespace {

// Runs a read or write of at most what the budget (-1: no limit) still
// allows, spends what was done and reports a short count as the set error.
template <class Transfer>
int32_t WithinBudget(int64_t& budget, int32_t count, int32_t errorCode, Transfer transfer)
{
    // With a budget of 10, a write of 8 leaves 2; the next write of 8 does 2 and reports the
    // error, and later ones do 0.
    int32_t allowed = budget >= 0 && count > budget ? int32_t(budget) : count;
    int32_t done = transfer(allowed);
    if (budget >= 0 && done > 0)
        budget -= done;
    // Set after the transfer, so it replaces an error the transfer itself may have left.
    if (allowed < count)
        tLastError = errorCode;
    return done;
}

} // namespace

int32_t FaultyFiles::Read(FileHandle file, void* data, int32_t count)
{
    return WithinBudget(faults.readBudget, count, faults.errorCode,
                        [&](int32_t allowed) { return PosixFiles::Read(file, data, allowed); });
}

int32_t FaultyFiles::Write(FileHandle file, const void* data, int32_t count)
{
    if (CountedFault(writes, faults.failWriteAt, faults.stopWriteAt, faults.errorCode))
        return 0;
    if (!MayChange("write", std::to_string(file.fd).c_str()))
        return 0;
    bool unbudgeted;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        unbudgeted = std::find(m_unbudgeted.begin(), m_unbudgeted.end(), file.fd) != m_unbudgeted.end();
    }
    // An exempt file skips the budget only; the two fault checks above still apply to it.
    if (unbudgeted)
        return PosixFiles::Write(file, data, count);
    return WithinBudget(faults.writeBudget, count, faults.errorCode,
                        [&](int32_t allowed) { return PosixFiles::Write(file, data, allowed); });
}

bool FaultyFiles::Seek(FileHandle file, int64_t position)
{
    if (faults.failSeek) {
        tLastError = faults.errorCode;
        return false;
    }
    return PosixFiles::Seek(file, position);
}

} // namespace plat
