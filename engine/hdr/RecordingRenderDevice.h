#pragma once
// The headless render device and drawing interface: they keep real state
// (the drawing state and its stack, the pause flag, the owning client) and
// log every call, with copies of the vertices and indices drawn, so tests of
// the code above can see what it asked for. Switches stand in for what a
// real device would report: a lost device, the mode list, the adapter and
// its shader versions. Glyphs are "cached" as fixed records.
//
// The device is a class of its own, registered only by the tests that use
// it (RecordingRenderDevice::StaticClass, then FinishClassRegistry).

#include "KArray.h"
#include "KRenderDevice.h"
#include "KRenderInterface.h"
#include "KString.h"

#include <cstdint>

// One logged call: its name and numbers as text, and for draws the data.
struct RecordedCall {
    KString text;
    KArray<uint8_t> vertices;
    KArray<uint16_t> indices;
    KTextureBase* texture { nullptr };
    KTextureBase* mask { nullptr };
    // A mesh drawn and its skin overrides.
    KStaticMesh* mesh { nullptr };
    const KArray<KMaterial*>* skins { nullptr };
};
K_RELOCATABLE(RecordedCall);

// Every glyph the recorder caches has these sizes.
constexpr int32_t kRecordedGlyphSize = 16;

class RecordingDrawInterface final : public KRenderInterface {
public:
    void PushRenderState() override;
    void PopRenderState() override;
    const KRenderState& GetRenderState() const override { return state; }

    void BeginSceneRender() override;
    void ApplyHDRPostProcess(bool underWater) override;

    // Noted as "SetCubeMap <texture name, none or unnamed> <face> <flag>";
    // the target enters the state.
    void SetCubeMap(KTextureBase* texture, int32_t face, bool flag) override;
    void SetScissor(bool enable, const KRect& rect) override;
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetCullMode(int32_t mode) override;
    void SetFillMode(int32_t solid) override;
    void SetDepthTest(bool test, bool write) override;
    void SetBlend(bool enable, int32_t sourceFactor, int32_t destinationFactor) override;
    void SetAlphaTest(bool enable, uint8_t reference) override;
    void SetStencil(int32_t func, int32_t reference, int32_t mask, int32_t fail, int32_t depthFail, int32_t pass,
                    int32_t writeMask) override;
    void SetTransform(int32_t kind, const KMatrix& matrix) override;
    void SetFog(bool enable, float start, float end, float r, float g, float b, float a) override;
    void SetAmbientColor(float r, float g, float b, float a) override;
    void Clear(bool target, float r, float g, float b, float a, bool depth, float z, bool stencil,
               uint32_t stencilValue) override;

    void drawPointList(const KLineVertex* vertices, int32_t count) override;
    void drawLineList(const KLineVertex* vertices, int32_t count) override;
    void DrawScreenTriangles(const KScreenTriangleVertex* vertices, int32_t count, KTextureBase* texture,
                             bool programFlag) override;
    void DrawScreenQuads(const KScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                         int32_t indexCount, int32_t baseVertex, KTextureBase* texture, bool programFlag,
                         bool secondFlag) override;
    void drawTriListByMask(const KMaskVertex* vertices, int32_t count, KTextureBase* texture, KTextureBase* mask,
                           bool programFlag) override;
    // Noted as "DrawStaticMeshPreview <override count, -1 for none>".
    void DrawStaticMeshPreview(KStaticMesh* mesh, const KArray<KMaterial*>* skins) override;

    // Enters the character under its UTF-16 code unit, as the font's
    // lookups expect, with a fixed record under the next glyph index; a
    // character seen before keeps its index, one with no code unit gets -1.
    int32_t CacheFtGlyph(KFTFont& font, int32_t fontIndex, const char* character) override;
    void SetPaletteBaseColor(KPalletteTexture& palette, float r, float g, float b) override;
    // Writes nothing; answers saveSucceeds.
    bool SaveSurfaceToFile(const char* path) override;
    void ReleaseResourceOf(int32_t terrainKey) override;
    bool GetShaderVersions(float& vertex, float& pixel) override;

    /// \name What tests read
    // The calls in order.
    const KArray<RecordedCall>& Calls() const { return calls; }
    // The call texts joined with "\n".
    KString Journal() const;
    void ClearCalls() { calls.Empty(); }
    int32_t StackDepth() const { return stack.Count(); }

    /// \name Switches
    float vertexShaderVersion { 3.0f };
    float pixelShaderVersion { 3.0f };
    bool hasDevice { true };
    bool saveSucceeds { true };

    KRenderState state;

private:
    RecordedCall& Record(const char* format, ...);

    KArray<RecordedCall> calls;
    KArray<KRenderState> stack;
    int32_t nextGlyph { 0 };
};

class RecordingRenderDevice : public KRenderDevice {
    K_CLASS(RecordingRenderDevice, KRenderDevice)
public:
    bool Init() override;
    bool Exit() override;
    void Tick(float dt) override;

    // Windowed modes always; full-screen ones only when in modes.
    bool SupportsMode(int32_t width, int32_t height, bool fullScreen) override;
    void GetDisplayModes(KArray<KDisplayMode>& out) override;
    KRenderInterface* SetRes(KClient* owner) override;
    // Null while lost.
    KRenderInterface* BeginFrame() override;
    void EndFrame() override;
    void Present() override;
    uint32_t GetTextureMemory() override { return textureMemory; }
    void GetDeviceInfo(KDeviceInfo& info) override;
    void SetMaxLoadSize(uint32_t bytes) override;
    // False without a device, as before SetRes.
    bool ShowCursor(bool show) override;
    bool IsCursorShown() const override { return ready && cursorShown; }
    bool SetCursorImage(int32_t hotSpotX, int32_t hotSpotY, KTexture* texture) override;
    KRenderInterface* GetRenderInterface() override { return ready ? &drawInterface : nullptr; }

    bool Exec(const char* command) override;

    /// \name What tests read
    // Device-level calls in order, as texts.
    KArray<KString> calls;
    KString Journal() const;
    RecordingDrawInterface drawInterface;
    // True after a successful SetRes.
    bool ready { false };
    bool cursorShown { true };

    /// \name Switches
    bool lost { false };
    // Present then reports that the device must be reset.
    bool resetRequested { false };
    KArray<KDisplayMode> modes;
    int32_t vendorId { 0 };
    int32_t deviceId { 0 };
    uint32_t textureMemory { 0 };
    bool failSetRes { false };

private:
    void Record(const char* format, ...);
};
