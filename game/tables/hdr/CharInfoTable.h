#pragma once
// The professions a new character can take ("charInfoTable", XML), in
// document order from the first top-level "Profession" element on, each
// following sibling being one more whatever its name. Every pair below holds
// the female entry at index 0 and the male entry at index 1.
//
// A profession with prof_id 0, an empty name or a display id of 0 (a missing
// attribute reads so too) ends the load; the professions before it stay.
// Nothing is emptied before loading. A missing "pos" or "camPos" leaves its
// place and rotation at zero.

#include "KString.h"
#include "KVector.h"
#include "RecordContainers.h"

#include <cstdint>

struct CharInfo {
    int32_t prof_id { 0 };
    KString name;
    int32_t displayId[2] {};        // [0] female_displayID, [1] male_displayID
    KVector pos[2] {};              // the model's place on the creation screen
    KRotator rot[2] {};             // pitch and yaw of "pos", roll 0
    KVector camPos[2] {};           // the camera's place
    KRotator camRot[2] {};          // pitch and yaw of "camPos", roll 0
};

// Index of the female and the male entry of a pair.
enum CharInfoSex : int32_t { CIS_Female = 0, CIS_Male = 1 };

extern RecordList<CharInfo> CharInfoList;

// True when the file was read and every profession accepted (also when it
// has none); false when it cannot be read or parsed or one is refused.
bool LoadCharInfoTable(const char* path);
void FreeCharInfoTable();

// Entry [sex] of displayId of the first profession with that prof_id; -1 when
// sex is not 0 or 1 or there is no such profession.
int32_t GetCharInfoDisplayId(int32_t profId, int32_t sex);
