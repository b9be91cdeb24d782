#pragma once
// The instance speed ranking as the server last sent it, and whether the
// character's stay-online mode is on. Globals, not members of the play
// state: the ranking is the server's, whoever plays, and the mode stays
// until the server ends it or a character list arrives.
//
// Main thread only.

#include "FeatureRecords.h"
#include "KArray.h"

extern KArray<InstSpeedInfo> instSpeedRanking;
// Set by message 405, cleared by 735 and by each character list.
extern bool StayOnlineOpen;
