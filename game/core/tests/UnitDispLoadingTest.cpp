/*
 * Loads a two-row display table from a temporary folder and checks that each row raises one
 * loading event carrying its progress as a single float.
 */
#include "EventRecording.h"
#include "GameSeams.h"
#include "KGameEngine.h"
#include "KName.h"
#include "TableFileKey.h"
#include "TempFolder.h"
#include "UnitDispTable.h"

#include <gtest/gtest.h>

namespace {

TEST(UnitDisplayLoading, EachDisplayRowFiresTheLoadingEventWithItsProgress)
{
    InitNames();
    RegisterGameClasses();
    for (int32_t i = 0; i < kTableFileKeySize; ++i)
        TableFileKey[i] = uint8_t(i);
    TempFolder folder;
    folder.Write("display.csv", "id,height\r\n4,1\r\n2,1\r\n");
    FiredGameEvents().clear();

    // The path goes in without its extension, although the file on disk is display.csv.
    LoadUnitDispIdTable(folder.Path("display").c_str());

    ASSERT_EQ(FiredGameEvents().size(), 2u);
    for (size_t row = 0; row < 2; ++row) {
        const FiredGameEvent& event = FiredGameEvents()[row];
        EXPECT_EQ(event.id, CLGE_Loading);
        ASSERT_EQ(event.args.size(), 1u);
        EXPECT_EQ(event.args[0].type, EventArg::Float);
        // Row 0 expects 0.3 and row 1 expects 0.65.
        EXPECT_FLOAT_EQ(event.args[0].value.f, 0.3f + 0.35f * float(row));
    }
    EXPECT_NE(FindUnitDispInfo(4), nullptr);
    FreeUnitDispIdTable();
    FiredGameEvents().clear();
    ShutdownNames();
}

} // namespace
