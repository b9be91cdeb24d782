#pragma once
// Two list tables in file order, neither freed before the program ends.
// - "lotteryTable": the lottery's prizes; GetLotteryInfo finds one by guid.
// - "recruitmentTable": the recruitment destinations, read by list index
//   and by name by the script interface.

#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

class KTexture;

struct LotteryInfo {
    int32_t guid { 0 };
    KString name;
    KString des;
    KTexture* icon { nullptr };     // not owned; null when empty, unknown or no texture
    int32_t display_id { 0 };
};

struct RecruitmentInfo {
    int32_t dest_id { 0 };
    KString dest_name;
};

extern RecordList<LotteryInfo> LotteryList;
extern RecordList<RecruitmentInfo> RecruitmentList;

void LoadLotteryTable(const char* path);
void LoadRecruitmentTable(const char* path);

// Null for a negative guid; else the first record with that guid, or null.
const LotteryInfo* GetLotteryInfo(int32_t guid);
