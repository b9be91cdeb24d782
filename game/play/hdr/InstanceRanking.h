#pragma once
// The instance speed ranking as the server last sent it. A global, not a
// member of the play state: the ranking is the server's, whoever plays.
//
// Main thread only.

#include "FeatureRecords.h"
#include "KArray.h"

extern KArray<InstSpeedInfo> instSpeedRanking;
