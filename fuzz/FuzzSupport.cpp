/*
 * Puts a fuzz target's process into a known state and returns it there after an input, and turns
 * raw bytes into texts, parts or frames. PrepareFuzzing must run first: it installs the memory
 * files, registers the classes and notes how many objects exist. ForgetFuzzState then closes the
 * packages, deletes leftover fuzz objects by comparing with that count, and clears the files. The
 * input splitters hold no state and have inverses that build seeds. InFuzzFolder serves readers
 * that need a real current folder.
 */
#include "FuzzSupport.h"

#include "KConfig.h"
#include "KObjectManager.h"
#include "KObjectText.h"
#include "KPackage.h"
#include "KPackageFile.h"
#include "MemoryFiles.h"
#include "PlatCrash.h"
#include "PlatFiles.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace {

// Borrowed: the platform layer owns the object once PrepareFuzzing has installed it. Non-null also
// marks preparation as done.
MemoryFiles* gFiles = nullptr;
constexpr int32_t kNameTableLimit = 20000;
// A count, not a list of objects: ForgetFuzzState searches the map only when it holds more than
// this.
int32_t gObjectsBefore = 0;

void DeclareVector(KStruct& type)
{
    KMemberList<FuzzVector>(type).Add(&FuzzVector::x, "x").Add(&FuzzVector::y, "y").Add(&FuzzVector::z, "z");
}

void DeclareSlice(KStruct& type)
{
    KMemberList<FuzzSlice>(type)
        .Add(&FuzzSlice::fogStart, "fogStart")
        .Add(&FuzzSlice::id, "id")
        .Add(&FuzzSlice::points, "points")
        .Add(&FuzzSlice::note, "note");
}

// Builds the array and string members in storage that already exists; DestructSlice ends their
// lifetime without freeing that storage. FuzzVector holds only floats and registers neither
// function.
void ConstructSlice(void* data)
{
    new (data) FuzzSlice();
}

void DestructSlice(void* data)
{
    static_cast<FuzzSlice*>(data)->~FuzzSlice();
}

void DeclareBase(KStruct& type)
{
    KMemberList<FuzzBase>(type).Add(&FuzzBase::baseValue, "baseValue").Add(&FuzzBase::baseRef, "baseRef");
}

void DeclareThing(KStruct& type)
{
    KMemberList<FuzzThing>(type)
        .Add(&FuzzThing::count, "count")
        .Add(&FuzzThing::speed, "speed")
        .Add(&FuzzThing::label, "label")
        .Add(&FuzzThing::tag, "tag")
        .Add(&FuzzThing::target, "target")
        .Add(&FuzzThing::enabled, "enabled")
        .Add(&FuzzThing::kind, "kind", &FuzzBase::StaticClass)
        .Add(&FuzzThing::layer, "layer", TLT_Names)
        .Add(&FuzzThing::camLocation, "camLocation")
        .Add(&FuzzThing::ints, "ints")
        .Add(&FuzzThing::vecs, "vecs")
        .Add(&FuzzThing::skins, "skins")
        .Add(&FuzzThing::daySlice, "daySlice")
        .Add(&FuzzThing::labels, "labels")
        .Add(&FuzzThing::names, "names")
        .Add(&FuzzThing::transient, "transient", PF_NotStored);
}

} // namespace

K_IMPLEMENT_STRUCT(FuzzVector, DeclareVector, nullptr, nullptr)
K_IMPLEMENT_STRUCT(FuzzSlice, DeclareSlice, ConstructSlice, DestructSlice)
K_IMPLEMENT_CLASS(FuzzBase, "Fuzz", DeclareBase)
K_IMPLEMENT_CLASS(FuzzThing, "Fuzz", DeclareThing)

void PrepareFuzzing(void (*registerMore)())
{
    // A second call does nothing, so its registerMore is not run.
    if (gFiles)
        return;
    // The crash handler would end the process on a finding's signal before
    // libFuzzer could keep the input: the fuzz build must leave it out.
    if (plat::IsCrashHandlerInstalled()) {
        fprintf(stderr, "The crash handler is installed: configure with TALVOR_FUZZ.\n");
        abort();
    }
    auto files = std::make_unique<MemoryFiles>();
    // Taken before the move below, which leaves the unique_ptr empty.
    gFiles = files.get();
    plat::InstallFiles(std::move(files));
    InitNames();
    RegisterBaseClasses();
    FuzzThing::StaticClass();
    if (registerMore)
        registerMore();
    FinishClassRegistry();
    PkgRootDir = kFuzzPackageRoot;
    // Counted after registration, so that objects made by it belong to the baseline.
    gObjectsBefore = ObjectMap.Count();
}

void KeepFuzzObjects()
{
    gObjectsBefore = ObjectMap.Count();
}

MemoryFiles& FuzzFiles()
{
    return *gFiles;
}

void ForgetFuzzState()
{
    // begin() is fetched afresh each round because closing a package changes the map.
    while (PackageMap.begin() != PackageMap.end())
        ClosePackage(PackageMap.begin()->value);
    // The object map has 16384 buckets: walking it for every input would
    // cost more than most inputs do, so it is walked only when an object is
    // left outside the packages just closed.
    if (ObjectMap.Count() > gObjectsBefore) {
        // Collected first and deleted afterwards, since deleting during the walk would change the
        // map under its iterator.
        KArray<KObject*> left;
        for (const auto& node : ObjectMap) {
            if (node.value->IsA(&FuzzBase::StaticClass()))
                left.Push(node.value);
        }
        for (KObject* object : left)
            DeleteObject(object, ClearReferences::No, RemoveFromPackage::No);
    }
    UniqueImportNames.Empty();
    PackageDropList.Empty();
    CheckReportText.Clear();
    FreeConfigCache();
    // Work queued on the file worker (a replaced package file let go after
    // a save) touches the files in memory: done before they are forgotten.
    plat::FinishFileWork();
    gFiles->Clear();
    // Names are never removed while the program runs; a long fuzzing run
    // would grow the table without end. No fuzz object holds one by now.
    if (NameCount() > kNameTableLimit)
        InitNames();
}

std::string InputText(const uint8_t* data, size_t size)
{
    // Going through c_str() is what cuts the text at the first NUL; the sized string alone would
    // keep the bytes after it.
    return std::string(reinterpret_cast<const char*>(data), size).c_str();
}

std::vector<std::string> InputParts(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view separator(kInputPartSeparator);
    std::vector<std::string> parts;
    size_t start = 0;
    // With "a", the separator and "b", the separator is found at 1, "a" is stored and start
    // becomes 9, where "b" begins.
    for (size_t at; (at = input.find(separator, start)) != std::string_view::npos; start = at + separator.size())
        parts.emplace_back(input.substr(start, at - start));
    // Added even when empty, so the result has at least one part and callers may read parts[0]
    // unchecked.
    parts.emplace_back(input.substr(start));
    return parts;
}

std::string JoinInputParts(const std::vector<std::string>& parts)
{
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i)
        joined += (i ? kInputPartSeparator : "") + parts[i];
    return joined;
}

void ForEachFrameBody(const uint8_t* data, size_t size, void (*take)(const uint8_t* body, size_t size))
{
    size_t at = 0;
    // at never passes size, so the subtraction cannot wrap. A single byte left at the end is
    // ignored.
    while (size - at >= 2) {
        // The bytes 05 00 41 42 announce five bytes but two remain, so length becomes 2.
        size_t length = std::min<size_t>(size_t(data[at] | data[at + 1] << 8), size - at - 2);
        at += 2;
        auto body = std::make_unique<uint8_t[]>(length ? length : 1);
        std::memcpy(body.get(), data + at, length);
        // The block is freed after this call, so take must not keep the pointer. An empty body is
        // handed over too, with length 0.
        take(body.get(), length);
        at += length;
    }
}

std::vector<uint8_t> FrameOf(const uint8_t* body, size_t size)
{
    // Low byte first: a size of 300 gives 2C 01. The length field has 16 bits, so a body must not
    // exceed 65535 bytes to read back as one frame.
    std::vector<uint8_t> frame { uint8_t(size & 0xFF), uint8_t(size >> 8 & 0xFF) };
    frame.insert(frame.end(), body, body + size);
    return frame;
}

namespace {

std::string gFuzzFolder;

void RemoveFuzzFolder()
{
    // The error_code overload reports failure without throwing, which at exit would terminate the
    // process.
    std::error_code ignored;
    std::filesystem::remove_all(gFuzzFolder, ignored);
}

} // namespace

const std::string& InFuzzFolder::Path()
{
    if (gFuzzFolder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "talvor-fuzz-XXXXXX").string();
        // mkdtemp replaces the X characters in place, hence the writable string.
        if (!mkdtemp(pattern.data()))
            abort();
        gFuzzFolder = pattern;
        atexit(RemoveFuzzFolder);
    }
    return gFuzzFolder;
}

InFuzzFolder::InFuzzFolder()
{
    char previous[4096];
    // The old folder is read before chdir changes it.
    if (!getcwd(previous, sizeof(previous)) || chdir(Path().c_str()) != 0)
        abort();
    m_previous = previous;
}

InFuzzFolder::~InFuzzFolder()
{
    // Carrying on in the wrong folder would make later relative paths resolve elsewhere, so
    // failure ends the run.
    if (chdir(m_previous.c_str()) != 0)
        abort();
}
