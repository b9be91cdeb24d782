/*
 * Reads and writes "key=value" settings under "[section]" headings in a text file. Each call loads
 * the whole file and splits it into lines; nothing is cached between calls. Reading walks the
 * lines until the key turns up in a matching section, and writing edits the same list of lines and
 * then replaces the whole file. Both directions share the helpers that recognise headings and
 * keys, so they agree on what a line means, and both compare names after case folding.
 */
#include "PlatProfile.h"

#include "PlatFiles.h"

#include <vector>

namespace plat {

namespace {

std::vector<std::string> SplitLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        // A final newline does not produce an extra empty line: "a\r\nb\r\n" gives just a and b,
        // because start then equals the size and the loop ends.
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string TrimBlanks(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const char* b)
{
    return FoldCase(a.c_str()) == FoldCase(b);
}

// The section name of a "[name]" line, or false.
bool SectionOf(const std::string& line, std::string& name)
{
    std::string trimmed = TrimBlanks(line);
    if (trimmed.size() < 2 || trimmed.front() != '[')
        return false;
    // The first closing bracket ends the name and whatever follows it is ignored, so "[ Main ] x"
    // names the section Main.
    size_t close = trimmed.find(']');
    if (close == std::string::npos)
        return false;
    name = TrimBlanks(trimmed.substr(1, close - 1));
    return true;
}

// The key of a "key=value" line and its value, or false.
bool KeyOf(const std::string& line, std::string& key, std::string& value)
{
    // Only the first equals sign splits the line, so later ones belong to the value: k = "a=b"
    // gives the key k and the value a=b.
    size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    key = TrimBlanks(line.substr(0, equals));
    value = TrimBlanks(line.substr(equals + 1));
    // One pair of quotes is taken off after trimming, which lets a quoted value keep its outer
    // blanks. The size test stops a single quote character from counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return true;
}

} // namespace

std::string ReadProfileString(const char* file, const char* section, const char* key,
                              const char* fallback, size_t maxChars)
{
    std::string result = fallback ? fallback : "";
    std::string bytes;
    if (file && section && key && ReadFileBytes(file, bytes)) {
        bool inSection = false;
        for (const std::string& line : SplitLines(bytes)) {
            std::string name, value;
            // Every heading sets the flag anew, so a section that appears twice in the file is
            // searched in both places, and the first matching key wins.
            if (SectionOf(line, name))
                inSection = SameName(name, section);
            else if (inSection && KeyOf(line, name, value) && SameName(name, key)) {
                result = value;
                break;
            }
        }
    }
    // The limit counts bytes and applies to the fallback as well as to a value found in the file.
    if (result.size() > maxChars)
        result.resize(maxChars);
    return result;
}

namespace {

// Sets one key in the file's lines: in place, or at the end of its section,
// or in a new section at the end.
void SetValue(std::vector<std::string>& lines, const char* section, const char* key, const char* value)
{
    std::string entry = std::string(key) + "=" + (value ? value : "");
    bool inSection = false;
    size_t sectionEnd = std::string::npos;   // where a new key of the section goes
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name, old;
        if (SectionOf(lines[i], name)) {
            // Only the first section of that name is edited. A key added there comes before any
            // copy in a later section of the same name, so ReadProfileString finds the new one.
            if (inSection)
                break;
            inSection = SameName(name, section);
            if (inSection)
                sectionEnd = i + 1;
        } else if (inSection) {
            if (KeyOf(lines[i], name, old) && SameName(name, key)) {
                lines[i] = name + "=" + (value ? value : "");   // the file's spelling of the key stays
                return;
            }
            // Blank lines do not move the insertion point, so the gap before the next heading
            // survives. With the lines [A], x=1, an empty one and [B], sectionEnd goes to 1 and
            // then 2, and a new key of A lands right after x=1.
            if (!TrimBlanks(lines[i]).empty())
                sectionEnd = i + 1;
        }
    }
    if (sectionEnd != std::string::npos) {
        lines.insert(lines.begin() + std::ptrdiff_t(sectionEnd), entry);
    } else {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    }
}

bool WriteValues(const char* file, const char* section, const std::vector<std::pair<std::string, std::string>>& values)
{
    if (!file || !section)
        return false;
    std::string bytes;
    // An existing file that cannot be read must not be replaced by one value.
    if (!ReadFileBytes(file, bytes) && Files().Kind(file) != PathKind::Missing)
        return false;
    std::vector<std::string> lines = SplitLines(bytes);
    // All values go into the same list before the file is replaced once, so a later pair with the
    // same key overwrites an earlier one.
    for (const auto& [key, value] : values)
        SetValue(lines, section, key.c_str(), value.c_str());
    std::string out;
    // Each line is written with CR LF whatever ending it had, so a file with bare newlines is
    // converted by its first write.
    for (const std::string& line : lines)
        out += line + "\r\n";
    return ReplaceFileBytes(file, out);
}

} // namespace

bool WriteProfileString(const char* file, const char* section, const char* key, const char* value)
{
    if (!key)
        return false;
    // A null value is stored as an empty one; the key's line stays in the file.
    return WriteValues(file, section, { { key, value ? value : "" } });
}

bool WriteProfileValues(const char* file, const char* section,
                        const std::vector<std::pair<std::string, std::string>>& values)
{
    return WriteValues(file, section, values);
}

bool FileExists(const char* path)
{
    return path && Files().Kind(path) == PathKind::File;
}

} // namespace plat
