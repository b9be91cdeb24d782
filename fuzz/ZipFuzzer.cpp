// The launcher's update packages: the input is a zip archive, read item by
// item, each item extracted under its own name (which the reader must keep
// inside the base folder) and under the installer's cleaned path into a
// staging folder, and the staged tree then put in place in a game folder.
// Everything happens in a folder "work" of the fuzz folder, made the current
// one; a file or folder appearing beside it means the archive reached
// outside.

#include "FuzzSupport.h"
#include "UpdatePlacing.h"
#include "ZipReader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Items past these are not extracted: the fuzzer looks for faults in the
// reading, not for the disk space a large archive takes.
constexpr int32_t kMaxItems = 32;
constexpr uint32_t kMaxItemBytes = 1 << 20;

void CheckNothingOutside()
{
    for (const fs::directory_entry& entry : fs::directory_iterator("..")) {
        if (entry.path().filename() != "work") {
            fprintf(stderr, "the archive wrote %s outside the folder\n", entry.path().c_str());
            abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InFuzzFolder folder;
    fs::create_directory("work");
    fs::current_path("work");
    std::ofstream("pack.zip", std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (ZipHandle* zip = OpenZip("pack.zip")) {
        ZipEntry entry;
        int32_t count = GetZipItem(zip, -1, entry) == ZR_OK ? entry.index : 0;
        for (int32_t i = 0; i < count && i < kMaxItems; ++i) {
            if (GetZipItem(zip, i, entry) != ZR_OK)
                continue;
            if (entry.uncompressedSize > kMaxItemBytes)
                continue;
            (void)UnzipItem(zip, i, entry.name);
            std::string path = SafeRelativePath(entry.name);
            if (!path.empty())
                (void)UnzipItem(zip, i, "staging/new/" + path);
        }
        CloseZip(zip);
        fs::create_directory("game");
        (void)PlaceExtractedTree("staging/new", "game", "staging/kept");
    }
    CheckNothingOutside();
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(".", ignored))
        fs::remove_all(entry.path(), ignored);
    return 0;
}
