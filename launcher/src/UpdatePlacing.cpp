/*
 * Moves an extracted update into the game folder so that an interrupted run can be finished or
 * taken back. Planner compares the two trees and yields ordered steps; PlaceUpdate writes them
 * with both versions into a journal before Placer renames files into place, keeping each replaced
 * file under its step number. Finish ends by writing the new version and dropping the journal,
 * while PutBack undoes the steps and writes the old version. RecoverPlacing reads a journal left
 * behind and chooses between the two by what lies on disk.
 */
#include "UpdatePlacing.h"

#include "LauncherLog.h"
#include "PlatFiles.h"
#include "PlatProfile.h"
#include "SafeFolders.h"
#include "ZipReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ParseJournal compares the whole first line with this, so a journal with any other head is
// refused.
constexpr const char* kJournalHead = "Wendrel update journal 1";

// Journal values stay on their line: '%', control bytes and DEL as %XX.
std::string EscapeJournalText(const std::string& text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a signed byte above 0x7F would be negative, pass the test below 0x20 and
    // index kHex out of range.
    for (unsigned char c : text) {
        // The percent sign is escaped too, or decoding would be ambiguous. A tab becomes %09 and a
        // newline %0A, which leaves both free as separators.
        if (c < 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// Takes upper case only, which is all that EscapeJournalText writes.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool UnescapeJournalText(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the percent sign: "%4" at the end of the text is refused.
        if (i + 2 >= text.size())
            return false;
        int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        // For "%25" this gives 2 * 16 + 5 = 37, the percent sign itself.
        out += char(high * 16 + low);
        i += 2;
    }
    return true;
}

bool ParseBuild(const std::string& text, int32_t& build)
{
    // The longest value, -2147483648, has 11 characters. The limit also keeps the number well
    // inside a long long before the range check.
    if (text.empty() || text.size() > 11)
        return false;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // Anything left after the digits makes the text invalid.
    if (*end || value < INT32_MIN || value > INT32_MAX)
        return false;
    build = int32_t(value);
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& path)
{
    // The folder "." adds no prefix, so paths in the game folder stay as the plan wrote them.
    return folder.empty() || folder == "." ? path : folder + "/" + path;
}

std::string Because(const std::string& what, int error)
{
    return what + " (" + strerror(error) + ")";
}

// What lies at a path below a folder, looked at without following links.
struct Look {
    bool reachable { false };   // every folder on the way is a real folder
    bool exists { false };
    // Holds something only when exists is true.
    struct stat info {};
    int error { 0 };            // why it is not reachable

    // Links are not followed, so a link counts as neither file nor folder.
    bool IsFile() const { return exists && S_ISREG(info.st_mode); }
    bool IsFolder() const { return exists && S_ISDIR(info.st_mode); }
};

Look LookAt(int root, const std::string& path)
{
    Look look;
    std::vector<std::string> components = safefs::SplitComponents(path);
    // There is no last component to look at, and back() needs one.
    if (components.empty()) {
        look.error = EINVAL;
        return look;
    }
    // Exact names: the journal holds them as they were found or made.
    int folder = dup(root);
    // Opens every component but the last, which is only looked at, and closes each parent once its
    // child is open or has failed.
    for (size_t i = 0; i + 1 < components.size() && folder >= 0; ++i) {
        int next = openat(folder, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Kept over close, since the test for ENOENT after the loop depends on it.
        int error = errno;
        close(folder);
        folder = next;
        errno = error;
    }
    if (folder < 0) {
        // A folder that is missing makes the name missing, not unreachable.
        look.reachable = errno == ENOENT;
        look.error = errno;
        return look;
    }
    look.reachable = true;
    // A link in the last place is reported as the link itself.
    look.exists = fstatat(folder, components.back().c_str(), &look.info, AT_SYMLINK_NOFOLLOW) == 0;
    close(folder);
    return look;
}

// Takes the steps of a plan, and takes them back, over the file layer.
class Placer {
public:
    Placer(std::string from, std::string to, std::string kept)
        : m_from(std::move(from)), m_to(std::move(to)), m_kept(std::move(kept)),
          m_fromFd(open(m_from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
          m_toFd(open(m_to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          m_keptFd(open(m_kept.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
    }

    // Call right after construction: it reads the errno that a failed open in the constructor left
    // behind.
    bool Usable(PlaceResult& result) const
    {
        if (m_fromFd.fd >= 0 && m_toFd.fd >= 0 && m_keptFd.fd >= 0)
            return true;
        const std::string& missing = m_fromFd.fd < 0 ? m_from : m_toFd.fd < 0 ? m_to : m_kept;
        Fail(result, missing, errno);
        return false;
    }

    // Whether every step can still be taken or has been.
    bool CanFinish(const std::vector<PlacingStep>& steps) const
    {
        for (const PlacingStep& step : steps) {
            Look target = LookAt(m_toFd.fd, step.path);
            if (!target.reachable)
                return false;
            // A folder step can be taken when the name is free and counts as taken when the folder
            // stands; anything else in its place blocks the plan.
            if (step.kind == PlacingStep::Folder) {
                if (target.exists && !target.IsFolder())
                    return false;
                continue;
            }
            Look staged = LookAt(m_fromFd.fd, step.staged);
            // A staged file that is still there must be a regular file with a free name or a
            // regular file as its target. If it is gone, the step must already have been taken,
            // which Placed decides.
            if (staged.exists ? !staged.IsFile() || (target.exists && !target.IsFile()) : !Placed(IndexOf(step, steps), step))
                return false;
        }
        return true;
    }

    // Stops at the first failure and leaves the earlier steps in place for Back. Steps already
    // taken succeed again in Take, so an interrupted plan can be run from its start.
    bool Forward(const std::vector<PlacingStep>& steps, PlaceResult& result)
    {
        for (size_t i = 0; i < steps.size(); ++i)
            if (!Take(i, steps[i], result))
                return false;
        return true;
    }

    // Takes back every step, last first; false when one stays.
    bool Back(const std::vector<PlacingStep>& steps, PlaceResult& result)
    {
        bool restored = true;
        // The plan lists a folder before what goes into it, so going backwards empties a folder
        // before trying to remove it. For three steps i runs 2, 1, 0.
        for (size_t i = steps.size(); i-- > 0;) {
            PlaceResult step;
            // Undo stands on the left so that it runs for every step, even after a failure; only
            // the first failure is reported.
            if (!Undo(i, steps[i], step) && restored) {
                restored = false;
                // Appended to any failure already in the result, so the reason for going back
                // stays readable.
                result.failed += (result.failed.empty() ? "" : "; ") + step.failed + " not restored";
                result.error = result.error ? result.error : step.error;
            }
        }
        return restored;
    }

private:
    // Returns false so that callers can report and leave in one expression.
    static bool Fail(PlaceResult& result, const std::string& path, int error)
    {
        result.failed = Because(path, error);
        result.error = error;
        return false;
    }
    // Has to follow the failed call directly, before another call to the file layer can replace
    // its last error.
    static bool FailFromLayer(PlaceResult& result, const std::string& path)
    {
        return Fail(result, path, plat::LastError());
    }

    // Works by address: the step must be an element of this very vector, not a copy.
    static size_t IndexOf(const PlacingStep& step, const std::vector<PlacingStep>& steps) { return size_t(&step - steps.data()); }

    // Whether a file step whose staged file is gone was taken: its file
    // stands in the game, and for a replacement the old one is kept apart
    // from it (a kept second name of the file in place is the old file).
    bool Placed(size_t index, const PlacingStep& step) const
    {
        Look target = LookAt(m_toFd.fd, step.path);
        if (!target.IsFile())
            return false;
        if (step.kind != PlacingStep::Replace)
            return true;
        Look kept = LookAt(m_keptFd.fd, std::to_string(index));
        // Device and inode together identify a file. If both agree, the kept name and the target
        // are still one file and the new one has not arrived.
        return kept.IsFile() && (kept.info.st_ino != target.info.st_ino || kept.info.st_dev != target.info.st_dev);
    }

    std::string Staged(const PlacingStep& step) const { return JoinPath(m_from, step.staged); }
    std::string Target(const PlacingStep& step) const { return JoinPath(m_to, step.path); }
    // Step 3 keeps its old file under the name "3". The numbers hold after a restart because the
    // journal preserves the order of the steps.
    std::string Kept(size_t index) const { return JoinPath(m_kept, std::to_string(index)); }

    bool Take(size_t index, const PlacingStep& step, PlaceResult& result)
    {
        plat::FileLayer& files = plat::Files();
        Look target = LookAt(m_toFd.fd, step.path);
        if (!target.reachable)
            return Fail(result, step.path, target.error ? target.error : ELOOP);
        if (step.kind == PlacingStep::Folder) {
            // Already there, perhaps from an interrupted run: nothing to do.
            if (target.IsFolder())
                return true;
            if (target.exists)
                return Fail(result, step.path, ENOTDIR);
            return files.MakeDirectory(Target(step).c_str()) || FailFromLayer(result, step.path);
        }
        Look staged = LookAt(m_fromFd.fd, step.staged);
        // The staged file leaves its place only by the rename below, so a missing one is either a
        // step already taken or an error.
        if (!staged.exists)
            return Placed(index, step) || Fail(result, step.path, ENOENT);
        // Checked before anything moves, so a folder standing at the file's name stays untouched.
        if (target.exists && !target.IsFile())
            return Fail(result, step.path, EISDIR);
        // A kept name that already exists is left alone, so repeating the step neither links again
        // nor overwrites the old file.
        if (step.kind == PlacingStep::Replace && target.exists) {
            Look kept = LookAt(m_keptFd.fd, std::to_string(index));
            // A second name keeps the old file, and the game never lacks it;
            // without second names it moves aside for the moment.
            if (!kept.exists && !files.Link(Target(step).c_str(), Kept(index).c_str())
                && !files.Rename(Target(step).c_str(), Kept(index).c_str()))
                return FailFromLayer(result, step.path);
        }
        // This single rename takes the step: it removes the staged name and puts the new file at
        // the target.
        return files.Rename(Staged(step).c_str(), Target(step).c_str()) || FailFromLayer(result, step.path);
    }

    // Works from what lies on disk, not from a record of what was done, so it also handles steps
    // never taken and can be repeated.
    bool Undo(size_t index, const PlacingStep& step, PlaceResult& result)
    {
        plat::FileLayer& files = plat::Files();
        Look target = LookAt(m_toFd.fd, step.path);
        if (!target.reachable)
            return target.error == ENOENT || Fail(result, step.path, target.error ? target.error : ELOOP);
        switch (step.kind) {
        case PlacingStep::Folder:
            if (!target.IsFolder())
                return true;
            // Something that is not the update's stays, and its folder with it.
            if (files.RemoveFolder(Target(step).c_str()) || plat::LastError() == ENOTEMPTY
                || plat::LastError() == EEXIST)
                return true;
            return FailFromLayer(result, step.path);
        case PlacingStep::Add:
            // If the staged file is still there, the step was not taken, and a file at the target
            // is not the update's to delete.
            if (LookAt(m_fromFd.fd, step.staged).exists || !target.exists)
                return true;
            return files.Delete(Target(step).c_str()) || FailFromLayer(result, step.path);
        case PlacingStep::Replace: {
            Look kept = LookAt(m_keptFd.fd, std::to_string(index));
            if (!kept.exists)
                return true;   // the old file never left
            // Both names still mean the old file, so only the extra name goes. A POSIX rename
            // between two names of one file does nothing and would leave both.
            if (target.exists && kept.info.st_ino == target.info.st_ino && kept.info.st_dev == target.info.st_dev)
                return files.Delete(Kept(index).c_str()) || FailFromLayer(result, step.path);
            // Puts the old file back over the new one, or into the gap if it was moved aside and
            // nothing followed.
            return files.Rename(Kept(index).c_str(), Target(step).c_str()) || FailFromLayer(result, step.path);
        }
        }
        return true;
    }

    // The paths are declared before the descriptors because members are initialized in this order
    // and each open reads its path.
    std::string m_from, m_to, m_kept;
    safefs::Fd m_fromFd, m_toFd, m_keptFd;
};

// Compares the trees without changing either. Steps are appended to the caller's vector, which
// must outlive the planner.
class Planner {
public:
    explicit Planner(std::vector<PlacingStep>& steps) : m_steps(steps) {}

    // Walks `from` against `to` (-1: a folder the plan makes), in sorted order.
    bool Walk(int from, int to, const std::string& below, const std::string& stagedBelow, PlaceResult& result)
    {
        std::vector<std::string> names;
        if (!safefs::ListFolder(from, names))
            return Fail(result, below.empty() ? "." : below, errno);
        // ListFolder returns sorted names, so the same trees give the same plan.
        for (const std::string& name : names) {
            std::string staged = stagedBelow.empty() ? name : stagedBelow + "/" + name;
            struct stat info;
            if (fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return Fail(result, staged, errno);
            // Takes the spelling already in the game: a staged "Data/a.txt" goes to "data/a.txt"
            // when the game has "data". The staged path keeps its own spelling, since the file has
            // to be found there.
            std::string target = to >= 0 ? safefs::MatchEntry(to, name) : name;
            std::string path = below.empty() ? target : below + "/" + target;
            struct stat existing;
            bool exists = to >= 0 && fstatat(to, target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
            if (S_ISDIR(info.st_mode)) {
                if (exists && !S_ISDIR(existing.st_mode))
                    return Fail(result, path, ENOTDIR);
                // Pushed before the walk goes down, so the folder is made before the steps that
                // need it.
                if (!exists)
                    m_steps.push_back({ PlacingStep::Folder, path, staged });
                safefs::Fd source(openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                // Stays -1 for a folder that is yet to be made; everything below it then counts as
                // new and becomes Folder or Add.
                safefs::Fd destination(
                    exists ? openat(to, target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
                if (source.fd < 0 || (exists && destination.fd < 0))
                    return Fail(result, path, errno);
                if (!Walk(source.fd, destination.fd, path, staged, result))
                    return false;
            } else if (S_ISREG(info.st_mode)) {
                if (exists && !S_ISREG(existing.st_mode))
                    return Fail(result, path, EISDIR);
                m_steps.push_back({ exists ? PlacingStep::Replace : PlacingStep::Add, path, staged });
            } else {
                // Links, devices and the like fail the whole plan before anything has been moved.
                return Fail(result, path, EINVAL);
            }
        }
        return true;
    }

private:
    static bool Fail(PlaceResult& result, const std::string& path, int error)
    {
        result.failed = Because(path, error);
        result.error = error;
        return false;
    }

    std::vector<PlacingStep>& m_steps;
};

bool WriteVersionFile(int32_t build, const std::string& version)
{
    if (plat::WriteProfileValues(kVersionFile, "VERSION", { { "build", std::to_string(build) }, { "ver", version } }))
        return true;
    WriteLog("write tlversion.vsn failed: %s\n", plat::ErrorMessage(plat::LastError()).c_str());
    return false;
}

std::string JournalPath(const std::string& staging)
{
    return staging + "/journal";
}

// Takes the journal's steps back and ends with the old version; the
// journal stays when something could not be put back.
bool PutBack(const std::string& staging, const PlacingJournal& journal, Placer& placer, PlaceResult& result)
{
    // The old version is written only when every step went back, so the version file does not
    // claim old files that are not all there.
    if (!placer.Back(journal.steps, result) || !WriteVersionFile(journal.oldBuild, journal.oldVersion)) {
        result.restored = false;
        // Back names the step that stayed, so an empty text here means that writing the version
        // failed.
        if (result.failed.empty())
            result.failed = Because("tlversion.vsn", plat::LastError());
        return false;
    }
    result.restored = true;
    // The journal goes first: if removing the rest is interrupted, RecoverPlacing finds a folder
    // without a journal and just clears it.
    if (plat::Files().Delete(JournalPath(staging).c_str()))
        (void)RemoveTree(staging);
    return true;
}

// Finishes the journal's steps and ends with the new version.
bool Finish(const std::string& staging, const PlacingJournal& journal, Placer& placer, PlaceResult& result)
{
    if (!placer.Forward(journal.steps, result))
        return false;
    // The names placed are on the disk before the version says they are.
    std::vector<std::string> folders;
    // Collects each folder once, so many files in one folder cause a single sync.
    for (const PlacingStep& step : journal.steps) {
        std::string folder = plat::FolderOfPath(step.path.c_str());
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    // The empty folder name stands for the game folder itself. A failed sync does not stop the
    // update.
    for (const std::string& folder : folders)
        (void)plat::Files().SyncFolder(folder.empty() ? "." : folder.c_str());
    // The switch to the new version: a stop before this leaves the old version on record and the
    // journal in place.
    if (!WriteVersionFile(journal.newBuild, journal.newVersion)) {
        result.failed = Because("tlversion.vsn", plat::LastError());
        result.error = plat::LastError();
        return false;
    }
    result.placed = true;
    // Whole now; a journal that stays only has the next start finish again.
    if (plat::Files().Delete(JournalPath(staging).c_str()))
        (void)RemoveTree(staging);
    else
        WriteLog("delete %s failed: %s\n", JournalPath(staging).c_str(),
                 plat::ErrorMessage(plat::LastError()).c_str());
    return true;
}

} // namespace

// One line each for head, old and new version, then one per step, as in "old 7 1.0" or "add
// data/a.txt", a tab and the staged path.
std::string FormatJournal(const PlacingJournal& journal)
{
    std::string text = std::string(kJournalHead) + "\n";
    text += "old " + std::to_string(journal.oldBuild) + " " + EscapeJournalText(journal.oldVersion) + "\n";
    text += "new " + std::to_string(journal.newBuild) + " " + EscapeJournalText(journal.newVersion) + "\n";
    for (const PlacingStep& step : journal.steps) {
        const char* word = step.kind == PlacingStep::Folder ? "folder" : step.kind == PlacingStep::Add ? "add" : "replace";
        // A tab never stands in an escaped path.
        text += std::string(word) + " " + EscapeJournalText(step.path) + "\t" + EscapeJournalText(step.staged) + "\n";
    }
    // The closing line lets ParseJournal tell a whole journal from one that was cut short.
    return text + "end\n";
}

bool ParseJournal(const std::string& text, PlacingJournal& journal)
{
    // Filled separately and handed over at the end, so a refused text leaves the caller's journal
    // as it was.
    PlacingJournal parsed;
    size_t start = 0;
    int line = 0;
    bool ended = false;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos || ended)
            return false;   // cut short, or something after the end
        std::string content = text.substr(start, end - start);
        start = end + 1;
        // Without a blank the whole line is the word and the rest is empty, as for "end".
        size_t blank = content.find(' ');
        std::string word = content.substr(0, blank);
        std::string rest = blank == std::string::npos ? std::string() : content.substr(blank + 1);
        // Counts up after the test, so the old version is read with line at 2 and the new one at
        // 3; both must come before any step.
        if (line++ == 0) {
            if (content != kJournalHead)
                return false;
        } else if (line == 2 || line == 3) {
            if (word != (line == 2 ? "old" : "new"))
                return false;
            // Only the first space separates: "12 1.2 beta" gives build 12 and version "1.2 beta".
            size_t space = rest.find(' ');
            if (space == std::string::npos)
                return false;
            int32_t& build = line == 2 ? parsed.oldBuild : parsed.newBuild;
            std::string& version = line == 2 ? parsed.oldVersion : parsed.newVersion;
            if (!ParseBuild(rest.substr(0, space), build) || !UnescapeJournalText(rest.substr(space + 1), version))
                return false;
        } else if (content == "end") {
            ended = true;
        } else {
            PlacingStep step;
            if (word == "folder")
                step.kind = PlacingStep::Folder;
            else if (word == "add")
                step.kind = PlacingStep::Add;
            else if (word == "replace")
                step.kind = PlacingStep::Replace;
            else
                return false;
            // Only plain relative paths, as the planner wrote them.
            size_t tab = rest.find('\t');
            // Split before decoding, so an escaped tab inside a name cannot pass for the
            // separator.
            if (tab == std::string::npos || !UnescapeJournalText(rest.substr(0, tab), step.path)
                || !UnescapeJournalText(rest.substr(tab + 1), step.staged))
                return false;
            // A path that SafeRelativePath would alter is refused, not corrected, because the
            // steps are carried out with these exact paths.
            for (const std::string* path : { &step.path, &step.staged })
                if (path->empty() || SafeRelativePath(*path) != *path)
                    return false;
            parsed.steps.push_back(std::move(step));
        }
    }
    if (!ended)
        return false;
    journal = std::move(parsed);
    return true;
}

bool PlanPlacing(const std::string& from, const std::string& to, std::vector<PlacingStep>& steps,
                 PlaceResult& result)
{
    steps.clear();
    // The source must be a real folder, while the destination may itself be reached through a
    // link.
    safefs::Fd source(open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    safefs::Fd destination(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (source.fd < 0 || destination.fd < 0) {
        result.error = errno;
        result.failed = Because(source.fd < 0 ? from : to, errno);
        return false;
    }
    Planner planner(steps);
    return planner.Walk(source.fd, destination.fd, "", "", result);
}

// Works without a journal: a failure met here is taken back, but an interrupted run leaves nothing
// to recover from. The kept folder stays for the caller.
PlaceResult PlaceExtractedTree(const std::string& from, const std::string& to, const std::string& kept)
{
    PlaceResult result;
    std::vector<PlacingStep> steps;
    if (!PlanPlacing(from, to, steps, result))
        return result;
    if (!plat::Files().MakeDirectory(kept.c_str())) {
        result.error = plat::LastError();
        result.failed = Because(kept, result.error);
        return result;
    }
    Placer placer(from, to, kept);
    if (!placer.Usable(result))
        return result;
    result.placed = placer.Forward(steps, result);
    // Back adds to the result, so the failure that stopped Forward stays in it.
    if (!result.placed)
        result.restored = placer.Back(steps, result);
    return result;
}

PlaceResult PlaceUpdate(const std::string& staging, int32_t oldBuild, const std::string& oldVersion,
                        int32_t newBuild, const std::string& newVersion)
{
    PlaceResult result;
    PlacingJournal journal { oldBuild, oldVersion, newBuild, newVersion, {} };
    const std::string from = staging + "/new", kept = staging + "/kept";
    // The target is the working directory, so the launcher must be running in the game folder. A
    // failed plan returns with the game unchanged.
    if (!PlanPlacing(from, ".", journal.steps, result))
        return result;
    plat::FileLayer& files = plat::Files();
    // Nothing has changed until the journal is there, whole.
    if (!files.MakeDirectory(kept.c_str())
        || !plat::ReplaceFileBytes(JournalPath(staging).c_str(), FormatJournal(journal))) {
        result.error = plat::LastError();
        result.failed = Because(JournalPath(staging), result.error);
        return result;
    }
    Placer placer(from, ".", kept);
    // No step has been taken yet, so the journal is dropped and the next start has nothing to
    // recover.
    if (!placer.Usable(result)) {
        (void)files.Delete(JournalPath(staging).c_str());
        return result;
    }
    if (Finish(staging, journal, placer, result))
        return result;
    // PutBack works on a copy so that the caller still learns why Finish failed; the copy's text
    // is used only when something could not be put back.
    PlaceResult back = result;
    (void)PutBack(staging, journal, placer, back);
    result.restored = back.restored;
    if (!back.restored)
        result.failed = back.failed;
    return result;
}

RecoveryResult RecoverPlacing(const std::string& staging)
{
    RecoveryResult recovery;
    struct stat info;
    // No staging folder means nothing was pending, and the result keeps its defaults.
    if (lstat(staging.c_str(), &info) != 0)
        return recovery;
    std::string text;
    // The journal is written before the first change and deleted after the last, so without one
    // the staging folder is only leftovers.
    if (!S_ISDIR(info.st_mode) || !plat::ReadFileBytes(JournalPath(staging).c_str(), text)) {
        recovery.outcome = Recovery::Cleared;
        if (!RemoveTree(staging))
            WriteLog("remove %s failed: %s\n", staging.c_str(), plat::ErrorMessage(plat::LastError()).c_str());
        return recovery;
    }
    PlacingJournal journal;
    // Nothing is touched when the journal makes no sense, because the kept folder may hold the
    // only copies of old files.
    if (!ParseJournal(text, journal)) {
        recovery.outcome = Recovery::Failed;
        recovery.error = EINVAL;
        recovery.failed = Because(JournalPath(staging), EINVAL);
        return recovery;
    }
    // Placer must be able to open both folders, so missing ones are made again, empty; a failure
    // shows up in Usable.
    const std::string from = staging + "/new", kept = staging + "/kept";
    (void)plat::Files().MakeDirectory(from.c_str());
    (void)plat::Files().MakeDirectory(kept.c_str());
    Placer placer(from, ".", kept);
    PlaceResult result;
    if (placer.Usable(result)) {
        // Asking first avoids moving more files for a plan that cannot be completed.
        if (placer.CanFinish(journal.steps) && Finish(staging, journal, placer, result)) {
            recovery.outcome = Recovery::Finished;
            return recovery;
        }
        // Drops what a failed Finish reported, so a final failure tells what kept the old version
        // from coming back.
        result = {};
        if (PutBack(staging, journal, placer, result)) {
            recovery.outcome = Recovery::PutBack;
            return recovery;
        }
    }
    recovery.outcome = Recovery::Failed;
    recovery.failed = result.failed;
    recovery.error = result.error;
    return recovery;
}

bool RemoveTree(const std::string& path)
{
    plat::FileLayer& files = plat::Files();
    struct stat info;
    // A path that is already missing counts as removed.
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    // A link is deleted itself, and what it points to is left alone.
    if (!S_ISDIR(info.st_mode))
        return files.Delete(path.c_str());
    std::vector<std::string> names;
    {
        // Closed at the end of this block, before the recursion, so a deep tree does not hold one
        // descriptor per level.
        safefs::Fd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.fd < 0 || !safefs::ListFolder(folder.fd, names))
            return false;
    }
    bool removed = true;
    // The recursive call stands on the left, so the remaining entries are still tried after one
    // has failed.
    for (const std::string& name : names)
        removed = RemoveTree(path + "/" + name) && removed;
    return removed && files.RemoveFolder(path.c_str());
}
