#pragma once
// Whole files in and out of memory, a search for a file below a folder, and
// scrambled text files.
//
// Nothing is converted: line ends and code page stay as the file has them.
// Every helper reports failure as false and never raises an error. The
// helpers keep no state and may run on any thread, but for where the
// save notices go (set once by the client on the main thread).
//
// Scrambling is a fixed byte transform without a key (ScrambleBytes); it is
// its own inverse and keeps the length, so a scrambled file is as long as
// its plain text.

#include "KArray.h"
#include "KLog.h"
#include "KString.h"

#include <cstdint>

class KFileReader;

// The whole file as a string of exactly its size (a 0-byte file gives the
// empty string). False, text untouched, when it cannot be opened.
bool ReadTextFile(const char* path, KString& text);
// Writes the text's bytes (no terminator) as the file's whole new content,
// aside and renamed over a read-only file too. False, with a log line and
// the old file whole, when it cannot be written.
bool SaveTextFile(const char* path, const KString& text);
// As ReadTextFile into a byte array; buffered is passed to the file reader.
bool LoadFileBytes(const char* path, KArray<uint8_t>& bytes, bool buffered);
// As SaveTextFile for a byte array.
bool SaveFileBytes(const char* path, const KArray<uint8_t>& bytes);

// Looks for a file named `name` (letter case ignored) in `folder`, then, when
// recursive, in its sub-folders depth first in listing order: a folder's own
// files come before its sub-folders. On success `foundFolder` is the folder
// holding it ("folder\sub", no trailing separator). An empty folder means the
// current folder.
bool FindFileRecursive(const char* folder, const char* name, KString& foundFolder, bool recursive);
// As FindFileRecursive, opening the file found for reading on the way
// (OpenFileReader's buffered): reader is the open file, null when it was
// found but cannot be opened.
bool OpenFileRecursive(const char* folder, const char* name, KString& foundFolder, bool recursive, bool buffered,
                       KFileReader*& reader);

// Swaps the bytes at g and g + 2 and at g + 1 and g + 3 for every group start
// g = 0, 4, 8 ... where those bytes exist, then complements every byte.
void ScrambleBytes(uint8_t* bytes, int32_t count);
// Writes the text scrambled as the file's whole new content. False for an
// empty text (nothing is written) and when the file cannot be created.
bool SaveScrambledFile(const char* path, const KString& text);
// The same, written beside the file and renamed over it, so that a failed
// write keeps the old copy whole (the scrambled copies of class defaults).
bool SaveScrambledText(const char* path, const KString& text);
// Reads the scrambled twin of `path` (its file name's extension replaced by
// `scrambledExtension`, which carries its point, as ".ela") when it exists.
// Otherwise reads the plain file and writes the twin for next time, returning
// the result of that write; the text holds the plain file's content then.
// False when neither can be read.
bool LoadScrambledFile(const char* path, const char* scrambledExtension, KString& text);
// The twin's path: a\b\name.txt with ".ela" gives a\b\name.ela. The file
// name is cut at its first point (not counting a leading one); a file name
// without a point keeps the whole path and gains the extension.
KString ScrambledPath(const char* path, const char* scrambledExtension);

// A save of the user's work that failed: "Failed to save <what>: <the
// system's reason>".
KString SaveFailureText(const char* what, int32_t errorCode);
// Logs the text and hands it to where the program shows notices (the
// client's console, set by the client), so that the user can free space and
// save again.
void ReportSaveFailure(const char* text);
// Where ReportSaveFailure shows its text; null: the log alone.
void SetSaveNoticeOutput(KOutputDevice* device);
KOutputDevice* SaveNoticeOutput();
