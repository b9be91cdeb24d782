#include "PlatXmlDepth.h"

#include <cstring>
#include <string>
#include <utility>

namespace plat {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Bytes from 127 up count as letters to the reader.
bool IsNameStart(char c)
{
    auto u = static_cast<unsigned char>(c);
    return u >= 127 || IsLetter(u) || c == '_';
}

bool IsNameByte(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The reader's length of the UTF-8 sequence a byte leads; stray bytes are one.
int32_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

class DepthScan {
public:
    DepthScan(std::string_view text, XmlEncoding encoding)
        : m_end(text.empty() ? text.data() : text.data() + strnlen(text.data(), text.size()))
        , m_utf8(encoding == XmlEncoding::Utf8)
        , m_known(encoding != XmlEncoding::Detect)
        , m_p(text.data())
    {
    }

    bool Run(int32_t limit);

private:
    // Where a piece of markup ends; null when the reader stops on an error.
    struct Markup {
        const char* next { nullptr };
        bool element { false };   // an element, empty or not: one level
        bool opens { false };
        bool declaration { false };   // a whole declaration
        std::string_view encoding;    // its encoding's value as written
        bool encodingQuoted { false };
    };

    bool StartsWith(const char* p, std::string_view tag, bool anyCase = false) const;
    const char* Find(const char* p, std::string_view tag) const;
    const char* SkipBlanks(const char* p) const;
    const char* Step(const char* p) const;
    const char* Reference(const char* p) const;
    const char* ReadUntil(const char* p, char stop) const;
    const char* Attribute(const char* p, std::string_view* value, bool* quoted = nullptr) const;
    Markup Declaration(const char* p) const;
    Markup Element(const char* p) const;
    Markup Node(const char* p) const;
    std::string Resolved(std::string_view raw, size_t count) const;
    void TakeDeclaredEncoding(std::string_view declared, bool quoted);

    const char* m_end;
    bool m_utf8;
    bool m_known;
    const char* m_p;
};

bool DepthScan::StartsWith(const char* p, std::string_view tag, bool anyCase) const
{
    if (size_t(m_end - p) < tag.size())
        return false;
    for (size_t i = 0; i < tag.size(); ++i)
        if (anyCase ? Lower(p[i]) != Lower(tag[i]) : p[i] != tag[i])
            return false;
    return true;
}

const char* DepthScan::Find(const char* p, std::string_view tag) const
{
    for (; p < m_end; ++p)
        if (StartsWith(p, tag))
            return p;
    return nullptr;
}

// The reader also passes over byte-order marks in UTF-8 mode.
const char* DepthScan::SkipBlanks(const char* p) const
{
    while (p < m_end) {
        if (m_utf8 && StartsWith(p, "\xEF\xBB\xBF"))
            p += 3;
        else if (m_utf8 && (StartsWith(p, "\xEF\xBF\xBE") || StartsWith(p, "\xEF\xBF\xBF")))
            p += 3;
        else if (IsBlank(*p))
            ++p;
        else
            break;
    }
    return p;
}

// One character of text or of a quoted value; null when the reader fails
// on it or would read past the end.
const char* DepthScan::Step(const char* p) const
{
    int32_t length = m_utf8 ? SequenceLength(static_cast<unsigned char>(*p)) : 1;
    if (length > 1)
        return m_end - p >= length ? p + length : nullptr;
    return *p == '&' ? Reference(p) : p + 1;
}

// A numeric character reference runs to the next ';' whatever lies between,
// as long as the digits before that ';' reach back to the "x" or "#": it can
// swallow a '<' or a quote, so it is stepped over as the reader does.
const char* DepthScan::Reference(const char* p) const
{
    if (m_end - p < 3 || p[1] != '#')
        return p + 1;
    bool hex = p[2] == 'x';
    const char* digits = p + (hex ? 3 : 2);
    if (digits >= m_end)
        return nullptr;
    const char* semicolon = static_cast<const char*>(std::memchr(digits, ';', size_t(m_end - digits)));
    if (!semicolon)
        return nullptr;
    for (const char* d = semicolon - 1; *d != (hex ? 'x' : '#'); --d)
        if (hex ? !IsHexDigit(*d) : !(*d >= '0' && *d <= '9'))
            return nullptr;
    return semicolon + 1;
}

// Past the stop byte; null when the text ends first.
const char* DepthScan::ReadUntil(const char* p, char stop) const
{
    while (p && p < m_end && *p != stop)
        p = Step(p);
    return p && p < m_end ? p + 1 : nullptr;
}

// name = value, the value quoted or bare.
const char* DepthScan::Attribute(const char* p, std::string_view* value, bool* quoted) const
{
    p = SkipBlanks(p);
    if (p >= m_end || !IsNameStart(*p))
        return nullptr;
    while (p < m_end && IsNameByte(*p))
        ++p;
    p = SkipBlanks(p);
    if (p >= m_end || *p != '=')
        return nullptr;
    p = SkipBlanks(p + 1);
    if (p >= m_end)
        return nullptr;
    const char* start = p;
    if (quoted)
        *quoted = *p == '"' || *p == '\'';
    if (*p == '"' || *p == '\'') {
        p = ReadUntil(p + 1, *p);
        if (p && value)
            *value = std::string_view(start + 1, size_t(p - start - 2));
        return p;
    }
    for (; p < m_end && !IsBlank(*p) && *p != '/' && *p != '>'; ++p)
        if (*p == '"' || *p == '\'')
            return nullptr;
    if (value)
        *value = std::string_view(start, size_t(p - start));
    return p;
}

// "<?xml": the reader reads only these three attributes as attributes and
// passes over any other word. A declaration it cannot finish ends its work
// without an error, so nothing after it counts.
DepthScan::Markup DepthScan::Declaration(const char* p) const
{
    Markup markup;
    markup.next = m_end;
    for (p += 5; p < m_end;) {
        if (*p == '>') {
            markup.next = p + 1;
            markup.declaration = true;
            return markup;
        }
        p = SkipBlanks(p);
        if (StartsWith(p, "encoding", true)) {
            p = Attribute(p, &markup.encoding, &markup.encodingQuoted);
        } else if (StartsWith(p, "version", true) || StartsWith(p, "standalone", true)) {
            p = Attribute(p, nullptr);
        } else {
            while (p < m_end && *p != '>' && !IsBlank(*p))
                ++p;
        }
        if (!p)
            return markup;
    }
    return markup;
}

DepthScan::Markup DepthScan::Element(const char* p) const
{
    Markup markup;
    markup.element = true;
    for (++p; p < m_end && IsNameByte(*p); ++p) { }
    while (p) {
        p = SkipBlanks(p);
        if (p >= m_end)
            return markup;
        if (*p == '/') {
            if (p + 1 < m_end && p[1] == '>')
                markup.next = p + 2;
            return markup;
        }
        if (*p == '>') {
            markup.next = p + 1;
            markup.opens = true;
            return markup;
        }
        p = Attribute(p, nullptr);
    }
    return markup;
}

// What follows a '<' that is not an end tag, told apart as the reader does.
DepthScan::Markup DepthScan::Node(const char* p) const
{
    if (StartsWith(p, "<?xml", true))
        return Declaration(p);
    auto through = [this](const char* from, std::string_view end) {
        const char* found = Find(from, end);
        Markup markup;
        markup.next = found ? found + end.size() : m_end;
        return markup;
    };
    if (StartsWith(p, "<!--"))
        return through(p + 4, "-->");
    if (StartsWith(p, "<![CDATA["))
        return through(p + 9, "]]>");
    if (p + 1 < m_end && IsNameStart(p[1]))
        return Element(p);
    return through(p + 1, ">");
}

// The first bytes of a value with its references resolved as the reader
// resolves them before it knows the encoding (a numeric one to its low
// byte); a 0 byte ends the value, as it ends the reader's copy.
std::string DepthScan::Resolved(std::string_view raw, size_t count) const
{
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' },
    };
    std::string out;
    const char* end = raw.data() + raw.size();
    for (const char* p = raw.data(); p < end && out.size() < count;) {
        char c = *p;
        const char* next = p + 1;
        if (*p == '&' && (next = Reference(p)) != p + 1) {
            if (!next)
                break;
            // Digits after the last "x" or "#" before the ';'.
            const char* semicolon = next - 1;
            bool hex = p[2] == 'x';
            const char* digit = semicolon;
            while (digit[-1] != (hex ? 'x' : '#'))
                --digit;
            uint32_t value = 0;
            for (; digit < semicolon; ++digit)
                value = value * (hex ? 16 : 10)
                    + uint32_t(*digit <= '9' ? *digit - '0' : Lower(*digit) - 'a' + 10);
            c = char(value);
        } else if (*p == '&') {
            for (const auto& [name, named] : kNamed)
                if (std::string_view(p, size_t(end - p)).substr(0, name.size()) == name) {
                    c = named;
                    next = p + name.size();
                }
        }
        if (c == '\0')
            break;
        out += c;
        p = next;
    }
    return out;
}

// The reader settles its encoding on the first declaration of the top level.
// A bare value is taken as written, a quoted one with its references resolved.
void DepthScan::TakeDeclaredEncoding(std::string_view declared, bool quoted)
{
    m_known = true;
    std::string name = quoted ? Resolved(declared, 5) : std::string(declared.substr(0, 5));
    auto startsWith = [&name](std::string_view prefix) {
        if (name.size() < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (Lower(name[i]) != Lower(prefix[i]))
                return false;
        return true;
    };
    m_utf8 = name.empty() || startsWith("utf-8") || startsWith("utf8");
}

bool DepthScan::Run(int32_t limit)
{
    if (!m_known && StartsWith(m_p, "\xEF\xBB\xBF")) {
        m_known = true;
        m_utf8 = true;
    }
    int32_t depth = 0;
    const char* p = SkipBlanks(m_p);
    while (p < m_end) {
        if (*p != '<') {
            // Text outside every element ends the reader's work quietly.
            if (depth == 0)
                return true;
            p = ReadUntil(p, '<');
            if (!p)
                return false;
            --p;
        } else if (depth > 0 && p + 1 < m_end && p[1] == '/') {
            --depth;
            p = static_cast<const char*>(std::memchr(p, '>', size_t(m_end - p)));
            if (!p)
                return false;
            ++p;
        } else {
            Markup markup = Node(p);
            if (!markup.next)
                return false;
            if (markup.element && depth + 1 > limit)
                return false;
            depth += markup.opens ? 1 : 0;
            if (markup.declaration && depth == 0 && !m_known)
                TakeDeclaredEncoding(markup.encoding, markup.encodingQuoted);
            p = markup.next;
        }
        p = SkipBlanks(p);
    }
    return true;
}

} // namespace

bool XmlDepthWithin(std::string_view text, XmlEncoding encoding, int32_t limit)
{
    return DepthScan(text, encoding).Run(limit);
}

} // namespace plat
