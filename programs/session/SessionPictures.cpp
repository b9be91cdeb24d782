#include "SessionPictures.h"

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
    uint32_t value = 0;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

constexpr size_t kBmpHeader = 54;

} // namespace

std::vector<SessionPicture> KeepPictures(const fs::path& game, const fs::path& work,
                                         const std::vector<std::string>& names)
{
    std::vector<SessionPicture> pictures;
    fs::create_directories(work / "pictures");
    for (size_t i = 0; i < names.size(); ++i) {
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

long DifferingPixels(const std::string& bmp, const std::string& golden)
{
    if (bmp.size() != golden.size() || bmp.size() < kBmpHeader || bmp.compare(0, 2, "BM") != 0)
        return -1;
    const uint32_t width = Word(bmp, 18);
    const uint32_t height = Word(bmp, 22);
    if (width != Word(golden, 18) || height != Word(golden, 22))
        return -1;
    const size_t row = (size_t(width) * 3 + 3) / 4 * 4;
    if (bmp.size() < kBmpHeader + row * height)
        return -1;
    long differing = 0;
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const size_t at = kBmpHeader + y * row + x * 3;
            bool differs = false;
            for (size_t c = 0; c < 3; ++c)
                differs |= std::abs(int(uint8_t(bmp[at + c])) - int(uint8_t(golden[at + c]))) > 1;
            differing += differs;
        }
    }
    return differing;
}

void ComparePictures(const std::vector<SessionPicture>& pictures, const fs::path& golden,
                     std::vector<std::string>& faults)
{
    const char* write = std::getenv("TALVOR_WRITE_GOLDENS");
    for (const SessionPicture& picture : pictures) {
        if (picture.path.empty()) {
            faults.push_back("the client took no picture at " + picture.name);
            continue;
        }
        const fs::path expected = golden / (picture.name + ".bmp");
        if (write && *write == '1') {
            fs::create_directories(golden);
            fs::copy_file(picture.path, expected, fs::copy_options::overwrite_existing);
            continue;
        }
        const long differing = DifferingPixels(Bytes(picture.path), Bytes(expected));
        if (differing < 0)
            faults.push_back("the picture at " + picture.name + " is no picture of the size of " + expected.string());
        else if (differing > 0)
            faults.push_back("the picture at " + picture.name + " differs from " + expected.string() + " in "
                             + std::to_string(differing) + " pixels: " + picture.path.string());
    }
}
