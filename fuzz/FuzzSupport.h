#pragma once
// What every fuzz target shares: files in memory, a small family of classes
// with a member of every property kind (arrays of numbers, structs, strings,
// names and references included), and the clean-up that leaves no object or
// package behind an input, so that each run starts from the same state.

#include "KArray.h"
#include "KClass.h"
#include "KEnumNames.h"
#include "KName.h"
#include "KObject.h"
#include "KString.h"
#include "KStruct.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class KPackage;
class MemoryFiles;

struct FuzzVector {
    float x, y, z;
};
K_STRUCT_TYPE(FuzzVector);

struct FuzzSlice {
    float fogStart;
    int32_t id;
    KArray<FuzzVector> points;
    KString note;
};
K_RELOCATABLE(FuzzSlice);
K_STRUCT_TYPE(FuzzSlice);

class FuzzBase : public KObject {
    K_CLASS(FuzzBase, KObject)
    int32_t baseValue { 0 };
    KObject* baseRef { nullptr };
};

class FuzzThing : public FuzzBase {
    K_CLASS(FuzzThing, FuzzBase)
    int32_t count { 0 };
    float speed { 0 };
    KString label;
    KName tag;
    FuzzBase* target { nullptr };
    bool enabled { false };
    KClass* kind { nullptr };
    int32_t layer { 0 };
    FuzzVector camLocation {};
    KArray<int32_t> ints;
    KArray<FuzzVector> vecs;
    KArray<FuzzBase*> skins;
    KArray<FuzzSlice> daySlice;
    KArray<KString> labels;
    KArray<KName> names;
    int32_t transient { 0 };
};

// Once per process: memory files in place of the system's, the fuzz classes
// and those registerMore registers (a target's modules) registered and
// completed, the package root "pkg".
void PrepareFuzzing(void (*registerMore)() = nullptr);
MemoryFiles& FuzzFiles();

constexpr const char* kFuzzPackageRoot = "pkg";

// The objects made so far are the target's own, made once: ForgetFuzzState
// leaves them, and does not walk the object map for them.
void KeepFuzzObjects();

// Closes every package, deletes every object of the fuzz classes and forgets
// the files: the state before the input.
void ForgetFuzzState();

// The input as a NUL-terminated text (inputs may hold NUL bytes; the text
// then ends at the first one, as it would when read from a file).
std::string InputText(const uint8_t* data, size_t size);

// For the targets that read several files: the input's parts, split at each
// line kInputPartSeparator (the bytes after the last one are the last part).
inline constexpr const char* kInputPartSeparator = "\n--8<--\n";
std::vector<std::string> InputParts(const uint8_t* data, size_t size);
// The seeds' form of the same: the parts joined with the separator.
std::string JoinInputParts(const std::vector<std::string>& parts);

// For the targets fed server messages: the input as a run of frames, each a
// 16-bit little-endian length and that many bytes of body (its id first), as
// the connection cuts them; a length that runs past the end takes the rest.
// Each body is handed over in a block of exactly its size, so that a read
// beyond it is caught.
void ForEachFrameBody(const uint8_t* data, size_t size, void (*take)(const uint8_t* body, size_t size));
// The seeds' form of one frame.
std::vector<uint8_t> FrameOf(const uint8_t* body, size_t size);

// For the targets whose readers work on real files in the current folder:
// while one lives, the current folder is a temporary folder made on the
// first use (and removed at exit); the folder before comes back after it,
// so that paths given to libFuzzer stay valid.
class InFuzzFolder {
public:
    InFuzzFolder();
    ~InFuzzFolder();
    InFuzzFolder(const InFuzzFolder&) = delete;
    InFuzzFolder& operator=(const InFuzzFolder&) = delete;

    // The temporary folder.
    static const std::string& Path();

private:
    std::string m_previous;
};
