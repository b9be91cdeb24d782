// The play state's console words.

#include "UnitViewTesting.h"

#include "ClientGameEvents.h"

#include <string>
#include <vector>

using loopback::BodyWriter;
using loopback::Bytes;

namespace console_words_test {

// Runs console lines through the play state's Exec and checks both the returned flag and what the
// word changed. Exec answers true once it knows the word, even when the arguments are missing or
// no own unit exists, so the flag alone does not show that anything happened.
class ConsoleWords : public UnitViewFixture {
protected:
    void TearDown() override
    {
        // The camera is part of the play state that the tests share. A fresh one keeps free
        // flight, speed or a pointer to a spawned unit from reaching the next test.
        GetInGameState().camera = KCameraController {};
        UnitViewFixture::TearDown();
    }
};

TEST_F(ConsoleWords, OnlyTheFirstWordSpelledExactlyIsHandled)
{
    InGameState& play = GetInGameState();
    EnterWithOwnUnit(kOwnId);
    // The first word must match in full and in case: "setupf" fails on its letters, "wpx" on one
    // extra character and "pet" for being too short. Leading spaces are skipped, and a known word
    // without arguments still counts as handled.
    const struct {
        const char* line;
        bool handled;
    } cases[] = {
        { "setUPF", true },          { "setupf FHP 1", false },     { "SETUPI ILevel 1", false },
        { "setUPIx ILevel 1", false }, { "  gm", true },             { "wpx", false },
        { "cammodef", false },       { "pet_attack now", true },    { "pet", false },
        { "", false },               { "test_action 3", false },    { "lockLookAt", true },
    };
    for (const auto& step : cases)
        EXPECT_EQ(play.Exec(step.line), step.handled) << step.line;
    // A null line is refused like an unknown word.
    EXPECT_FALSE(play.Exec(nullptr));
}

TEST_F(ConsoleWords, UnitPropertiesAreSetByNameAndTheirReactionsRun)
{
    InGameState& play = GetInGameState();
    KUnit* own = EnterWithOwnUnit(kOwnId);
    // Starting at 12 makes the 30 below a rise in level, which is what the level-up effect answers
    // to.
    own->SetInt(ILevel, 12);
    services.levelUpEffect = Particles("levelUp");

    EXPECT_TRUE(play.Exec("setUPI ILevel 30"));
    // Reading by the bare index 2 checks that the name was resolved to the right slot.
    EXPECT_EQ(own->GetInt(2), 30);
    ASSERT_EQ(own->children.Count(), 1) << "the level reaction shows its effect";
    EXPECT_EQ(own->children[0]->geom, services.levelUpEffect);

    // The float form; the reaction sees the old and the new value.
    EXPECT_TRUE(play.Exec("setUPF FHP 0"));
    EXPECT_EQ(own->GetFloat(FHP), 0.0f);
    // Health falling to 0 runs the death reaction, so two events are expected, in this order.
    EXPECT_EQ(services.trace, (std::vector<std::string> { std::to_string(CLGE_MyUnitDie) + " ()",
                                                          std::to_string(CLGE_SelChange) + " (int 0)" }));
    services.trace.clear();

    // Names the table lacks, and missing values, change nothing but are the
    // play state's words all the same.
    for (const char* line : { "setUPI NoSuchProperty 5", "setUPF NoSuchProperty 5", "setUPI ILevel", "setUPI" }) {
        EXPECT_TRUE(play.Exec(line)) << line;
        EXPECT_EQ(own->GetInt(ILevel), 30) << line;
        // Slot 0 must stay 0; otherwise an unknown name would have been taken for the first
        // property.
        EXPECT_EQ(own->GetInt(0), 0) << line;
    }
    EXPECT_EQ(own->children.Count(), 1);
    EXPECT_TRUE(services.trace.empty());

    // Without an own unit the word is still handled, and the unit that was the player's keeps its
    // 30.
    play.playerUnit = nullptr;
    EXPECT_TRUE(play.Exec("setUPI ILevel 40"));
    EXPECT_EQ(own->GetInt(ILevel), 30);
}

TEST_F(ConsoleWords, WayPointsAppendLinesToTheFile)
{
    InGameState& play = GetInGameState();
    KUnit* own = EnterWithOwnUnit(kOwnId);
    play.playerUnit = nullptr;
    EXPECT_TRUE(play.Exec("wp"));
    EXPECT_EQ(folder.Read("wp.txt"), "<missing>") << "without an own unit nothing is written";

    play.playerUnit = own;
    own->location = { 1.5f, -2.25f, 300.0f };
    EXPECT_TRUE(play.Exec("wp"));
    own->location = { 0.0f, 4.0f, -0.5f };
    EXPECT_TRUE(play.Exec("wp ignored"));
    // Coordinates are written with six decimals and each line ends in a carriage return and line
    // feed. The second call adds to the file instead of replacing it, and words after "wp" are
    // ignored.
    EXPECT_EQ(folder.Read("wp.txt"), "<point x=\"1.500000\" y=\"-2.250000\" z=\"300.000000\"/>\r\n"
                                     "<point x=\"0.000000\" y=\"4.000000\" z=\"-0.500000\"/>\r\n");
}

TEST_F(ConsoleWords, TurnSpeedDoublesBelowTheCeilingAndHalvesAboveTheFloor)
{
    InGameState& play = GetInGameState();
    KUnit* own = EnterWithOwnUnit(kOwnId);
    const struct {
        const char* line;
        float before;
        float after;
    } cases[] = {
        { "turnSpeedPlus", 40000, 80000 }, { "turnSpeedPlus", 80000, 80000 }, { "turnSpeedPlus", 65535, 131070 },
        { "turnSpeedPlus", 65536, 65536 }, { "turnSpeedSub", 2048, 1024 },    { "turnSpeedSub", 1024, 1024 },
        { "turnSpeedSub", 1025, 512.5f },
    };
    // The limit is tested before the change and the result is not clamped. Doubling needs a speed
    // below 65536, so 65535 becomes 131070 while 65536 stays. Halving needs more than 1024, so
    // 1025 drops to 512.5 while 1024 stays.
    for (const auto& step : cases) {
        own->turnSpeed = step.before;
        EXPECT_TRUE(play.Exec(step.line));
        EXPECT_EQ(own->turnSpeed, step.after) << step.line << " from " << step.before;
    }

    // A rider turns its mount.
    KUnit* mount = Spawn(70);
    // While mounted, only the mount's speed changes, 3000 to 1500, and the rider keeps 100.
    own->mount = mount;
    own->turnSpeed = 100;
    mount->turnSpeed = 3000;
    EXPECT_TRUE(play.Exec("turnSpeedSub"));
    EXPECT_EQ(mount->turnSpeed, 1500);
    EXPECT_EQ(own->turnSpeed, 100);
    own->mount = nullptr;
}

TEST_F(ConsoleWords, CameraWordsNeedTheOwnUnit)
{
    InGameState& play = GetInGameState();
    KUnit* own = EnterWithOwnUnit(kOwnId);
    KCameraController& camera = play.camera;

    // Set by hand so that its return to 0 shows that entering free flight resets the camera first.
    camera.dragging = 1;
    EXPECT_TRUE(play.Exec("cammode f"));
    EXPECT_EQ(camera.freeFly, 1);
    EXPECT_EQ(camera.dragging, 0) << "the camera was reset";
    // Only "f" turns free flight on; another letter or no argument at all turns it off.
    EXPECT_TRUE(play.Exec("cammode x"));
    EXPECT_EQ(camera.freeFly, 0);
    EXPECT_TRUE(play.Exec("cammode f"));
    EXPECT_TRUE(play.Exec("cammode"));
    EXPECT_EQ(camera.freeFly, 0);
    EXPECT_TRUE(play.Exec("camspeed 12.5"));
    EXPECT_EQ(camera.flySpeed, 12.5f);
    // A missing number leaves the speed as it was and does not set it to 0.
    EXPECT_TRUE(play.Exec("camspeed"));
    EXPECT_EQ(camera.flySpeed, 12.5f);

    // Looking at the target, and locking onto it.
    EXPECT_TRUE(play.Exec("lockLookAt"));
    EXPECT_EQ(camera.lockLookAt, 0) << "nothing to lock onto";
    KUnit* target = Spawn(71);
    play.targetUnit = target;
    // The lock is on beforehand to show that setCamLookAt releases it. lockLookAt then toggles it
    // on and off again.
    camera.lockLookAt = 1;
    EXPECT_TRUE(play.Exec("setCamLookAt"));
    EXPECT_EQ(camera.lookAtUnit, target);
    EXPECT_EQ(camera.lockLookAt, 0);
    EXPECT_TRUE(play.Exec("lockLookAt"));
    EXPECT_EQ(camera.lockLookAt, 1);
    EXPECT_TRUE(play.Exec("lockLookAt"));
    EXPECT_EQ(camera.lockLookAt, 0);
    // With no target, setCamLookAt clears the unit looked at and does not keep the old one.
    play.targetUnit = nullptr;
    EXPECT_TRUE(play.Exec("setCamLookAt"));
    EXPECT_EQ(camera.lookAtUnit, nullptr);

    // Without the own unit the words do nothing.
    play.playerUnit = nullptr;
    // There is no target now, so a word that still ran would overwrite this pointer with null and
    // be noticed.
    camera.lookAtUnit = target;
    for (const char* line : { "cammode f", "camspeed 3", "setCamLookAt", "lockLookAt" })
        EXPECT_TRUE(play.Exec(line)) << line;
    EXPECT_EQ(camera.freeFly, 0);
    EXPECT_EQ(camera.flySpeed, 12.5f);
    EXPECT_EQ(camera.lookAtUnit, target);
    EXPECT_EQ(camera.lockLookAt, 0);
    play.playerUnit = own;
    camera.lookAtUnit = nullptr;
}

TEST_F(ConsoleWords, GmAndPetWordsSendTheirRequests)
{
    InGameState& play = GetInGameState();
    EnterWithOwnUnit(kOwnId);
    // These words only send requests, so they have to work without an own unit.
    play.playerUnit = nullptr;
    for (const char* line : { "gm  add item 5", "gm", "pet_attack", "pet_follow", "pet_hold", "pet_ma", "pet_md",
                              "pet_mdu x" })
        EXPECT_TRUE(play.Exec(line)) << line;
    // "gm" sends the rest of the line with the spaces before it removed, and an empty text when
    // nothing follows. The pet words send bare messages, and the "x" after pet_mdu is dropped.
    EXPECT_EQ(services.sent, (std::vector<Bytes> { BodyWriter(1215).str("add item 5"), BodyWriter(1215).str(""),
                                                   BodyWriter(74), BodyWriter(1325), BodyWriter(469),
                                                   BodyWriter(1100), BodyWriter(355), BodyWriter(817) }));
    EXPECT_TRUE(services.trace.empty());
}

} // namespace console_words_test
