#include "PlatImage.h"

#include "PlatFiles.h"

#include <mutex>
#include <png.h>

namespace plat {

namespace {
std::mutex gFolderLock;
std::string gFolder;

// Deflate expands data at most 1032-fold, and every pixel of a PNG takes at
// least one bit of the inflated data: a header that claims more pixels than
// that of the bytes it came with lies about its size.
bool PixelsFitData(const png_image& png, size_t size)
{
    constexpr uint64_t kMaxInflation = 1032;
    return uint64_t(png.width) * png.height <= (uint64_t(size) + 1) * kMaxInflation * 8;
}
} // namespace

Image DecodePng(const uint8_t* bytes, size_t size)
{
    Image image;
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (!bytes || !png_image_begin_read_from_memory(&png, bytes, size))
        return image;
    // Refused before its pixels are allocated: a header of a few bytes may
    // claim a million by a million of them.
    if (!PixelsFitData(png, size)) {
        png_image_free(&png);
        return image;
    }
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(size_t(png.width) * png.height);
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return image;
    }
    image.width = int32_t(png.width);
    image.height = int32_t(png.height);
    image.pixels = std::move(pixels);
    return image;
}

void SetResourceFolder(const char* folder)
{
    std::lock_guard<std::mutex> hold(gFolderLock);
    gFolder = folder ? folder : "";
    if (!gFolder.empty() && gFolder.back() != '/')
        gFolder += '/';
}

std::string ResourceFolder()
{
    std::lock_guard<std::mutex> hold(gFolderLock);
    if (!gFolder.empty())
        return gFolder;
    std::string module = ModuleFileName();
    size_t slash = module.rfind('/');
    return (slash == std::string::npos ? std::string() : module.substr(0, slash + 1)) + "res/";
}

bool FindResource(const char* type, int32_t number, std::string& bytes)
{
    if (!type)
        return false;
    std::string extension;
    for (const char* c = type; *c; ++c)
        extension += char(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    std::string path = ResourceFolder() + type + "/" + std::to_string(number) + "." + extension;

    FileLayer& files = Files();
    FileHandle file = files.Open(path.c_str(), FileOpen::Read);
    if (!file)
        return false;
    bytes.clear();
    char buffer[8192];
    int32_t count;
    while ((count = files.Read(file, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, size_t(count));
    files.Close(file);
    return true;
}

} // namespace plat
