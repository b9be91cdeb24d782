#pragma once
// The character selection's scene without a level: an engine whose clock
// the tests set, a game engine with five places (place i at x = 10 i, turned
// 1000 i), a selection state of the test's own and the character list and
// choice emptied before and after.

#include "CharacterList.h"
#include "ClientStates.h"
#include "GameCoreTestSupport.h"
#include "KEngine.h"
#include "KGameEngine.h"

#include <memory>
#include <string>

class SelectionSceneTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        previousEngine = TheEngine;
        TheEngine = &clockEngine;
        clockEngine.frameTime = 0.2f;
        engine = std::make_unique<KGameEngine>();
        ASSERT_TRUE(engine->Init());
        for (int32_t i = 0; i < 5; ++i) {
            engine->selectCharLocs.Push(KVector { float(10 * i), 0, 0 });
            engine->selectCharRots.Push(KRotator { 0, 1000 * i, 0 });
        }
        ChosenCharacterName = "";
        LastSelectedCharacter = 0;
    }
    void TearDown() override
    {
        RemoveCharacterPreviews();
        CharacterList.Empty();
        ChosenCharacterName = "";
        LastSelectedCharacter = 0;
        LineChangeLogin = "";
        CharacterListReceived = false;
        AccountCharacterCount = 0;
        AnyCharacterNot60 = false;
        EXPECT_TRUE(engine->Shutdown());
        engine.reset();
        TheEngine = previousEngine;
        GameCoreTest::TearDown();
    }

    // count entries and their previews; entry i is named "c<i>".
    void Scene(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            CharacterList.Push(CharacterEntry {})->name = KString(("c" + std::to_string(i)).c_str());
        state.RebuildPreviews();
        FiredGameEvents().clear();
    }

    KEngine clockEngine;
    KEngine* previousEngine { nullptr };
    std::unique_ptr<KGameEngine> engine;
    SelectCharState state;
};
