#pragma once
// The editor on a terrain: a 4 x 4 level of 63-unit sectors whose tiles
// have 64 x 64 vertices one unit apart (x and y from -126 to 126), all
// loaded, flat at height 0, white, with the one layer 0 at full weight.
// Only the four middle sectors have all eight neighbours loaded.

#include "EditorTesting.h"
#include "KEditorTerBrush.h"
#include "KLineBatch.h"
#include "KMath.h"
#include "RecordingRenderDevice.h"

#include <functional>

class TerrainEditorTest : public EditorTest {
protected:
    static constexpr int32_t kCells = 63;
    static constexpr int32_t kSide = kCells + 1;

    void SetUp() override
    {
        EditorTest::SetUp();
        info = Make<KTerrainInfo>("terrain", &levelPackage);
        info->tileNum = kCells;
        level->terrainInfo = info;
        level->zoneSize = float(kCells);
        level->activeSectors.Empty();
        ASSERT_TRUE(level->Init());
        for (KTerrainSector* sector : level->sectors) {
            sector->isActive = 1;
            level->activeSectors.Push(sector);
            KTerrainTile& tile = sector->tile;
            tile.vertices.Resize(kSide * kSide);
            for (TerrainVertex& vertex : tile.vertices)
                vertex = { 0, { 0, 0, 1 }, { 1, 1, 1, 1 }, 255 };
            tile.layerIndices.Push(0);
            tile.UpdateBounds();
        }
        for (int32_t i = 0; i < 6; ++i)
            info->layers.InsertOne(i);
        StartEditor({ 1, 1, 50 });
        KSeedRandom(7);
    }

    void TearDown() override
    {
        for (int32_t key : { 1, 2, 17, 18 })
            Hold(key, false);
        EditorTest::TearDown();
    }

    KTerrainTile& Tile(int32_t x, int32_t y) { return level->GetSector(x, y)->tile; }
    TerrainVertex& At(KTerrainTile& tile, int32_t i, int32_t j) { return tile.vertices[i + j * kSide]; }
    float Height(int32_t x, int32_t y, int32_t i, int32_t j) { return At(Tile(x, y), i, j).height; }

    // Heights from a function of the world grid point, so that the borders
    // the tiles share agree.
    void Shape(const std::function<float(int32_t, int32_t)>& height)
    {
        for (KTerrainSector* sector : level->sectors)
            for (int32_t j = 0; j < kSide; ++j)
                for (int32_t i = 0; i < kSide; ++i)
                    At(sector->tile, i, j).height = height(sector->gridX * kCells + i, sector->gridY * kCells + j);
    }

    // Switches with the command word and takes the brush state.
    template <typename T>
    T* Use(const char* word)
    {
        EXPECT_TRUE(editor->Exec(word));
        return Cast<T>(editor->currentState);
    }

    // The cursor straight above a world point, then a mouse move.
    void Aim(float x, float y)
    {
        client->rayOrigin = { x, y, 500 };
        client->rayDirection = { 0, 0, -1 };
        editor->OnMouseMove(0, 0);
    }

    // One held step of a button, then optionally its release.
    void Step(int32_t button, float dt, bool release = true)
    {
        Hold(button, true);
        editor->OnKeyHeld(button, dt);
        Hold(button, false);
        if (release)
            editor->OnKey(button, kRelease);
    }

    void Release(int32_t key, bool withCtrl = false)
    {
        Hold(17, withCtrl);
        editor->OnKey(key, kRelease);
        Hold(17, false);
    }

    KTerrainInfo* info { nullptr };
};
