#pragma once
// The configuration cache: INI files read once and kept by path.

// Loads the main configuration; null selects "<program base name>.ini" in the
// current folder. A file that cannot be read is a fatal error.
void LoadMainConfig(const char* path);
void FreeConfigCache();
