// Points, lines, screen triangles and quads, and masked triangles through
// the dynamic buffers.

#include "KD3DRenderInterface.h"

#include "DeathTestChild.h"
#include "DrawingTesting.h"
#include "KD3DResource.h"
#include "TempFolder.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <vector>

using namespace plat::gfx;
using ::testing::HasSubstr;

namespace {

// Draws go through the real drawing interface into a journal that keeps the call text and a
// snapshot of the device state for each draw. Tests compare that snapshot with the state left
// behind afterwards, and read the dynamic buffers' bytes to see how the vertices were packed.
class PrimitivesTest : public DrawingTest {
protected:
    // The index goes into x, so a vertex found in the buffer can be traced to its place in the
    // input. The colour floats 1, 0.5, 0, 1 are red, green, blue, alpha and pack to 0xFFFF7F00,
    // where 0.5 × 255 = 127.5 is cut down to 0x7F.
    std::vector<KLineVertex> Line(int32_t count)
    {
        std::vector<KLineVertex> vertices;
        for (int32_t i = 0; i < count; ++i)
            vertices.push_back(KLineVertex { float(i), 2, 3, 1, 0.5f, 0, 1 });
        return vertices;
    }
    // As in Line, x carries the index. The colour is opaque blue, 0xFF0000FF once packed, and the
    // texture coordinates differ (0.25 and 0.75) so that swapped u and v would show.
    std::vector<KScreenTriangleVertex> Screen(int32_t count)
    {
        std::vector<KScreenTriangleVertex> vertices;
        for (int32_t i = 0; i < count; ++i)
            vertices.push_back(KScreenTriangleVertex { float(i), 1, 0, 0, 0, 1, 1, 0.25f, 0.75f });
        return vertices;
    }
    // Points at the start of the buffer, so after several discarding batches it shows the last
    // one. Fetch it after the draw, since the earlier contents are overwritten.
    const uint8_t* VertexBytes() { return drawing->dynVertexBuffer->Bytes().data(); }
    std::vector<std::string> Draws() { return journal().Matching("Draw"); }
    // Sums the primitive counts by parsing the call text, where the count is the last argument.
    // For "DrawPrimitive(4, 0, 341)" the tail is "341)", and stoi stops at the bracket. This works
    // for indexed and plain draws alike, as both end with the count.
    int32_t DrawnPrimitives()
    {
        int32_t total = 0;
        for (const DrawRecord& draw : journal().Draws()) {
            const size_t comma = draw.call.rfind(", ");
            total += std::stoi(draw.call.substr(comma + 2));
        }
        return total;
    }
};

TEST_F(PrimitivesTest, LineListOfFiveVerticesDrawsTwoLinesAndLeavesNoBias)
{
    // An odd count leaves one vertex without a partner: 5 / 2 gives two lines and the fifth vertex
    // is not drawn.
    auto vertices = Line(5);
    drawing->drawLineList(vertices.data(), 5);

    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawPrimitive(2, 0, 2)" }));
    // The snapshot belongs to the moment of the draw. The bias has to be read from it, because by
    // now the device has gone back to 0.
    const DrawState& drawn = journal().Draws().back().state;
    EXPECT_EQ(Float(drawn.RenderState(RS_DEPTHBIAS)), 0.01f) << "lines pulled forward while drawn";
    EXPECT_EQ(drawn.stageStates[0][TSS_COLOROP], uint32_t(TOP_SELECTARG1));
    EXPECT_EQ(drawn.stageStates[0][TSS_COLORARG1], uint32_t(TA_DIFFUSE));
    EXPECT_EQ(drawn.vertexLayout, drawing->declarations[1]);
    EXPECT_EQ(gfx().State().draw.RenderState(RS_DEPTHBIAS), 0u);
    // The cache must agree with the device here. If it still held 0.01, a later request for that
    // bias would look already applied and be skipped.
    EXPECT_EQ(cache().applied.renderStates[KD3DStateCache::CRS_DepthBias], 0u);
    // Three position floats and one packed colour: 12 + 4 bytes.
    EXPECT_EQ(gfx().State().streams[0].stride, 16u);

    KD3DLineVertex first;
    std::memcpy(&first, VertexBytes(), sizeof first);
    EXPECT_EQ(first.color, 0xFFFF7F00u);
    EXPECT_EQ(first.y, 2.0f);
}

TEST_F(PrimitivesTest, PointsWithNoCountLockNothingAndSpritesStayOn)
{
    // The armed fault serves as a probe: the first lock would use it up, so a count still at 1
    // after both calls proves that a zero count returns before touching the buffer.
    graphics->faults->Inject(FaultOp::Lock, 1, kErrInvalidCall);
    auto vertices = Line(3);
    drawing->drawPointList(vertices.data(), 0);
    drawing->drawLineList(vertices.data(), 0);
    EXPECT_EQ(graphics->faults->Pending(FaultOp::Lock), 1) << "nothing locked";
    graphics->faults->Clear();

    drawing->drawPointList(vertices.data(), 3);
    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawPrimitive(1, 0, 3)" }));
    // Sprite state is not restored the way the line list restores its depth bias, so code that
    // draws after points inherits it.
    EXPECT_EQ(gfx().State().draw.RenderState(RS_POINTSPRITEENABLE), 1u);
    EXPECT_EQ(Float(gfx().State().draw.RenderState(RS_POINTSIZE)), 8.0f);
    drawing->drawLineList(vertices.data(), 2);
    EXPECT_EQ(gfx().State().draw.RenderState(RS_POINTSPRITEENABLE), 1u) << "later draws find sprites on";
}

TEST_F(PrimitivesTest, ScreenTrianglesModulateTheirTextureWithDiffuse)
{
    KTexture* texture = MakeTexture(4, 4);
    auto vertices = Screen(6);
    drawing->DrawScreenTriangles(vertices.data(), 6, texture, false);

    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawPrimitive(4, 0, 2)" }));
    const DrawState& drawn = journal().Draws().back().state;
    EXPECT_EQ(drawn.stageStates[0][TSS_COLOROP], uint32_t(TOP_MODULATE));
    EXPECT_EQ(drawn.stageStates[0][TSS_ALPHAARG1], uint32_t(TA_TEXTURE));
    EXPECT_EQ(drawn.vertexLayout, drawing->declarations[2]);
    // The lookup goes through the handle stored in the texture, so it succeeds only if the draw
    // itself created the resource.
    auto* resource = drawing->FindTextureResource(texture);
    ASSERT_NE(resource, nullptr) << "the texture was loaded at once";
    EXPECT_EQ(drawn.textures[0], resource->AsTexture()->texture);

    KScreenVertex first;
    // Skips one vertex to read the second, whose x of 1 also proves the stride: a wrong vertex
    // size would put other fields here.
    std::memcpy(&first, VertexBytes() + sizeof first, sizeof first);
    EXPECT_EQ(first.x, 1.0f);
    EXPECT_EQ(first.color, 0xFF0000FFu);
    EXPECT_EQ(first.v, 0.75f);
}

TEST_F(PrimitivesTest, AnEvictedTextureIsLoadedAgainBeforeTheDraw)
{
    KTexture* texture = MakeTexture(4, 4);
    auto vertices = Screen(3);
    drawing->DrawScreenTriangles(vertices.data(), 3, texture, false);
    const KResourceHandle first = texture->resourceHandle;
    // With no grace period and the clock moved on, the texture used by the first draw is old
    // enough to be evicted. The assertion below confirms that it went, without which the second
    // draw would prove nothing.
    device.evictDelta = 0;
    engine.time = 100;
    device.resources.EvictResources(true);
    ASSERT_EQ(device.resources.FindResource(first), nullptr);

    drawing->DrawScreenTriangles(vertices.data(), 3, texture, false);
    KD3DResource* again = drawing->FindTextureResource(texture);
    ASSERT_NE(again, nullptr);
    // The texture still carries its stale handle when the second draw starts. A changed serial
    // shows that the draw noticed this and stored a fresh handle.
    EXPECT_NE(texture->resourceHandle.serial, first.serial);
    EXPECT_EQ(journal().Draws().back().state.textures[0], again->AsTexture()->texture);
}

TEST_F(PrimitivesTest, ALongScreenTriangleListGoesInWholeTriangleBatches)
{
    // A batch holds up to 1,024 vertices but is cut to a multiple of three, 1,023, because a
    // triangle cannot span two draws. So 2,049 splits into 1,023 + 1,023 + 3, or 341, 341 and 1
    // triangles.
    auto vertices = Screen(2049);
    drawing->DrawScreenTriangles(vertices.data(), 2049, nullptr, false);
    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawPrimitive(4, 0, 341)", "DrawPrimitive(4, 0, 341)",
                                                   "DrawPrimitive(4, 0, 1)" }));
    KScreenVertex first;
    // Each batch starts again at offset 0, so the buffer's first vertex is now the first of the
    // third batch.
    std::memcpy(&first, VertexBytes(), sizeof first);
    EXPECT_EQ(first.x, 2046.0f) << "the last batch starts after 2 × 1,023 vertices";

    journal().Clear();
    // The limit itself stays a single draw: 1,024 / 3 is 341 triangles, and the one vertex left
    // over adds no second batch.
    drawing->DrawScreenTriangles(vertices.data(), 1024, nullptr, false);
    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawPrimitive(4, 0, 341)" })) << "1,024 fit exactly";
}

TEST_F(PrimitivesTest, QuadsDrawIndexedFromTheirBaseVertex)
{
    std::vector<KScreenVertex> vertices(8, KScreenVertex { 0, 0, 0, 0xFF00FF00, 0, 0 });
    const uint16_t indices[6] = { 0, 1, 2, 2, 1, 3 };
    // The base vertex 4 is added by the device, not written into the indices. Indices 0 to 3
    // therefore reach vertices 4 to 7, the second half of the eight, while the index buffer keeps
    // the caller's values.
    drawing->DrawScreenQuads(vertices.data(), 8, indices, 6, 4, nullptr, false, true);

    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawIndexedPrimitive(4, 4, 0, 8, 0, 2)" }));
    EXPECT_EQ(gfx().State().indices, drawing->dynIndexBuffer);
    uint16_t copied[6];
    std::memcpy(copied, drawing->dynIndexBuffer->Bytes().data(), sizeof copied);
    EXPECT_EQ(std::vector<uint16_t>(copied, copied + 6), std::vector<uint16_t>(indices, indices + 6));
    // Six 16-bit indices take 12 bytes, so byte 12 is the first one past the batch and must still
    // hold the fill.
    EXPECT_EQ(drawing->dynIndexBuffer->Bytes()[12], 0xCD) << "only the batch was written after the discard";
}

TEST_F(PrimitivesTest, QuadsBeyondTheBuffersAreSplitIntoCompactRuns)
{
    // 30,000 vertices do not fit 512 KB of 24-byte vertices; 60,000 indices
    // do not fit 96 KB.
    const int32_t vertexCount = 30000;
    // In bytes that is 720,000 of vertices against 524,288, and 120,000 of indices against 98,304,
    // so both limits force a split.
    std::vector<KScreenVertex> vertices;
    for (int32_t i = 0; i < vertexCount; ++i)
        vertices.push_back(KScreenVertex { float(i), 0, 0, 0xFFFFFFFF, 0, 0 });
    std::vector<uint16_t> indices;
    for (int32_t quad = 0; quad < 10000; ++quad) {
        // Neighbouring quads share a vertex, since each starts three further on. The remainder
        // keeps indices in range: quad 9,998 starts at 29,994 and reaches 29,997, while quad 9,999
        // wraps to 0, so the last run mixes vertices from both ends of the array.
        const uint16_t v = uint16_t(quad * 3 % (vertexCount - 3));
        for (uint16_t offset : { 0, 1, 2, 2, 1, 3 })
            indices.push_back(uint16_t(v + offset));
    }
    drawing->DrawScreenQuads(vertices.data(), vertexCount, indices.data(), int32_t(indices.size()), 0, nullptr,
                             false, false);
    EXPECT_GT(Draws().size(), 1u);
    // Ten thousand quads make 20,000 triangles; a total taken over all runs catches triangles lost
    // or repeated at a split.
    EXPECT_EQ(DrawnPrimitives(), 20000) << "every triangle drawn once";
    // Base and minimum index are 0 in each run, so indices must be renumbered against the vertices
    // copied for that run. The vertex count that follows varies and is left out of the match.
    for (const std::string& draw : Draws())
        EXPECT_THAT(draw, HasSubstr("DrawIndexedPrimitive(4, 0, 0, "));
}

TEST_F(PrimitivesTest, MaskedTrianglesUseTwoStagesAndSwitchTheSecondOffAfterwards)
{
    KTexture* texture = MakeTexture(4, 4);
    KTexture* mask = MakeTexture(8, 8);
    std::vector<KMaskVertex> vertices(3, KMaskVertex { 1, 2, 3, 1, 1, 1, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f });
    drawing->drawTriListByMask(vertices.data(), 3, texture, mask, false);

    ASSERT_EQ(Draws(), (std::vector<std::string> { "DrawPrimitive(4, 0, 1)" }));
    const DrawState& drawn = journal().Draws().back().state;
    // The second stage passes one colour argument through and multiplies alpha, so the mask
    // affects transparency and not colour.
    EXPECT_EQ(drawn.stageStates[1][TSS_COLOROP], uint32_t(TOP_SELECTARG1));
    EXPECT_EQ(drawn.stageStates[1][TSS_ALPHAOP], uint32_t(TOP_MODULATE));
    EXPECT_EQ(drawn.stageStates[1][TSS_TEXCOORDINDEX], 1u);
    EXPECT_EQ(drawn.textures[1], drawing->FindTextureResource(mask)->AsTexture()->texture);
    EXPECT_EQ(drawn.vertexLayout, drawing->declarations[3]);
    // Position 12, colour 4 and two coordinate pairs of 8 bytes each.
    EXPECT_EQ(gfx().State().streams[0].stride, 32u);
    // Looks at the pending state, because no later draw has come to push the change to the device.
    // Left enabled, the second stage would leak into the next draw.
    EXPECT_EQ(cache().pending.stageStates[1][KD3DStateCache::CTS_ColorOp], uint32_t(TOP_DISABLE));

    KD3DMultexVertex first;
    std::memcpy(&first, VertexBytes(), sizeof first);
    EXPECT_EQ(first.color, 0x7FFFFFFFu);
    EXPECT_EQ(first.v1, 0.4f);
}

TEST_F(PrimitivesTest, TheProgramFlagLeavesTheStagesAlone)
{
    auto vertices = Screen(3);
    // With the flag set, the draw chooses a pixel program instead of setting up texture stages.
    drawing->DrawScreenTriangles(vertices.data(), 3, nullptr, true);
    const DrawState& drawn = journal().Draws().back().state;
    EXPECT_EQ(drawn.stageStates[0][TSS_COLOROP], uint32_t(TOP_DISABLE)) << "the start state stays";
    ASSERT_NE(drawing->pixelPrograms[36], nullptr);
    EXPECT_EQ(drawn.pixelProgram, drawing->pixelPrograms[36]) << "the black-and-white program";
}

// Each operation with an injected lock or unlock failure ends with its text.
struct LockCase {
    const char* name;
    FaultOp op;
    std::function<void(KD3DRenderInterface&)> draw;
    const char* text;
};

// GoogleTest calls this to show the parameter by name; without it a struct holding a std::function
// would print as raw bytes.
void PrintTo(const LockCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrimitiveLockDeathTest : public DrawingTest, public ::testing::WithParamInterface<LockCase> { };

TEST_P(PrimitiveLockDeathTest, EndsWithTheOperationsText)
{
    const LockCase& c = GetParam();
    TempFolder folder;
    // The statement runs in a child process, so the changed working directory and the armed fault
    // do not reach other tests. If the draw returns instead of ending the process, the child exits
    // with 0 and the expected code 1 fails the case.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            graphics->faults->Inject(c.op, 1, kErrInvalidCall);
            c.draw(*drawing);
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr(c.text));
}

// Kept at namespace scope so that the captureless lambdas below can use them. Each array must hold
// at least as many elements as its case passes.
KLineVertex gLine[6] {};
KScreenTriangleVertex gScreen[3] {};
KScreenVertex gSimple[4] {};
const uint16_t gIndices[6] = { 0, 1, 2, 2, 1, 3 };
KMaskVertex gMask[3] {};

// The unlock cases need a lock that succeeds first, and each fault hits the first call of its
// kind. Screen triangles and quads report the name of the flush step rather than of the call made
// here. Case names become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrimitiveLockDeathTest,
    ::testing::Values(
        LockCase { "lines", FaultOp::Lock, [](KD3DRenderInterface& d) { d.drawLineList(gLine, 5); },
                   "drawLineList Failed to lock dynamic vertex buffer! D3DERR_INVALIDCALL" },
        LockCase { "linesUnlock", FaultOp::Unlock, [](KD3DRenderInterface& d) { d.drawLineList(gLine, 2); },
                   "drawLineList Failed to unlock vertex buffer! D3DERR_INVALIDCALL" },
        LockCase { "points", FaultOp::Lock, [](KD3DRenderInterface& d) { d.drawPointList(gLine, 1); },
                   "drawPointList Failed to lock dynamic vertex buffer! D3DERR_INVALIDCALL" },
        LockCase { "screen", FaultOp::Lock,
                   [](KD3DRenderInterface& d) { d.DrawScreenTriangles(gScreen, 3, nullptr, false); },
                   "flushDynBufSimpleVerts Failed to lock dynamic vertex buffer! D3DERR_INVALIDCALL" },
        LockCase { "quads", FaultOp::Unlock,
                   [](KD3DRenderInterface& d) { d.DrawScreenQuads(gSimple, 4, gIndices, 6, 0, nullptr, false, false); },
                   "flushDynBufSimpleIndicesVerts Failed to unlock vertex buffer! D3DERR_INVALIDCALL" },
        LockCase { "mask", FaultOp::Lock,
                   [](KD3DRenderInterface& d) { d.drawTriListByMask(gMask, 3, nullptr, nullptr, false); },
                   "drawTriListByMask Failed to lock dynamic vertex buffer! D3DERR_INVALIDCALL" }),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

} // namespace
