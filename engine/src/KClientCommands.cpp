// The client's console commands: the display mode, the texture-memory
// query, the map shot and the console's opening and closing.
#include "KClient.h"

#include "KCanvas.h"
#include "KConsole.h"
#include "KController.h"
#include "KEngine.h"
#include "KLevelOps.h"
#include "KRenderDevice.h"
#include "KRenderInterface.h"

#include "KMatrix.h"
#include "KParse.h"

#include <algorithm>

namespace {

// Every map-shot picture is this many pixels square.
constexpr int32_t kMapShotSize = 512;

} // namespace

// A recognised keyword answers true even when its arguments fail to parse, so the base class sees
// only commands that match none of the keywords here.
bool KClient::Exec(const char* command)
{
    const char* cursor = command;
    if (ParseKeyword(&cursor, "getTexMem")) {
        // Asked for, never shown.
        if (renderDevice)
            (void)renderDevice->GetTextureMemory();
        return true;
    }
    if (ParseKeyword(&cursor, "setRes")) {
        int32_t width = 0;
        int32_t height = 0;
        bool fullScreen = false;
        // The three parses stop at the first failure, so isFullScr and the mode change together or
        // not at all.
        if (ParseInt(&cursor, width) && ParseInt(&cursor, height) && ParseBool(&cursor, fullScreen)) {
            isFullScr = fullScreen;
            SetMode(width, height, fullScreen);
        }
        return true;
    }
    if (ParseKeyword(&cursor, "clacTerHeight"))
        return true;
    if (ParseKeyword(&cursor, kToggleConsoleCommand)) {
        // Only the first console in the list is toggled, and the command counts as handled even
        // when there is none.
        for (KInteraction* interaction : interactions)
            if (KConsole* console = Cast<KConsole>(interaction)) {
                console->Toggle();
                break;
            }
        return true;
    }
    if (ParseKeyword(&cursor, "shotMap")) {
        int32_t blockSize = 0;
        // Without a block size the walk below would never advance.
        if (ParseInt(&cursor, blockSize))
            ShotMap(blockSize);
        return true;
    }
    return KEngineSystem::Exec(command);
}

// Cuts the level into blocks of blockSize by blockSize sectors, draws each one from above its
// middle with sector numbers on top, and issues "shot" once per drawn block. A block size below 1,
// or no level or controller, gives false before any setting has changed.
bool KClient::ShotMap(int32_t blockSize)
{
    KLevel* level = TheEngine ? TheEngine->level : nullptr;
    KController* controller = CurrentController();
    if (blockSize < 1 || !level || !controller)
        return false;
    int32_t width = 0;
    int32_t length = 0;
    float sectorSize = 0;
    GetLevelGrid(level, width, length, sectorSize);

    camProjType = ECameraProjectionType(1);
    PrepareLevelMapShot(level);
    SetMode(kMapShotSize, kMapShotSize, false);
    rendSetting.sky = false;
    rendSetting.fog = false;
    rendSetting.particle = false;
    rendSetting.waterRef = false;
    rendSetting.terrLod = false;
    rendSetting.staticMesh = true;
    rendSetting.pTerrain = true;
    rendSetting.terrainBBox = true;
    rendSetting.waterEdge = true;
    rendSetting.actorShowDist = 65536;
    rendSetting.imgSetting.motionBlur = 0;
    // The block's side in world units over the picture's side in pixels: 8 sectors of 64 units
    // give 512 / 512 = 1.
    orthoZoom = float(blockSize) * sectorSize / float(kMapShotSize);

    // The map's pictures show no cursor.
    const bool cursorShown = renderDevice && renderDevice->IsCursorShown();
    if (cursorShown)
        renderDevice->ShowCursor(false);
    // Sector indices are centred on the level's origin. With length 16 and blocks of 8, a takes -8
    // and 0; with blocks of 6 it takes -8, -2 and 4, and the last block reaches past the edge at
    // 8.
    for (int32_t a = -length / 2; a < length / 2; a += blockSize) {
        for (int32_t b = -width / 2; b < width / 2; b += blockSize) {
            controller->camLocation = KVector { float(a + blockSize / 2) * sectorSize,
                                                float(b + blockSize / 2) * sectorSize, 0 };
            UpdateLevelStreaming(level, controller->camLocation, true);
            // The camera ends up at the height of the block's highest sector. Its z stays 0 during
            // the streaming call above, as the top is worked out only afterwards.
            float top = kLowestTerrain;
            for (int32_t r = 0; r < blockSize; ++r)
                for (int32_t c = 0; c < blockSize; ++c)
                    top = std::max(top, LevelSectorTop(level, a + r, b + c));
            controller->camLocation.z = top;

            KRenderInterface* drawInterface = renderDevice ? renderDevice->BeginFrame() : nullptr;
            // A block whose frame can't begin is skipped without a shot, and the walk goes on with
            // the next one.
            if (!drawInterface)
                continue;
            ResetFrameState(drawInterface);
            drawInterface->PushRenderState();
            RenderScene(drawInterface);
            drawInterface->PopRenderState();
            renderDevice->EndFrame();

            BuildScreenMatrices();
            drawInterface->PushRenderState();
            // The labels are laid out in pixels, so the scene's transforms are replaced, and the
            // depth test is off so that terrain already drawn can't hide them.
            drawInterface->SetTransform(0, IdentityMatrix);
            drawInterface->SetTransform(1, IdentityMatrix);
            drawInterface->SetTransform(2, screenMatrix);
            drawInterface->SetDepthTest(false, false);
            {
                // The scope destroys the canvas before the render state it draws with is popped.
                KCanvas canvas(*drawInterface, *this);
                for (int32_t r = 0; r < blockSize; ++r) {
                    for (int32_t c = 0; c < blockSize; ++c) {
                        int32_t sector = MapShotSectorNumber(a, b, r, c, length);
                        KString label;
                        KString::Format(label, "%d", sector);
                        canvas.DrawTextStyled(label.Text(), float(c * kMapShotSize / blockSize),
                                              r * kMapShotSize / blockSize, 2, kOpaqueWhite, kOpaqueWhite, 0, false, 1.0f,
                                              nullptr);
                    }
                }
                canvas.Flush();
            }
            drawInterface->PopRenderState();
            renderDevice->Exec("shot");
        }
    }
    if (cursorShown)
        renderDevice->ShowCursor(true);
    return true;
}

// Numbers the sectors row by row from 0, moving the centred indices up by half the length. In a
// level 16 by 16, a = -8, b = -8, row 1 and column 3 give 1 * 16 + 3 = 19.
int32_t MapShotSectorNumber(int32_t a, int32_t b, int32_t row, int32_t column, int32_t length)
{
    return (a + row + length / 2) * length + (b + column + length / 2);
}
