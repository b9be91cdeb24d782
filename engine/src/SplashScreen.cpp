#include "SplashScreen.h"

#include "KFileHelpers.h"

#include <cstring>
#include <vector>

SplashScreen* TheSplash = nullptr;

GdiBitmap::~GdiBitmap()
{
    if (handle && !keep)
        plat::Dialogs().DeleteBitmap(handle);
}

namespace {

uint32_t ReadU32(const KArray<uint8_t>& bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16
        | uint32_t(bytes[offset + 3]) << 24;
}

uint16_t ReadU16(const KArray<uint8_t>& bytes, size_t offset)
{
    return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

} // namespace

bool LoadBitmapFile(const char* path, GdiBitmap& bitmap)
{
    KArray<uint8_t> bytes;
    if (!LoadFileBytes(path, bytes, false))
        return false;
    size_t size = size_t(bytes.Count());
    // Every offset the headers give is checked against the file before use.
    if (size < kFileHeaderSize + kInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    uint32_t pixelOffset = ReadU32(bytes, 10);
    uint32_t infoSize = ReadU32(bytes, 14);
    int32_t width = int32_t(ReadU32(bytes, 18));
    int32_t height = int32_t(ReadU32(bytes, 22));
    uint16_t bitsPerPixel = ReadU16(bytes, 28);
    uint32_t compression = ReadU32(bytes, 30);
    uint32_t paletteCount = ReadU32(bytes, 46);
    if (infoSize < kInfoHeaderSize || compression != 0 || width <= 0 || height == 0 || width > 16384
        || height > 16384 || height < -16384)
        return false;
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return false;

    bool bottomUp = height > 0;
    int32_t rows = bottomUp ? height : -height;
    size_t stride = (size_t(width) * bitsPerPixel / 8 + 3) & ~size_t(3);
    if (pixelOffset > size || stride * size_t(rows) > size - pixelOffset)
        return false;

    std::vector<uint32_t> palette;
    if (bitsPerPixel == 8) {
        if (paletteCount == 0 || paletteCount > 256)
            paletteCount = 256;
        size_t paletteStart = kFileHeaderSize + infoSize;
        if (paletteStart > size || paletteCount * 4 > size - paletteStart)
            return false;
        for (uint32_t i = 0; i < paletteCount; ++i)
            palette.push_back(ReadU32(bytes, paletteStart + i * 4) | 0xFF000000u);
        palette.resize(256, 0xFF000000u);
    }

    std::vector<uint32_t> pixels(size_t(width) * size_t(rows));
    for (int32_t row = 0; row < rows; ++row) {
        const uint8_t* source = bytes.Data() + pixelOffset + stride * size_t(row);
        int32_t targetRow = bottomUp ? rows - 1 - row : row;
        uint32_t* target = pixels.data() + size_t(targetRow) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            if (bitsPerPixel == 8)
                target[x] = palette[source[x]];
            else if (bitsPerPixel == 24)
                target[x] = 0xFF000000u | uint32_t(source[x * 3 + 2]) << 16 | uint32_t(source[x * 3 + 1]) << 8
                    | source[x * 3];
            else
                target[x] = uint32_t(source[x * 4 + 3]) << 24 | uint32_t(source[x * 4 + 2]) << 16
                    | uint32_t(source[x * 4 + 1]) << 8 | source[x * 4];
        }
    }
    plat::BitmapHandle handle = plat::Dialogs().CreateBitmap(width, rows, std::move(pixels));
    if (!handle)
        return false;
    bitmap.handle = handle;
    bitmap.width = width;
    bitmap.height = height;
    return true;
}

void SplashScreen::Show(void*, const char* bitmapFile)
{
    TheSplash = this;
    GdiBitmap picture;
    picture.keep = true;
    // A missing picture still shows the (empty) window.
    (void)LoadBitmapFile(bitmapFile, picture);
    m_bitmap = picture.handle;
    m_width = picture.width;
    m_height = picture.height;

    plat::DialogLayer& dialogs = plat::Dialogs();
    m_window = dialogs.CreateSplashDialog();
    PlaceCentred(16);
    dialogs.SetPictureImage(m_window, m_bitmap);
    dialogs.Repaint(m_window);
}

void SplashScreen::PlaceCentred(int32_t extraHeight)
{
    plat::DialogLayer& dialogs = plat::Dialogs();
    plat::ScreenSize screen = dialogs.PrimaryScreenSize();
    dialogs.PlaceWindow(m_window, plat::ZOrder::Topmost, (screen.width - m_width) / 2,
                        (screen.height - m_height) / 2, m_width, m_height + extraHeight);
    dialogs.ShowWindow(m_window);
    dialogs.SetZOrder(m_window, plat::ZOrder::NotTopmost);
}

void SplashScreen::SetStatus(const char* text, float)
{
    if (strcmp(text, "ok") == 0) {
        plat::Dialogs().DestroyWindow(m_window);
        return;
    }
    PlaceCentred(0);
    plat::Dialogs().Repaint(m_window);
}

void ReportStartupStatus(const char* text, float progress)
{
    if (TheSplash)
        TheSplash->SetStatus(text, progress);
}
