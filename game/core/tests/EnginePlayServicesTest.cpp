// The play state's services as the game engine backs them: its settings,
// effect geometries and server integers.

#include "EnginePlayServices.h"
#include "GameCoreTestSupport.h"
#include "PlatProcess.h"

namespace {

class EnginePlayServicesTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        engine = std::make_unique<KGameEngine>();
        plat::SetRawCommandLine("Talvor.exe \"C:\\Game\\Talvor.exe\" dev:Azure W 42 L|K|A");
        ASSERT_TRUE(engine->Init());
        plat::SetRawCommandLine(nullptr);
    }
    void TearDown() override
    {
        engine->Shutdown();
        engine.reset();
        GameCoreTest::TearDown();
    }

    std::unique_ptr<KGameEngine> engine;
};

} // namespace

TEST_F(EnginePlayServicesTest, SettingsComeFromTheEngineAndServerIntegersStayInTheirTable)
{
    PlayServices& services = CurrentPlayServices();
    ASSERT_EQ(&services, &GetEnginePlayServices());
    engine->bossIEntry = 3001;
    engine->chatInterval = 1.5f;
    engine->moveHBFreq = 0.25f;
    engine->forceValidDist = 2.0f;
    engine->forceMoveDist = 6.0f;
    engine->serverInts[165] = 1;
    engine->serverInts[kServerIntCount - 1] = 9;
    // Only stored and handed on.
    KGeom* levelUp = reinterpret_cast<KGeom*>(uintptr_t(0x1000));
    KGeom* destination = reinterpret_cast<KGeom*>(uintptr_t(0x2000));
    engine->updateEffect = levelUp;
    engine->moveDestEffect = destination;

    EXPECT_EQ(services.BossEntry(), 3001);
    EXPECT_EQ(services.ChatInterval(), 1.5f);
    EXPECT_EQ(services.MoveSetting(PlayMoveSetting::HeartbeatPeriod), 0.25f);
    EXPECT_EQ(services.MoveSetting(PlayMoveSetting::ForceValidDist), 2.0f);
    EXPECT_EQ(services.MoveSetting(PlayMoveSetting::ForceMoveDist), 6.0f);
    EXPECT_EQ(services.ServerInt(165), 1);
    EXPECT_EQ(services.ServerInt(kServerIntCount - 1), 9);
    EXPECT_EQ(services.ServerInt(kServerIntCount), 0);
    EXPECT_EQ(services.ServerInt(-1), 0);
    EXPECT_EQ(services.EffectGeom(PlayEffect::LevelUp), levelUp);
    EXPECT_EQ(services.EffectGeom(PlayEffect::MoveDestination), destination);
    EXPECT_EQ(services.EffectGeom(PlayEffect::Mount), nullptr);
    EXPECT_FALSE(services.MayInteract(nullptr, nullptr));
    EXPECT_FALSE(services.MayAttack(nullptr, nullptr));
    engine->updateEffect = nullptr;
    engine->moveDestEffect = nullptr;
}
