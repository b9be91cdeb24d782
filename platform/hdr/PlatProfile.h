#pragma once
// Settings files of the "[Section]" / "key=value" form, read and written
// one value at a time as the original's private-profile calls do: every
// call opens the file afresh, so a value written is seen by the next read.
//
// Section and key names match without regard to ASCII case; a value is the
// text after the first "=" with blanks trimmed and one pair of enclosing
// double quotes removed. Lines may end in CR LF or LF; written files use
// CR LF. Files go through the files layer (PlatFiles.h), so their names
// match without regard to case as well.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// The value, or fallback when the file, section or key is missing; cut to
// maxChars characters (the caller's buffer less its terminator).
std::string ReadProfileString(const char* file, const char* section, const char* key,
                              const char* fallback = "", size_t maxChars = 255);

// Replaces the key's value in place, or adds the key at the end of its
// section, or the section at the end of the file (created when missing).
// False when the file cannot be written.
[[nodiscard]] bool WriteProfileString(const char* file, const char* section, const char* key,
                                      const char* value);

// Several keys of one section written at once: the file holds either none of
// the new values or all of them, and they are on the disk when this returns
// true (for files that must survive a power cut, as the version file).
[[nodiscard]] bool WriteProfileValues(const char* file, const char* section,
                                      const std::vector<std::pair<std::string, std::string>>& values);

// True when the path names an existing file.
bool FileExists(const char* path);

} // namespace plat
