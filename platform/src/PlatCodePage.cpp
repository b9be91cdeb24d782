/*
 * Converts text between code pages and UTF-16 with iconv. The public functions share Convert,
 * which works on raw bytes; the UTF-16 ones pack or unpack each unit as two bytes, low byte first.
 * A refused sequence ends the result early without an error, and a converter that cannot be opened
 * gives an empty string.
 */
#include "PlatCodePage.h"

#include <iconv.h>

namespace plat {

namespace {

const char* IconvName(CodePage page)
{
    switch (page) {
    case CodePage::Gbk: return "GBK";
    case CodePage::Big5: return "BIG5";
    case CodePage::Utf8: return "UTF-8";
    }
    return "GBK";
}

// Runs iconv over the whole input; stops at the first sequence it refuses.
std::string Convert(const char* input, size_t inputSize, const char* from, const char* to)
{
    std::string result;
    if (inputSize == 0)
        return result;
    iconv_t converter = iconv_open(to, from);
    if (converter == iconv_t(-1))
        return result;
    char* in = const_cast<char*>(input);
    size_t inLeft = inputSize;
    char buffer[1024];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
        // Output is kept even from a failed round. Good text before a bad byte is appended first;
        // the next round then writes nothing and ends the loop.
        result.append(buffer, size_t(out - buffer));
        // E2BIG only asks for another round; anything else is a bad byte.
        if (done == size_t(-1) && out == buffer)
            break;
    }
    iconv_close(converter);
    return result;
}

} // namespace

std::string ConvertText(const std::string& text, CodePage from, CodePage to)
{
    // Equal pages return the text as it is, so broken sequences pass through unchecked.
    if (from == to)
        return text;
    return Convert(text.data(), text.size(), IconvName(from), IconvName(to));
}

std::u16string ToUtf16(const std::string& text, CodePage from)
{
    std::string bytes = Convert(text.data(), text.size(), IconvName(from), "UTF-16LE");
    std::u16string result;
    result.reserve(bytes.size() / 2);
    // Bytes 2D 4E become the unit 0x4E2D, whatever the byte order of the machine.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        result.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    return result;
}

std::string FromUtf16(const std::u16string& text, CodePage to)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return Convert(bytes.data(), bytes.size(), "UTF-16LE", IconvName(to));
}

} // namespace plat
