// The UnitFrame and ClockFrame functions on real frames: the class check,
// the zoom, distance and yaw steps, the turn and raise flags, the hair and
// face choice lists and a clock started from a script.
#include "FaceAndGrowthTables.h"
#include "FrameClasses.h"
#include "FrameEvents.h"
#include "KEngine.h"
#include "ScriptHarness.h"
#include "KUnit.h"
#include "UnitDispTable.h"
#include "UnitScriptApi.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Publishes one frame of each of four classes to the scripts and fills the global hair and face
// lists with known records. The frames belong to the fixture; the lists hold records made for each
// test and freed after it.
class UnitFrameScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetScriptGlobalObject("Unit", unit.get());
        SetScriptGlobalObject("Portrait", portrait.get());
        SetScriptGlobalObject("Clock", clock.get());
        SetScriptGlobalObject("Plain", plain.get());
        // The ids 3, 5 and 9 differ from the positions 0, 1 and 2, so a function that confuses id
        // with position gives a visibly wrong answer. The middle row covers a zero credit and an
        // empty name.
        const struct {
            int32_t id, credit;
            const char* name;
        } rows[] = { { 3, 10, "short" }, { 5, 0, "" }, { 9, 70, "long" } };
        for (const auto& row : rows) {
            HairInfo* hair = NewRecord<HairInfo>();
            *hair = { 1, row.id, row.credit, row.name };
            HairList.append(hair);
        }
        FaceInfo* face = NewRecord<FaceInfo>();
        *face = { 1, 4, 25, "round" };
        FaceList.append(face);
    }
    void TearDown() override
    {
        // Runs while the frames still exist. The clock test puts its frame on the global
        // AnimatedFrameList, which must not keep a pointer to it after the fixture is gone.
        EmptyFrameLists();
        // Frees the records along with the entries; each came from NewRecord in SetUp, and the
        // next test adds its own.
        HairList.clearAndFree();
        FaceList.clearAndFree();
    }

    // First declared, last destroyed: the frames go while the harness is still there.
    ScriptHarness h { UnitFrameScriptRows() };
    std::unique_ptr<KGUIUnitFrame> unit = std::make_unique<KGUIUnitFrame>();
    std::unique_ptr<KGUIPortraitFrame> portrait = std::make_unique<KGUIPortraitFrame>();
    std::unique_ptr<KGUIClockFrame> clock = std::make_unique<KGUIClockFrame>();
    std::unique_ptr<KGUIFrame> plain = std::make_unique<KGUIFrame>();
};

TEST_F(UnitFrameScriptTest, OtherClassesAndNoFrameGetNothing)
{
    for (const char* call : { "return UnitFrame.getCamZoom(Portrait)", "return UnitFrame.getCurYaw(Plain)",
                              "return UnitFrame.getCamHeight(nil)", "return UnitFrame.getHairCurID(Clock)",
                              "return ClockFrame.getCurTime(Unit)", "return ClockFrame.getCurTime(7)" })
        EXPECT_EQ(h.lua(call), Results {}) << call;
    // Setters given the wrong class return nothing that could be checked, so the next lines look
    // at the unit frame for side effects. The setSpeed call must not put it on the animated list
    // as it does a clock.
    h.lua("UnitFrame.setGuid(Plain, 5) UnitFrame.setCamZoom(Portrait, 3) ClockFrame.setSpeed(Unit, 1)");
    EXPECT_EQ(unit->zoom, 0.0f);
    EXPECT_FALSE(AnimatedFrameList.Contains(unit.get()));
    // The counter-check: the same function does work once it gets a unit frame.
    h.lua("UnitFrame.setGuid(Unit, 5)");
    EXPECT_EQ(unit->unitGuid, 5u);
}

TEST_F(UnitFrameScriptTest, ZoomAndDistanceStepsStopAtTheirLimits)
{
    // The three functions stop at different limits. setCamDist holds the zoom within 0.006 either
    // way, and setCamDist1 within -0.002 and 0.005. setUFCamDist keeps the distance from 2 to 5,
    // so a single step from 0 ends at 2 whether it goes up or down.
    const struct {
        const char* call;
        int32_t times;
        float zoom, distance;
    } cases[] = {
        { "UnitFrame.setCamDist(Unit, true)", 7, 0.006f, 0.0f },
        { "UnitFrame.setCamDist(Unit, false)", 7, -0.006f, 0.0f },
        { "UnitFrame.setCamDist1(Unit, false)", 3, -0.002f, 0.0f },
        { "UnitFrame.setCamDist1(Unit, true)", 6, 0.005f, 0.0f },
        { "UnitFrame.setUFCamDist(Unit, true)", 1, 0.0f, 2.0f },
        { "UnitFrame.setUFCamDist(Unit, true)", 10, 0.0f, 5.0f },
        { "UnitFrame.setUFCamDist(Unit, false)", 1, 0.0f, 2.0f },
    };
    for (const auto& row : cases) {
        // Both values start from 0 for each row, so a row also proves that its function leaves the
        // other value alone.
        unit->zoom = 0;
        unit->cameraDistance = 0;
        for (int32_t i = 0; i < row.times; ++i)
            h.lua(row.call);
        // Repeated small float steps add up inexactly, so the zoom gets a tolerance far smaller
        // than the differences between the limits.
        EXPECT_NEAR(unit->zoom, row.zoom, 1e-6f) << row.call << " x" << row.times;
        EXPECT_FLOAT_EQ(unit->cameraDistance, row.distance) << row.call << " x" << row.times;
    }
}

TEST_F(UnitFrameScriptTest, YawKeepsItsLowSixteenBitsAndFlagsFollowTheirSide)
{
    // 70000 - 65536 is 4464, and -1 wraps to 65535.
    EXPECT_EQ(h.lua("UnitFrame.setCurYaw(Unit, 70000) return UnitFrame.getCurYaw(Unit)"), Results { "4464" });
    EXPECT_EQ(h.lua("UnitFrame.setCurYaw(Unit, -1) return UnitFrame.getCurYaw(Unit)"), Results { "65535" });

    // The boolean picks the side: true turns left, false lowers the camera. Begin sets that side's
    // flag and leaves the opposite one clear.
    h.lua("UnitFrame.setCRBegin(Unit, true) UnitFrame.setCamMoveBegin(Unit, false)");
    EXPECT_TRUE(unit->turnLeft);
    EXPECT_FALSE(unit->turnRight);
    EXPECT_TRUE(unit->lower);
    EXPECT_FALSE(unit->raise);
    // Ending the opposite side must not stop a movement in progress; the flags clear below, when
    // End names the side that was begun.
    h.lua("UnitFrame.setCREnd(Unit, false) UnitFrame.setCamMoveEnd(Unit, true)");
    EXPECT_TRUE(unit->turnLeft);
    EXPECT_TRUE(unit->lower);
    h.lua("UnitFrame.setCREnd(Unit, true) UnitFrame.setCamMoveEnd(Unit, false)");
    EXPECT_FALSE(unit->turnLeft);
    EXPECT_FALSE(unit->lower);

    // Setting the zoom directly skips the limits of the step functions: -2.5 is stored as given.
    h.lua("UnitFrame.setCamHeight(Unit, 3.5) UnitFrame.setCamZoom(Unit, -2.5)");
    EXPECT_EQ(h.lua("return UnitFrame.getCamHeight(Unit), UnitFrame.getCamZoom(Unit)"),
              (Results { "3.5", "-2.5" }));
}

TEST_F(UnitFrameScriptTest, ChoiceListsAnswerOnlyInsideTheirRange)
{
    EXPECT_EQ(h.lua("return UnitFrame.getChangeHairNum(), UnitFrame.getChangeFaceNum()"), (Results { "3", "1" }));
    // The argument is a position from 0 to 2, so -1 and 3 are the first values outside on either
    // side.
    EXPECT_EQ(h.lua("return UnitFrame.getChangeHairSelInfo(-1)"), Results {});
    EXPECT_EQ(h.lua("return UnitFrame.getChangeHairSelInfo(3)"), Results {});
    // The answer is the id, the record's first value, the credit and the name. The second value is
    // not the position: face 0 below also gives 1 there.
    EXPECT_EQ(h.lua("return UnitFrame.getChangeHairSelInfo(1)"), (Results { "5", "1", "0", "\"\"" }));
    EXPECT_EQ(h.lua("return UnitFrame.getChangeFaceSelInfo(0)"), (Results { "4", "1", "25", "\"round\"" }));
    EXPECT_EQ(h.lua("return UnitFrame.getChangeFaceSelInfo(1)"), Results {});
    // Credits are looked up by id, not by position. No hair has the id 4, and the answer is then 0
    // rather than nothing; the face with that id does not count.
    EXPECT_EQ(h.lua("return UnitFrame.getHairCreditByID(9), UnitFrame.getHairCreditByID(4)"),
              (Results { "70", "0" }));
    EXPECT_EQ(h.lua("return UnitFrame.getFaceCreditByID(4)"), Results { "25" });
    unit->hairChoice = 2;
    unit->faceChoice = 7;
    // The stored choices come back unchecked: 7 is returned although the list holds one face.
    EXPECT_EQ(h.lua("return UnitFrame.getHairCurID(Unit), UnitFrame.getHeadCurID(Unit)"), (Results { "2", "7" }));
}

TEST_F(UnitFrameScriptTest, PartQueriesNeedADisplayOfTheFramesOwn)
{
    EXPECT_EQ(h.lua("return UnitFrame.getHairSize(Unit)"), Results {});
    EXPECT_EQ(h.lua("return UnitFrame.getHairSecID(Unit)"), Results {});
    h.lua("UnitFrame.setHairID(Unit, 1)");
    EXPECT_EQ(unit->hairChoice, 0) << "no unit, no display";

    // Both objects live on the stack while the frame belongs to the fixture, so the pointers to
    // them are cleared before the test ends.
    UnitDispInfo display;
    display.hairParts.FindOrAdd(3).id = 3;
    display.hairParts.FindOrAdd(5).id = 5;
    display.headParts.FindOrAdd(4).id = 4;
    KUnit figure;
    unit->display = &display;
    unit->unit = &figure;
    // The sizes count the display's parts, not the global lists: two hair parts against three hair
    // records.
    EXPECT_EQ(h.lua("return UnitFrame.getHairSize(Unit), UnitFrame.getHeadSize(Unit)"), (Results { "2", "1" }));
    // setHairID takes a position in the global list, and getHairSecID turns it into the id there:
    // position 2 is hair 9, even though this display has no such part.
    EXPECT_EQ(h.lua("UnitFrame.setHairID(Unit, 2) return UnitFrame.getHairSecID(Unit)"), Results { "9" });
    EXPECT_EQ(h.lua("UnitFrame.setHairID(Unit, 3) return UnitFrame.getHairSecID(Unit)"), Results {});
    EXPECT_EQ(h.lua("UnitFrame.setHeadID(Unit, 0) return UnitFrame.getHeadSecID(Unit)"), Results { "4" });
    EXPECT_EQ(h.lua("UnitFrame.setHeadID(Unit, -1) return UnitFrame.getHeadSecID(Unit)"), Results {});
    // The choice of -1 was stored all the same; it is the lookup of the id that finds nothing for
    // it.
    EXPECT_EQ(h.lua("return UnitFrame.getHeadCurID(Unit)"), Results { "-1" });
    unit->display = nullptr;
    unit->unit = nullptr;
}

TEST_F(UnitFrameScriptTest, HairStepsStayInTheListAndShowOnlyPartsOfTheDisplay)
{
    h.lua("UnitFrame.chgHair(Unit, true)");
    EXPECT_EQ(unit->hairChoice, 0) << "no unit, no display";

    UnitDispInfo display;
    // Six parts with the ids 0 to 5 make hair 3 and 5 showable, while 9 is not below the count of
    // 6.
    for (int32_t id = 0; id < 6; ++id)
        display.hairParts.FindOrAdd(id).id = id;
    KUnit figure;
    unit->display = &display;
    unit->unit = &figure;
    const struct {
        bool forward;
        // The first step back can't leave position 0 but still shows its hair, 3. Position 2 is
        // hair 9, so the choice moves on while the figure keeps part 5. A further step forward
        // stays at 2, and the step back returns to position 1 and hair 5.
        int32_t choice, shownPart;
    } steps[] = { { false, 0, 3 }, { true, 1, 5 }, { true, 2, 5 }, { true, 2, 5 }, { false, 1, 5 } };
    for (const auto& step : steps) {
        h.lua(step.forward ? "UnitFrame.chgHair(Unit, true)" : "UnitFrame.chgHair(Unit, false)");
        EXPECT_EQ(unit->hairChoice, step.choice);
        EXPECT_EQ(figure.ownPartIds[US_Hair0], step.shownPart) << "hair 9 is past the display's count";
    }
    h.lua("UnitFrame.chgHead(Unit, true)");
    EXPECT_EQ(unit->faceChoice, 0) << "one face in the list";
    EXPECT_EQ(figure.ownPartIds[US_Head], 0) << "the display has no head parts";
    unit->display = nullptr;
    unit->unit = nullptr;
}

TEST_F(UnitFrameScriptTest, DisplayScaleChangesTheSharedRecordOnly)
{
    UnitDispInfo display;
    // The global map gets the address of a local object, so the entry must be removed before the
    // test returns.
    UnitDispMap.FindOrAdd(12) = &display;
    // Display 13 is not in the map, and the call for it must pass without effect.
    h.lua("UnitFrame.setDisplayScale(Unit, 12, 0.75) UnitFrame.setDisplayScale(Unit, 13, 2)");
    EXPECT_FLOAT_EQ(display.unitFrameScale, 0.75f);
    h.lua("UnitFrame.setDisplayScale(Portrait, 12, 2)");
    EXPECT_FLOAT_EQ(display.unitFrameScale, 0.75f);
    UnitDispMap.Remove(12);
}

TEST_F(UnitFrameScriptTest, DisplayAndFittingCallsReachOnlyTheirClass)
{
    UnitDispInfo display;
    UnitDispMap.FindOrAdd(12) = &display;
    h.lua("UnitFrame.setDispID(Portrait, 12) PortraitFrame.setDispID(Unit, 12, true) "
          "PortraitFrame.setUnitGuid(Unit, 5) UnitFrame.initFitting(Portrait, true) "
          "UnitFrame.setFittingItem(Clock, 1, 1) UnitFrame.targetFitting(Plain, 5)");
    // Display 12 does exist, so these stay null because of the frame's class and not because of an
    // unknown id.
    EXPECT_EQ(unit->display, nullptr);
    EXPECT_EQ(portrait->display, nullptr);
    EXPECT_FALSE(portrait->freeCamera);

    // The display id is the high half when it is set.
    h.lua("UnitFrame.setDispID(Unit, 12 * 65536 + 3)");
    // 12 * 65536 + 3 has 12 in its high half, and that is the display found; the 3 plays no part
    // in the lookup.
    EXPECT_EQ(unit->display, &display);
    // The high half is 0 here, so 13 itself is the id. It is unknown, and the frame drops its old
    // display instead of keeping it.
    h.lua("UnitFrame.setDispID(Unit, 13)");
    EXPECT_EQ(unit->display, nullptr);
    h.lua("PortraitFrame.setDispID(Portrait, 12, true)");
    EXPECT_EQ(portrait->display, &display);
    EXPECT_TRUE(portrait->freeCamera);
    h.lua("PortraitFrame.setDispID(Portrait, 13, false)");
    EXPECT_EQ(portrait->display, nullptr);
    // The camera flag follows the third argument even when the display is not found.
    EXPECT_FALSE(portrait->freeCamera);
    // Without a play world there is no unit to copy.
    h.lua("PortraitFrame.setUnitGuid(Portrait, 5) UnitFrame.targetFitting(Unit, 5) UnitFrame.initFitting(Unit, false)");
    EXPECT_EQ(portrait->unitGuid, 0u);
    UnitDispMap.Remove(12);
}

TEST_F(UnitFrameScriptTest, AClockStartedByScriptGrowsBySpeedTimesTheStep)
{
    KEngine engine;
    // TheEngine is global and now points at a local object, so the previous value is put back at
    // the end. The EXPECT checks don't leave the test on failure, so that line is still reached.
    KEngine* previous = TheEngine;
    TheEngine = &engine;
    h.lua("ClockFrame.setAnticlockwise(Clock, false) ClockFrame.setCurTime(Clock, 0.25) "
          "ClockFrame.setSpeed(Clock, 0.5)");
    EXPECT_TRUE(clock->isRuning);
    EXPECT_TRUE(clock->alwaysAnimated);
    EXPECT_TRUE(AnimatedFrameList.Contains(clock.get()));
    engine.frameCount = 1;
    // 0.25 + 0.5 * 0.5 is 0.5. These values are exact in binary, which lets the results be
    // compared as text.
    clock->UpdateAnimation(0.5f);
    EXPECT_EQ(h.lua("return ClockFrame.getCurTime(Clock)"), Results { "0.5" });
    // Reversing takes effect on the running clock without a restart: the next step subtracts 0.5 *
    // 0.5 and returns to 0.25.
    h.lua("ClockFrame.setAnticlockwise(Clock, true)");
    engine.frameCount = 2;
    clock->UpdateAnimation(0.5f);
    EXPECT_EQ(h.lua("return ClockFrame.getCurTime(Clock)"), Results { "0.25" });
    TheEngine = previous;
}

} // namespace
