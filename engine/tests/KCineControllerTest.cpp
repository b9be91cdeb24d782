// Camera flights: taking and handing back the controller slot, the camera
// along the path, the fades and the letterbox bars.
#include "KCineController.h"

#include "CanvasTesting.h"
#include "EngineTesting.h"

#include "KEnumNames.h"
#include "KObjectManager.h"
#include "KPackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs flights against a started engine. The engine's controller slot first holds the KGameEngine
// double; a flight's Begin puts the flight there and End, or the end of its time, puts the double
// back. Flights are made in the package "films", so that console commands can name them as
// films.<name>.
class CineTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base class comes first, as it sets up the classes, configuration and clock that
        // StartEngine needs.
        EngineTest::SetUp();
        engine = StartEngine();
        // Kept now because a flight will replace it in the slot; the tests compare against it to
        // see that the slot was handed back.
        game = engine->controller;
        films = CreatePackage("films", "");
    }

    KCineController* MakeFlight(const char* name, float totalTime)
    {
        auto* flight = Cast<KCineController>(CreateObject(&KCineController::StaticClass(), name, nullptr, films));
        flight->totalTime = totalTime;
        return flight;
    }

    void AddNode(KCineController* flight, float scale, KVector location, KRotator rotation = {})
    {
        // The scale is the node's time as a fraction of the flight's length: 0.5 in a flight of 4
        // seconds is reached after 2. Nodes are added in order of time.
        flight->pathNodes.Push(KCameraPathNode { scale, location, rotation });
    }

    // The fixture deletes none of these itself; EngineTest's TearDown clears the engine objects.
    KEngine* engine { nullptr };
    KController* game { nullptr };
    KPackage* films { nullptr };
};

} // namespace

TEST_F(CineTest, BeginTakesTheSlotAndEndGivesItBack)
{
    KCineController* flight = MakeFlight("intro", 5);
    // Left-over values as from an earlier run, to show that Begin starts the flight afresh.
    flight->elapsedTime = 3;
    flight->fadeLevel = 1;
    EXPECT_TRUE(flight->Begin());
    EXPECT_EQ(engine->controller, flight);
    EXPECT_EQ(CineRememberedController, game);
    EXPECT_EQ(flight->elapsedTime, 0.0f);
    EXPECT_EQ(flight->fadeLevel, 0.0f);
    EXPECT_TRUE(flight->End());
    EXPECT_EQ(engine->controller, game);
}

TEST_F(CineTest, EscapeSkipsToTheNextFlightAndTheLastReturnsToTheFirstController)
{
    KCineController* first = MakeFlight("first", 10);
    KCineController* second = MakeFlight("second", 10);
    first->nextScene = second;
    first->Begin();
    // Escape counts just with action 1, and Enter not at all, so neither of these keys may end the
    // flight.
    first->OnKey(IK_Escape, 3);
    first->OnKey(IK_Enter, 1);
    EXPECT_EQ(engine->controller, first);

    // The skip has to go through the next flight's own start, which sets this back to 0.
    second->elapsedTime = 4;
    first->OnKey(IK_Escape, 1);
    EXPECT_EQ(engine->controller, second);
    EXPECT_EQ(second->elapsedTime, 0.0f);
    // Starting a flight from another one must not remember the flight in the slot. Otherwise the
    // last of the chain would return to the first flight and not to the game.
    EXPECT_EQ(CineRememberedController, game);
    second->OnKey(IK_Escape, 1);
    EXPECT_EQ(engine->controller, game);

    // The remembered controller stays for every later flight.
    second->Begin();
    EXPECT_EQ(CineRememberedController, game);
}

TEST_F(CineTest, ReachingTheFlightTimeEndsWithoutMoving)
{
    KCineController* flight = MakeFlight("intro", 5);
    AddNode(flight, 0, { 0, 0, 0 });
    AddNode(flight, 1, { 100, 0, 0 });
    flight->Begin();
    for (int32_t i = 0; i < 4; ++i)
        flight->Tick(1.0f);
    // After 4 of 5 seconds the camera is at 100 x 4 / 5 = 80.
    EXPECT_FLOAT_EQ(flight->camLocation.x, 80.0f);
    EXPECT_EQ(engine->controller, flight);
    // The fifth second reaches the flight time. The end is checked before the camera moves, so it
    // stays at 80 and never gets to the last node at 100.
    flight->Tick(1.0f);
    EXPECT_EQ(engine->controller, game);
    EXPECT_FLOAT_EQ(flight->camLocation.x, 80.0f);
}

TEST_F(CineTest, AFlightOfNoLengthEndsAtOnce)
{
    KCineController* flight = MakeFlight("instant", 0);
    AddNode(flight, 0, { 1, 2, 3 });
    flight->Begin();
    // A time of 0 has already reached a length of 0, so even an empty tick ends the flight. The
    // camera does not take the node's place, and no fraction of a zero length is worked out.
    flight->Tick(0.0f);
    EXPECT_EQ(engine->controller, game);
    EXPECT_EQ(flight->camLocation, (KVector { 0, 0, 0 }));
}

TEST_F(CineTest, FadeInHoldAndFadeOut)
{
    KCineController* flight = MakeFlight("intro", 10);
    flight->fadeIn = 1;
    flight->fadeOut = 2;
    flight->Begin();
    // The fade rises over the first second and falls over the last two: 0.5 / 1 at 0.5 s, full
    // from 1 s to 8 s, and (10 - 9) / 2 = 0.5 at 9 s.
    const struct {
        float dt;
        float fade;
    } steps[] = { { 0.5f, 0.5f }, { 0.5f, 1.0f }, { 7.0f, 1.0f }, { 1.0f, 0.5f } };
    for (const auto& step : steps) {
        flight->Tick(step.dt);
        EXPECT_FLOAT_EQ(flight->fadeLevel, step.fade) << "at " << flight->elapsedTime;
    }
}

TEST_F(CineTest, CameraPassesThroughTheNodesCineLocMade)
{
    KCineController* flight = MakeFlight("intro", 4);
    const KVector places[] = { { 0, 0, 0 }, { 10, 0, 0 }, { 10, 20, -4 } };
    for (const KVector& place : places) {
        game->camLocation = place;
        game->camRotation = KRotator { 0, int32_t(place.x) * 100, 0 };
        // The game's controller takes the command and adds its own camera position and rotation to
        // the named flight. The three nodes end up spread evenly, at 0, 0.5 and 1 of the flight.
        EXPECT_TRUE(game->Exec("cineLoc films.intro"));
    }
    ASSERT_EQ(flight->pathNodes.Count(), 3);
    flight->Begin();
    flight->Tick(1.0f);   // a quarter: half-way to the second node
    EXPECT_EQ(flight->camLocation, (KVector { 5, 0, 0 }));
    EXPECT_EQ(flight->camRotation.yaw, 500);
    flight->Tick(1.0f);   // the second node's time
    EXPECT_EQ(flight->camLocation, places[1]);
    // 3.5 of 4 seconds is 0.875, which is (0.875 - 0.5) / 0.5 = 0.75 of the way from the second
    // node to the third: y 20 x 0.75 = 15 and z -4 x 0.75 = -3.
    flight->Tick(1.5f);
    EXPECT_EQ(flight->camLocation, (KVector { 10, 15, -3 }));
}

TEST_F(CineTest, RotationFollowsTheUnwrappedDifference)
{
    KCineController* flight = MakeFlight("turn", 2);
    AddNode(flight, 0, {}, KRotator { 100, 60000, -7 });
    AddNode(flight, 1, {}, KRotator { 0, 1000, 0 });
    flight->Begin();
    flight->Tick(1.0f);
    // 60000 + (1000 - 60000) x 0.5, the long way round; (0 - -7) x 0.5
    // truncates to 3.
    EXPECT_EQ(flight->camRotation.pitch, 50);
    // The short way, over the full turn of 65536, would have given 63268. Paths that cross the
    // wrap therefore need node angles that run on past it.
    EXPECT_EQ(flight->camRotation.yaw, 30500);
    EXPECT_EQ(flight->camRotation.roll, -4);
}

// Node times that do not cover the flight: the camera holds at the nearest
// node instead of reading past the path or dividing by zero.
struct OutsideCase {
    const char* name;
    // Node times in path order. The nodes stand at x 10, 20 and 30, so the expected x tells which
    // one the camera holds at.
    float scales[3];
    float elapsed;   // of a 1-second flight
    float x;
};

class CineOutsideTest : public CineTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(CineOutsideTest, HoldsAtANode)
{
    KCineController* flight = MakeFlight("odd", 1);
    for (int32_t i = 0; i < 3; ++i)
        AddNode(flight, GetParam().scales[i], { float(i + 1) * 10, 0, 0 });
    flight->Begin();
    flight->Tick(GetParam().elapsed);
    EXPECT_FLOAT_EQ(flight->camLocation.x, GetParam().x);
}

// Where nodes share a time the last of them wins: with two at 0.5 the camera is at 30 and not at
// 20. The last case is the ordinary one for comparison: 0.75 is half-way between 0.5 and 1, so x
// is 25.
INSTANTIATE_TEST_SUITE_P(Paths, CineOutsideTest,
                         ::testing::Values(OutsideCase { "BeforeTheFirst", { 0.2f, 0.5f, 0.6f }, 0.1f, 10 },
                                           OutsideCase { "AfterTheLast", { 0.0f, 0.5f, 0.6f }, 0.9f, 30 },
                                           OutsideCase { "AllAtOneTime", { 0.5f, 0.5f, 0.5f }, 0.7f, 30 },
                                           OutsideCase { "TwoAtOneTime", { 0.0f, 0.5f, 0.5f }, 0.5f, 30 },
                                           OutsideCase { "BetweenTwo", { 0.0f, 0.5f, 1.0f }, 0.75f, 25 }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CineTest, MovingStreamsTheLevelAndAStillFlightDoesNot)
{
    KPackage* town = CreatePackage("town", "");
    ASSERT_NE(CreateObject(&TestLevel::StaticClass(), "KLEVEL", nullptr, town), nullptr);
    // The level has to be loaded before the flights tick, since the camera's moves are streamed
    // through the current level.
    engine->LoadLevel("town");

    KCineController* still = MakeFlight("still", 10);
    AddNode(still, 0, { 7, 8, 9 });
    still->Begin();
    // Drops what loading the level recorded.
    EngineEvents().clear();
    still->Tick(1.0f);
    // A single node still places the camera, but no stream call follows from it.
    EXPECT_EQ(still->camLocation, (KVector { 7, 8, 9 }));
    EXPECT_TRUE(EngineEvents().empty());

    KCineController* moving = MakeFlight("moving", 2);
    AddNode(moving, 0, { 0, 0, 0 });
    AddNode(moving, 1, { 4, 0, 0 });
    moving->Begin();
    moving->Tick(1.0f);
    // Half of the 2 seconds puts the camera at x 2, and the streaming call does not wait for the
    // data.
    EXPECT_EQ(EngineEvents(), std::vector<std::string> { "stream 2 0 0 nowait" });
}

TEST_F(CineTest, WithoutALevelTheCameraStillMoves)
{
    KCineController* moving = MakeFlight("moving", 2);
    AddNode(moving, 0, { 0, 0, 0 });
    AddNode(moving, 1, { 4, 0, 0 });
    moving->Begin();
    EngineEvents().clear();
    moving->Tick(1.0f);
    // The streaming is skipped when no level is loaded, but the movement is not.
    EXPECT_FLOAT_EQ(moving->camLocation.x, 2.0f);
    EXPECT_TRUE(EngineEvents().empty());
}

TEST_F(CineTest, AFlightHasNoCommands)
{
    KCineController* flight = MakeFlight("intro", 1);
    // False means the command was not taken, and the camera shows that it had no effect either.
    EXPECT_FALSE(flight->Exec("setCamLoc 1 2 3"));
    EXPECT_FALSE(flight->Exec("init KCineController"));
    EXPECT_EQ(flight->camLocation, (KVector { 0, 0, 0 }));
}

// The bars and the fade, drawn through the canvas of the frame.
class CineDrawTest : public CanvasTest {
protected:
    // The calls after the canvas's own set-up, leaving out the vertex data.
    std::vector<std::string> DrawFades(KCineController* flight)
    {
        KCanvas canvas(draw, *client);
        // The canvas records its set-up calls when it is made; dropping them lets the list start
        // with the flight's own.
        draw.ClearCalls();
        flight->DrawFades(&canvas);
        std::vector<std::string> texts;
        for (const RecordedCall& call : draw.Calls())
            texts.push_back(call.text.Text());
        // The list is taken while the canvas is still alive. Quads that wait until it goes out of
        // scope would be missing here but still turn up in Quads().
        return texts;
    }

    // Top-left and bottom-right corners and the colour of each quad drawn.
    std::vector<std::string> Quads() const
    {
        std::vector<std::string> quads;
        for (const RecordedCall* call : CallsNamed("DrawScreenQuads")) {
            std::vector<KScreenVertex> v = VerticesOf<KScreenVertex>(*call);
            // Each quad is four vertices with the top-left corner first and the bottom-right one
            // third, so a batch of several quads gives several entries.
            for (size_t i = 0; i + 3 < v.size(); i += 4) {
                char text[96];
                std::snprintf(text, sizeof text, "%g %g %g %g %08X", v[i].x, v[i].y, v[i + 2].x, v[i + 2].y,
                              v[i].color);
                quads.push_back(text);
            }
        }
        return quads;
    }
};

TEST_F(CineDrawTest, NothingWithoutTheCineView)
{
    auto* flight = Make<KCineController>();
    // Bars and fade are both asked for, so the empty result comes from the view flag alone.
    flight->cineRatio = 0.25f;
    flight->fadeOut = 1;
    EXPECT_TRUE(DrawFades(flight).empty());
}

TEST_F(CineDrawTest, BarsOverAndUnderTheFadeInBetween)
{
    auto* flight = Make<KCineController>();
    flight->isCineView = true;
    flight->cineRatio = 0.25f;
    flight->fadeLevel = 0.5f;
    std::vector<std::string> calls = DrawFades(flight);
    // Stops the test here if calls are missing, as the next lines index into the list.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "PushRenderState");
    EXPECT_EQ(calls[1], "SetAlphaTest 0 1");
    EXPECT_EQ(calls.back(), "PopRenderState");
    int pushes = 0;
    for (const std::string& call : calls)
        pushes += call == "PushRenderState" ? 1 : call == "PopRenderState" ? -1 : 0;
    // Each saved render state must be restored, or the bars' settings would leak into what is
    // drawn after them.
    EXPECT_EQ(pushes, 0);
    // 480 x 0.25 / 2 = 60: bars of 60 pixels, the fade at half black between.
    std::vector<std::string> expected { "0 0 640 60 00000000", "0 60 640 420 7F000000", "0 420 640 480 00000000" };
    // The fade's alpha is 1 - 0.5, packed as 7F. The bars have alpha 0, and the canvas keeps such
    // quads in blend mode 0, where they cover the picture in black.
    EXPECT_EQ(Quads(), expected);
}

TEST_F(CineDrawTest, NoFadeQuadOnceClear)
{
    auto* flight = Make<KCineController>();
    flight->isCineView = true;
    flight->cineRatio = 0.1f;
    flight->fadeLevel = 1;
    std::vector<std::string> calls = DrawFades(flight);
    std::vector<std::string> expected { "0 0 640 24 00000000", "0 456 640 480 00000000" };
    // The bars are 480 x 0.1 / 2 = 24 pixels high. At fade level 1 the black between them would
    // have alpha 0, so no third quad is made.
    EXPECT_EQ(Quads(), expected);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "PushRenderState"), 1);
}
