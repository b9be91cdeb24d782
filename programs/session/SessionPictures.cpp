/*
 * Turns BMP and PNG bytes into one pixel layout, top-down BGR without row padding, so that
 * pictures from either source can be compared byte by byte. The Keep functions put pictures into
 * the work folder and return their names and paths; that list is what ComparePictures takes,
 * reading the files back from disk. Its faults are added to the caller's list, so one bad picture
 * does not end the run.
 */
#include "SessionPictures.h"

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

uint32_t Word(const std::string& bytes, size_t at)
{
    // Copied bytewise because the offset need not be aligned for a uint32_t; the caller must make
    // sure that four bytes are there.
    uint32_t value = 0;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The 14-byte file header plus the 40-byte info header; pixel rows are read from right behind
// them.
constexpr size_t kBmpHeader = 54;

} // namespace

bool ReadShot(const std::string& bmp, Picture& picture)
{
    if (bmp.size() < kBmpHeader || bmp.compare(0, 2, "BM") != 0)
        return false;
    picture.width = int32_t(Word(bmp, 18));
    picture.height = int32_t(Word(bmp, 22));
    // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels and a
    // row of 16.
    const size_t row = (size_t(picture.width) * 3 + 3) / 4 * 4;
    if (picture.width <= 0 || picture.height <= 0 || bmp.size() < kBmpHeader + row * size_t(picture.height))
        return false;
    // Bottom-up rows in the file, top-down here.
    picture.bgr.resize(size_t(picture.width) * size_t(picture.height) * 3);
    // With a height of 3, row 0 here comes from row 2 of the file. Only width * 3 bytes are
    // copied, which drops the padding.
    for (int32_t y = 0; y < picture.height; ++y)
        memcpy(&picture.bgr[size_t(y) * size_t(picture.width) * 3],
               bmp.data() + kBmpHeader + size_t(picture.height - 1 - y) * row, size_t(picture.width) * 3);
    return true;
}

bool ReadPng(const std::string& png, Picture& picture)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return false;
    // Set between the two read calls, this makes libpng convert whatever the file holds to three
    // bytes per pixel, and PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_BGR;
    picture.width = int32_t(image.width);
    picture.height = int32_t(image.height);
    picture.bgr.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.bgr.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

std::string WritePng(const Picture& picture)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(picture.width);
    image.height = uint32_t(picture.height);
    image.format = PNG_FORMAT_BGR;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call does the writing.
    png_image_write_to_memory(&image, nullptr, &size, 0, picture.bgr.data(), 0, nullptr);
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.bgr.data(), 0, nullptr))
        return {};
    // Cut to the count of bytes the second call reported as written.
    bytes.resize(size);
    return bytes;
}

long DifferingPixels(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.bgr.size() != b.bgr.size())
        return -1;
    long differing = 0;
    // Steps by whole pixels, so a pixel off in all three channels counts once. Values 10 and 11
    // count as equal, 10 and 12 do not.
    for (size_t at = 0; at < a.bgr.size(); at += 3) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c)
            differs |= std::abs(int(a.bgr[at + c]) - int(b.bgr[at + c])) > 1;
        differing += differs;
    }
    return differing;
}

std::vector<SessionPicture> KeepPictures(const fs::path& game, const fs::path& work,
                                         const std::vector<std::string>& names)
{
    std::vector<SessionPicture> pictures;
    fs::create_directories(work / "pictures");
    for (size_t i = 0; i < names.size(); ++i) {
        // The path starts empty and stays so without a shot, so the entry is still returned and
        // the gap is reported by ComparePictures.
        SessionPicture picture { names[i], {} };
        const fs::path shot = game / "shot" / ("c" + std::to_string(i) + ".bmp");
        if (fs::exists(shot)) {
            picture.path = work / "pictures" / (names[i] + ".bmp");
            fs::copy_file(shot, picture.path, fs::copy_options::overwrite_existing);
        }
        pictures.push_back(picture);
    }
    return pictures;
}

std::vector<SessionPicture> KeepLauncherPictures(const fs::path& work,
                                                 const std::vector<std::pair<std::string, Picture>>& pictures)
{
    return KeepScreenPictures(work, "launcher-", pictures);
}

std::vector<SessionPicture> KeepScreenPictures(const fs::path& work, const std::string& prefix,
                                               const std::vector<std::pair<std::string, Picture>>& pictures)
{
    std::vector<SessionPicture> kept;
    fs::create_directories(work / "pictures");
    for (const auto& [name, picture] : pictures) {
        SessionPicture saved { prefix + name, work / "pictures" / (prefix + name + ".png") };
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is handed on.
        std::ofstream(saved.path, std::ios::binary) << WritePng(picture);
        kept.push_back(saved);
    }
    return kept;
}

void ComparePictures(const std::vector<SessionPicture>& pictures, const fs::path& golden, const std::string& prefix,
                     double tolerance, std::vector<std::string>& faults)
{
    const char* write = std::getenv("TALVOR_WRITE_GOLDENS");
    for (const SessionPicture& picture : pictures) {
        Picture shot;
        const std::string bytes = picture.path.empty() ? std::string() : Bytes(picture.path);
        // The format is told by content, not by file extension; empty bytes fail both readers and
        // end up as a fault.
        if (!ReadShot(bytes, shot) && !ReadPng(bytes, shot)) {
            faults.push_back("the client took no picture at " + picture.name);
            continue;
        }
        const fs::path expected = golden / (prefix + "-" + picture.name + ".png");
        if (write && *write == '1') {
            fs::create_directories(golden);
            std::ofstream(expected, std::ios::binary) << WritePng(shot);
            continue;
        }
        Picture wanted;
        // An unreadable golden picture and one of another size both give -1, so they share the
        // first fault message below.
        const long differing = ReadPng(Bytes(expected), wanted) ? DifferingPixels(shot, wanted) : -1;
        // Three bytes make a pixel, and the product is cut down to a whole number: 150 pixels at
        // 0.01 allow 1 differing pixel, not 2.
        const long allowed = long(double(shot.bgr.size() / 3) * tolerance);
        if (differing < 0)
            faults.push_back("the picture at " + picture.name + " is no picture of the size of " + expected.string());
        else if (differing > allowed)
            faults.push_back("the picture at " + picture.name + " differs from " + expected.string() + " in "
                             + std::to_string(differing) + " pixels: " + picture.path.string());
    }
}
