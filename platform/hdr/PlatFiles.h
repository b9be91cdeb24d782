#pragma once
// Files and folders, in place of the system's file calls.
//
// Engine texts keep their backslash paths and may name a file in any letter
// case (the game's data was written on a file system that ignores case).
// Every path given to this layer is first converted to the system's form:
// backslashes become slashes (a 0x5C that is the second byte of a GBK
// character is left alone). A path is used as given when it exists; when
// it does not, each component is looked up without regard to ASCII case,
// folder by folder. Wildcard patterns ("Packages\*", "dir\*.ztx") match
// names the same way. Listings never contain "." and ".." and are sorted
// bytewise so that the "first match" is the same on every run.
//
// Failures answer null, false or -1 and leave the system's error code for
// the calling thread in LastError(). Sharing modes of the original have no
// meaning here: every file may be read by others while it is open.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// An open file; the default handle is closed.
struct FileHandle {
    int32_t fd { -1 };
    explicit operator bool() const { return fd >= 0; }
    bool operator==(const FileHandle&) const = default;
};

// How a file is opened.
enum class FileOpen {
    Read,           // an existing file, for reading only
    CreateAlways,   // created, or emptied when it exists; for writing
    OpenAppend,     // opened or created; the file pointer placed at its end
    CreateNew,      // created; fails when the file exists
    CreateWritable, // as CreateAlways, an existing file first made writable
                    // by its owner (see ClearReadOnly)
};

enum class PathKind { Missing, File, Folder };

class FileLayer {
public:
    virtual ~FileLayer() = default;

    // Files. Read and Write return the bytes moved: fewer than asked at the
    // end of the file or on an error (LastError tells which), -1 for a bad handle.
    virtual FileHandle Open(const char* path, FileOpen mode) = 0;
    virtual void Close(FileHandle file) = 0;
    virtual int32_t Read(FileHandle file, void* data, int32_t count) = 0;
    virtual int32_t Write(FileHandle file, const void* data, int32_t count) = 0;
    // Reads from offset on and leaves the file pointer alone, so several
    // threads may read one file at once. Returns as Read does; -1 also where
    // the layer has no such reads: the caller then seeks and reads.
    virtual int32_t ReadAt(FileHandle, void* /*data*/, int32_t /*count*/, int64_t /*offset*/) { return -1; }
    // Sets the file pointer from the start of the file.
    [[nodiscard]] virtual bool Seek(FileHandle file, int64_t position) = 0;
    // The file pointer, -1 on failure.
    virtual int64_t Tell(FileHandle file) = 0;
    // The size in bytes, -1 on failure.
    virtual int64_t Size(FileHandle file) = 0;
    // Starts writing the range's written bytes to the disk without waiting
    // for them; only a hint, so nothing where there is no disk.
    virtual void StartWriteback(FileHandle, int64_t /*offset*/, int64_t /*count*/) { }
    // The file's first count bytes as memory, without copying them: a
    // private view that writes never reach the file. Null when the layer
    // has none or the file is shorter; the caller then reads them. The view
    // outlives the handle; ReleaseFileView releases it.
    virtual void* ViewFile(FileHandle, int64_t /*count*/) { return nullptr; }
    // Waits until the file's bytes are on the disk (fsync); true where there
    // is no disk.
    virtual bool Sync(FileHandle) { return true; }

    // Names.
    virtual PathKind Kind(const char* path) = 0;
    // Makes the file writable by its owner (the original's "normal" attributes).
    virtual bool ClearReadOnly(const char* path) = 0;
    virtual bool Delete(const char* path) = 0;
    // Renames, replacing an existing target.
    virtual bool Rename(const char* from, const char* to) = 0;
    // Creates one folder level; true also when the folder exists.
    virtual bool MakeDirectory(const char* path) = 0;
    // Waits until the folder's names (a rename into it) are on the disk.
    virtual bool SyncFolder(const char* /*path*/) { return true; }
    // Removes an empty folder.
    virtual bool RemoveFolder(const char*) { return Unsupported(); }
    // Gives an existing file a second name (a hard link): the file stays
    // under both until one is removed or replaced. False where the disk has
    // no such names; the caller then copies or moves.
    virtual bool Link(const char* /*existing*/, const char* /*name*/) { return Unsupported(); }
    // The bytes the user may still write on the disk that holds path; -1
    // when unknown.
    virtual int64_t FreeSpace(const char* /*path*/) { return -1; }
    // The names (without folder) that the pattern's last component matches
    // in the pattern's folder, sorted bytewise; empty when nothing matches.
    virtual std::vector<std::string> List(const char* pattern, bool includeFiles,
                                          bool includeFolders) = 0;

protected:
    // Answers false with "not supported" as the last error.
    static bool Unsupported();
};

// The layer in use: the system's files until another is installed.
FileLayer& Files();
// Installs a layer (null restores the system's); returns the old one.
// Waits first for the file work queued by FileWorkLater.
std::unique_ptr<FileLayer> InstallFiles(std::unique_ptr<FileLayer> layer);

// Releases a view that ViewFile gave, of count bytes.
void ReleaseFileView(void* view, int64_t count);

// Runs work on one background thread, in the order given: for closes that
// wait on the disk (the last close of a replaced file frees its pages and
// waits for their writeback), which the caller need not wait for. The work
// may use the layer in use; it must not queue more work. Work left at the
// program's end is run before the thread is joined.
void FileWorkLater(std::function<void()> work);
// Waits until the work queued so far has run, writebacks included.
void FinishFileWork();
// StartWriteback on a background thread of its own (apart from the work
// above, so that it never waits behind a slow close): the writer of a large
// file goes on while the system allocates and writes what it has written.
void StartWritebackLater(FileHandle file, int64_t offset, int64_t count);
// Waits until the writebacks queued so far have been started; before the
// file is closed.
void FinishWritebacks();

// The system's files (POSIX).
class PosixFiles : public FileLayer {
public:
    FileHandle Open(const char* path, FileOpen mode) override;
    void Close(FileHandle file) override;
    int32_t Read(FileHandle file, void* data, int32_t count) override;
    int32_t ReadAt(FileHandle file, void* data, int32_t count, int64_t offset) override;
    int32_t Write(FileHandle file, const void* data, int32_t count) override;
    bool Seek(FileHandle file, int64_t position) override;
    int64_t Tell(FileHandle file) override;
    int64_t Size(FileHandle file) override;
    void StartWriteback(FileHandle file, int64_t offset, int64_t count) override;
    void* ViewFile(FileHandle file, int64_t count) override;
    bool Sync(FileHandle file) override;
    PathKind Kind(const char* path) override;
    bool ClearReadOnly(const char* path) override;
    bool Delete(const char* path) override;
    bool Rename(const char* from, const char* to) override;
    bool MakeDirectory(const char* path) override;
    bool SyncFolder(const char* path) override;
    bool RemoveFolder(const char* path) override;
    bool Link(const char* existing, const char* name) override;
    int64_t FreeSpace(const char* path) override;
    std::vector<std::string> List(const char* pattern, bool includeFiles, bool includeFolders) override;
};

// The system's files with switches that make chosen operations fail, or end
// the process as a kill would, for the error paths of the archives and the
// saves. Every switch is off by default.
//
// Changes to the disk (an open for writing, Write, Rename, Link, Delete,
// MakeDirectory, RemoveFolder, ClearReadOnly) are counted from 1, on every
// thread. At change number stopAt the layer stops as a killed process
// would: that change and every later one fails and does nothing, so the
// disk stays as the kill left it (reads go on). failAt fails that one
// change alone.
//
// Besides, the Nth call of a kind (write, rename, delete) can fail alone or
// end the process with _exit at its start (failWriteAt, stopWriteAt, ...).
class FaultyFiles final : public PosixFiles {
public:
    // What a stop ends the process with (_exit: nothing is flushed or closed).
    static constexpr int kStopExitCode = 77;

    struct Faults {
        std::string unopenable;         // opening a path that contains this text fails
        int64_t writeBudget { -1 };     // bytes written before writes come up short (-1: no limit)
        std::string unbudgeted;         // files opened by a path that contains this text write outside the budget
        int64_t readBudget { -1 };      // bytes read before reads come up short (-1: no limit)
        bool failSeek { false };
        int32_t errorCode { 5 };        // what LastError() reports for an injected failure (EIO;
                                        // 28, ENOSPC, for a full disk)
        int64_t stopAt { -1 };          // the change at which the layer stops (-1: never)
        int64_t failAt { -1 };          // the one change that fails (-1: none)
        int64_t freeSpace { -1 };       // what FreeSpace answers (-1: the disk's own)
        bool noLinks { false };         // Link answers "not supported", as a disk without second names
        // The Nth call (counted from 1 since the layer was made) of a kind
        // fails without doing anything (0: none).
        int64_t failWriteAt { 0 };
        int64_t failRenameAt { 0 };
        int64_t failDeleteAt { 0 };
        // The process ends at the start of the Nth call of a kind (0: never).
        int64_t stopWriteAt { 0 };
        int64_t stopRenameAt { 0 };
        int64_t stopDeleteAt { 0 };
    };

    Faults faults;
    // The calls of each kind made so far, those that failed included.
    int64_t writes { 0 };
    int64_t renames { 0 };
    int64_t deletes { 0 };

    // The changes counted so far.
    int64_t Changes() const { return m_changes.load(); }
    // The change stopAt or failAt fell on, as "rename <from> <to>"; empty until then.
    std::string Stopped() const;

    FileHandle Open(const char* path, FileOpen mode) override;
    void Close(FileHandle file) override;
    int32_t Read(FileHandle file, void* data, int32_t count) override;
    int32_t Write(FileHandle file, const void* data, int32_t count) override;
    bool Seek(FileHandle file, int64_t position) override;
    bool ClearReadOnly(const char* path) override;
    bool Delete(const char* path) override;
    bool Rename(const char* from, const char* to) override;
    bool MakeDirectory(const char* path) override;
    bool RemoveFolder(const char* path) override;
    bool Link(const char* existing, const char* name) override;
    int64_t FreeSpace(const char* path) override;
    // Reads go through Read, where the faults are.
    int32_t ReadAt(FileHandle, void*, int32_t, int64_t) override { return -1; }
    void* ViewFile(FileHandle, int64_t) override { return nullptr; }

private:
    // Counts a change; false, with the injected error, where it must fail.
    bool MayChange(const char* what, const char* path, const char* other = nullptr);

    std::atomic<int64_t> m_changes { 0 };
    mutable std::mutex m_lock;
    std::string m_stopped;
    std::vector<int> m_unbudgeted;   // descriptors outside the write budget
};

// Whole files through the layer in use.
// The file's bytes; false, bytes untouched, when it cannot be opened.
[[nodiscard]] bool ReadFileBytes(const char* path, std::string& bytes);
// Writes the bytes to path + ".tmp" and renames that over the file, so the
// old content stays whole until the new one is. False, the old file kept and
// no ".tmp" left, when the write or the rename fails (LastError tells why).
// Durable (the user's work): the file reaches the disk before the rename and
// the folder's new name after it, so that a power cut acts as a kill; a
// cache need not wait.
enum class Durability { Durable, Cache };
[[nodiscard]] bool ReplaceFileBytes(const char* path, std::string_view bytes,
                                    Durability durability = Durability::Durable);

// The name a file is written under before it replaces path.
std::string AsideName(const char* path);
// Removes the aside files ("*.tmp") that a stopped save left in a folder;
// returns how many went.
int32_t RemoveAsideFiles(const char* folder);

// Files saved together: each is written under its AsideName, then Commit
// puts them all in place, or Abandon removes what was written, so that a
// save stopped before Commit leaves every old file whole.
class FileBatch {
public:
    ~FileBatch();
    // The aside name to write path under; the file joins the batch.
    std::string Add(const char* path);
    // path is deleted at Commit (a file the new state no longer has).
    void DeleteAtCommit(const char* path);
    // Runs after the renames, with whether all were made.
    void AfterCommit(std::function<void(bool placed)> work);
    // Every aside file to the disk, renamed over its file, the folders'
    // names to the disk. False, with LastError, when one could not: the
    // files before it are placed, the rest stay old and their aside files go.
    [[nodiscard]] bool Commit();
    // Deletes the aside files; the old files stay. Runs the AfterCommit work
    // with false. Also what a batch dropped without Commit does.
    void Abandon();
    bool IsEmpty() const { return m_files.empty() && m_deletes.empty(); }

private:
    void Finish(bool placed);

    std::vector<std::string> m_files;
    std::vector<std::string> m_deletes;
    std::vector<std::function<void(bool)>> m_after;
};

// Paths.
// Backslashes to slashes, GBK second bytes kept.
std::string ToSystemPath(const char* path);
// The system path of an existing file or folder whatever the letter case of
// the given one; for a missing path, the resolved existing part followed by
// the rest as given.
std::string ResolvePath(const char* path);
// Wildcard match of one name ('*' any run, '?' one byte) without regard to
// ASCII case; "*.*" matches every name and a pattern ending in "." matches
// names without a point, as on the original system.
bool MatchWildcard(const char* pattern, const char* name);
// ASCII case folding that leaves the second byte of a GBK character alone.
std::string FoldCase(const char* text);

// The folder of a file path with its trailing "\" or "/"; empty without one.
std::string FolderOfPath(const char* path);
// The name after the last "\" and "/", cut at its first point.
std::string BaseNameOfPath(const char* path);

// The process's current folder without a trailing separator, asked with a
// buffer of `capacity` bytes; empty when it does not fit or is unknown.
std::string CurrentFolder(int32_t capacity = 256);

// The program file's full path (/proc/self/exe unless set).
std::string ModuleFileName();
// Tests pretend to be another program file; null returns to the real one.
void SetModuleFileName(const char* path);

// The calling thread's last system error code (errno values).
int32_t LastError();
void SetLastError(int32_t code);
// The system's description of an error code.
std::string ErrorMessage(int32_t code);

} // namespace plat
