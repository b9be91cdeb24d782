#pragma once
// Builds zip archives for the launcher's tests: items with names, bytes,
// host system, external attributes, DOS time and an optional "UT" block.

#include <minizip/zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct TestZipItem {
    std::string name;
    std::string bytes;
    uint32_t host { 0 };            // upper byte of version-made-by: 0 DOS, 3 Unix
    uint32_t external { 0x20 };     // external attributes
    int year { 2020 }, month { 5 }, day { 6 }, hour { 7 }, minute { 8 }, second { 10 };
    std::string extraLocal;         // local extra field bytes
    int method { Z_DEFLATED };      // 0 stores the bytes as they are
};

// A "UT" block with the given flags and times.
inline std::string UtBlock(uint8_t flags, std::vector<uint32_t> times)
{
    std::string data(1, char(flags));
    for (uint32_t time : times)
        for (int i = 0; i < 4; ++i)
            data += char((time >> (8 * i)) & 0xFF);
    std::string block = "UT";
    block += char(data.size() & 0xFF);
    block += char(data.size() >> 8);
    return block + data;
}

inline bool WriteTestZip(const std::string& path, const std::vector<TestZipItem>& items)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    for (const TestZipItem& item : items) {
        zip_fileinfo info {};
        info.tmz_date.tm_year = uInt(item.year);
        info.tmz_date.tm_mon = uInt(item.month - 1);
        info.tmz_date.tm_mday = uInt(item.day);
        info.tmz_date.tm_hour = uInt(item.hour);
        info.tmz_date.tm_min = uInt(item.minute);
        info.tmz_date.tm_sec = uInt(item.second);
        info.external_fa = item.external;
        zipOpenNewFileInZip4(zip, item.name.c_str(), &info, item.extraLocal.data(), uInt(item.extraLocal.size()),
                             nullptr, 0, nullptr, item.method, item.method ? 6 : 0, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                             uLong(item.host << 8 | 20), 0);
        zipWriteInFileInZip(zip, item.bytes.data(), unsigned(item.bytes.size()));
        zipCloseFileInZip(zip);
    }
    return zipClose(zip, nullptr) == ZIP_OK;
}

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Flips a bit of the first occurrence of `marker` (a stored item's bytes) so its CRC fails.
inline void DamageItem(const std::string& path, const std::string& marker)
{
    std::string bytes = ReadWholeFile(path);
    size_t at = bytes.find(marker);
    if (at != std::string::npos)
        bytes[at] = char(bytes[at] ^ 0x20);
    WriteWholeFile(path, bytes);
}
