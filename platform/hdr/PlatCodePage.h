#pragma once
// Conversions between the 8-bit code pages the programs' texts are kept in
// and Unicode. Texts of the system code page are GBK; a few fixed texts of
// the launcher are stored in Big5.

#include <string>

namespace plat {

// The first byte of a GBK double-byte character.
inline bool IsGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// The code pages texts come in; the default text of the system is GBK.
enum class CodePage { Gbk, Big5, Utf8 };

// Converts 8-bit text between code pages. A byte sequence the source page
// does not know ends the conversion there: the converted part is returned.
std::string ConvertText(const std::string& text, CodePage from, CodePage to);

// UTF-16 units of an 8-bit text, cut at the first bad byte sequence.
std::u16string ToUtf16(const std::string& text, CodePage from = CodePage::Gbk);
std::string FromUtf16(const std::u16string& text, CodePage to = CodePage::Gbk);

} // namespace plat
