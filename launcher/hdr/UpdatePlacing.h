#pragma once
// Putting an extracted update in place so that a kill at any moment leaves
// a game folder that the next start makes whole.
//
// The staging folder holds "new" (the extracted tree, every item's size and
// CRC checked), "kept" (the files the update replaces, named by step
// number) and "journal": the steps planned and the version before and
// after, written whole before the first step is taken. A step is one
// name: a folder made, a file added, or a file replaced, whose old copy
// first gets a second name in "kept" (it is moved there where the disk has
// no second names), so that the game's file is never missing. Every step
// can be taken again, and where a step stands can be told from the files:
// a staged file still in "new" has not been placed.
//
// At every start, before anything else and without the network,
// RecoverPlacing reads a journal left behind: when every staged file is
// still in "new" or already in place it finishes the placing, else it puts
// every kept file back and takes away what was added; then it writes the
// version the journal gives for that outcome and removes the staging
// folder. A staging folder without a journal is what a kill before the
// placing left (during the extraction): it goes.
//
// Every change goes through the file layer (plat::Files()). The walks read
// by folder descriptors and never follow a symbolic link, and each step
// looks at its folders again just before it is taken.

#include "LauncherSettings.h"

#include <cstdint>
#include <string>
#include <vector>

struct PlacingStep {
    enum Kind : char { Folder = 'F', Add = 'A', Replace = 'R' };
    Kind kind { Add };
    std::string path;     // below the target as named there, "/" between components
    std::string staged;   // the file or folder below the staged tree
    bool operator==(const PlacingStep&) const = default;
};

struct PlacingJournal {
    int32_t oldBuild { 0 };
    std::string oldVersion;
    int32_t newBuild { 0 };
    std::string newVersion;
    std::vector<PlacingStep> steps;
    bool operator==(const PlacingJournal&) const = default;
};

std::string FormatJournal(const PlacingJournal& journal);
// False for anything FormatJournal did not write: cut short, an unknown
// line, a path that is not a plain relative one.
[[nodiscard]] bool ParseJournal(const std::string& text, PlacingJournal& journal);

// What putting a tree in place came to.
struct PlaceResult {
    bool placed { false };
    bool restored { true };   // after a failure: everything is as it was
    std::string failed;       // what failed: the path below the target and why
    int32_t error { 0 };      // the system's code for that failure
};

// The steps that bring every file below folder `from` to the same place
// below `to`, names matched there without regard to case. Nothing changes;
// false, with what stands in the way, when a name below `to` is a link, a
// file where a folder is needed or a folder where a file is.
[[nodiscard]] bool PlanPlacing(const std::string& from, const std::string& to, std::vector<PlacingStep>& steps,
                               PlaceResult& result);

// Puts the tree in place without a journal; after a failure every step is
// taken back. Replaced files stay in `kept` for the caller.
[[nodiscard]] PlaceResult PlaceExtractedTree(const std::string& from, const std::string& to, const std::string& kept);

// The launcher's installation: "<staging>/new" into the current folder,
// journalled, then the version file (written whole) and the staging folder
// removed. After a failure the game is put back as it was, the old version
// written; when even that fails (restored false) the journal stays for the
// next start.
[[nodiscard]] PlaceResult PlaceUpdate(const std::string& staging, int32_t oldBuild, const std::string& oldVersion,
                                      int32_t newBuild, const std::string& newVersion);

enum class Recovery {
    Nothing,    // no staging folder
    Cleared,    // a staging folder without a journal was removed
    Finished,   // the journal's placing was finished: the new version
    PutBack,    // every kept file was put back: the old version
    Failed,     // neither: the game folder may be half-placed
};

struct RecoveryResult {
    Recovery outcome { Recovery::Nothing };
    std::string failed;   // Failed: what and why
    int32_t error { 0 };
};

RecoveryResult RecoverPlacing(const std::string& staging);

// Removes a folder and everything below it (links as links) through the
// file layer. False when something stays.
bool RemoveTree(const std::string& path);
