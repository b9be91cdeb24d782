// The drawing pass on a real canvas over the recording drawing interface:
// order, clipping origins, deferred texts, z-buffered frames, the image
// paths, lines, the tutorial pulse and text placement.
#include "CanvasTesting.h"
#include "FrameDrawing.h"
#include "InterfaceUpdate.h"
#include "KCanvas.h"
#include "KFont.h"
#include "KTexture.h"
#include "RecordedQuads.h"
#include "RecordingRenderDevice.h"
#include "UiTestFixture.h"

#include <cstring>
#include <sstream>
#include <string_view>

namespace {

// Every glyph of the fixture font: 6 x 12, advance 6, no side bearing.
constexpr int32_t kGlyphWidth = 6;
constexpr int32_t kGlyphHeight = 12;

// A test builds frames under layer, calls Draw and reads back what the recording interface kept.
// Quads gives the order and the corners, FirstVertices the colours, depths and texture
// coordinates, CallCount the number of state or draw calls. Layer is 800 x 600 at the origin, so
// positions inside it are view pixels until a test moves it.
class FrameDrawingTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The texture must exist before AddBoxFont, which takes it as the page of the glyphs. Its
        // name is what text quads show up under in Quads.
        glyphs = Texture("glyphs", 128, 128);
        AddBoxFont(client, glyphs, kGlyphHeight, kGlyphWidth);
        root = MakeFrame(kRootFrameName);
        SetRootFrame(root);
        layer = MakeFrame("Layer", root);
        layer->pixelWidth = 800;
        layer->pixelHeight = 600;
    }

    void TearDown() override
    {
        // The client's fonts and the installed host are put back before the base fixture goes
        // down, so that the next test starts with neither.
        client.ftFonts.Destroy();
        InstallInterfaceHost(nullptr);
        UiTest::TearDown();
    }

    KTexture* Texture(const char* name, int32_t width, int32_t height)
    {
        // The vector owns the textures through pointers, so its growth does not move a KTexture.
        // Frames, regions and recorded calls can therefore keep the raw address for the length of
        // a test.
        textures.push_back(std::make_unique<KTexture>());
        KTexture* texture = textures.back().get();
        texture->name = name;
        texture->uSize = width;
        texture->vSize = height;
        return texture;
    }

    // A placed frame in opaque white, blended as loaded frames are.
    KGUIFrame* Place(const char* name, KGUIFrame* parent, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        KGUIFrame* frame = UiTest::Place(name, parent, x, y, w, h);
        frame->textureColor = kOpaqueWhite;
        frame->textColor = frame->bottomTextColor = kOpaqueWhite;
        frame->alphaMode = CAM_Translucent;
        return frame;
    }

    // The same with an image of its own texture, named like the frame.
    KGUIFrame* Image(const char* name, KGUIFrame* parent, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        KGUIFrame* frame = Place(name, parent, x, y, w, h);
        // The region covers the whole 64 x 64 texture, and the texture has the frame's name, so a
        // line of Quads tells which frame drew it.
        frame->textureRegion = { Texture(name, 64, 64), 0, 0, 64, 64 };
        return frame;
    }

    void Draw()
    {
        // Clearing first means that the record holds one picture, however often a test draws. It
        // also ends the life of the vertices that FirstVertices returned earlier, so fetch them
        // again after each Draw.
        draw.ClearCalls();
        KCanvas canvas(draw, client);
        DrawFrames(&canvas);
        // The depth is read while the canvas still lives. The tests expect 1 here, the level that
        // is left when the walk has undone its own clip records.
        canvasDepthAfter = canvas.ClipDepth();
    }

    // Every quad drawn, in order, as "texture left,top right,bottom" in view
    // pixels (masked quads too).
    std::vector<std::string> Quads() const { return RecordedQuads(draw); }

    // The first quad of the texture's batches, with its vertices.
    const KScreenVertex* FirstVertices(const char* texture) const
    {
        // The texture is compared by name and the call by its prefix, so state calls and other
        // textures are passed over. The pointer leads into the recorded bytes, which here are an
        // array of KScreenVertex.
        for (const RecordedCall& call : draw.Calls()) {
            if (call.texture && call.texture->name == texture &&
                std::string_view(call.text.Text()).starts_with("DrawScreenQuads"))
                return reinterpret_cast<const KScreenVertex*>(call.vertices.Data());
        }
        // Null means that the texture was not drawn in quads. Some tests expect just that, so
        // check the result before indexing where drawing is in doubt.
        return nullptr;
    }

    int32_t CallCount(const char* prefix) const
    {
        int32_t count = 0;
        for (const RecordedCall& call : draw.Calls())
            count += std::string_view(call.text.Text()).starts_with(prefix);
        return count;
    }

    using QuadList = std::vector<std::string>;

    // The interface outlives the canvas that Draw makes on it, which is why the calls can be read
    // after the picture has ended.
    RecordingDrawInterface draw;
    std::vector<std::unique_ptr<KTexture>> textures;
    KTexture* glyphs { nullptr };
    KGUIFrame* root { nullptr };
    KGUIFrame* layer { nullptr };
    int32_t canvasDepthAfter { 0 };
};

// Each colour has one channel at 0.5 and in a different place, red in front and alpha in back. The
// packed value therefore shows which of the two arrived and whether its channels kept their order.
class SchemeHost : public InterfaceHost {
public:
    bool CurrentFrameColors(KColor& front, KColor& back) const override
    {
        front = { 0.5f, 1.0f, 1.0f, 1.0f };
        back = { 1.0f, 0.0f, 1.0f, 0.5f };
        return true;
    }
};

} // namespace

TEST_F(FrameDrawingTest, TheFirstChildIsDrawnLastAndAHiddenSubtreeIsSkipped)
{
    Image("Top", layer, 10, 10, 50, 50);
    KGUIFrame* hidden = Image("Hidden", layer, 100, 0, 50, 50);
    // This frame is not hidden itself. It stays out of the picture because the walk does not enter
    // its hidden parent.
    Image("HiddenChild", hidden, 0, 0, 5, 5);
    KGUIFrame* bottom = Image("Bottom", layer, 20, 20, 50, 50);
    // A child is placed from its parent's corner and drawn right after the parent: 20 + 5 = 25 and
    // 20 + 6 = 26, with its far corner 10 further on at 35,36.
    Image("Inner", bottom, 5, 6, 10, 10);
    hidden->hidden = true;
    Draw();
    EXPECT_EQ(Quads(), (QuadList { "Bottom 20,20 70,70", "Inner 25,26 35,36", "Top 10,10 60,60" }));
    EXPECT_EQ(canvasDepthAfter, 1);
}

TEST_F(FrameDrawingTest, TextsOfATopLevelWindowWaitForItsImagesUnlessQuickDrawn)
{
    // Moving the layer shifts everything below it: the window goes to 100 + 3 = 103 and the label
    // to 103 + 30 = 133, 50 + 40 = 90.
    layer->x = 3;
    KGUIFrame* window = Image("Window", layer, 100, 50, 300, 200);
    window->text = "W";
    // The picture is drawn after the label, which clips its text: the
    // second glyph is cut at its right edge.
    Image("Picture", window, 0, 0, 64, 64);
    KGUIFrame* label = Place("Label", window, 30, 40, 10, 20);
    label->text = "ab";
    // Clipping ends the label at 133 + 10 = 143. The second glyph starts at 139 and would reach
    // 145, so it is cut by two pixels.
    label->clip = true;

    Draw();
    // The window's own text is drawn at once; the label's after the picture,
    // under the clip record it was queued with.
    EXPECT_EQ(Quads(), (QuadList { "Window 103,50 403,250", "glyphs 103,50 109,62", "Picture 103,50 167,114",
                                 "glyphs 133,90 139,102", "glyphs 139,90 143,102" }));
    EXPECT_EQ(DeferredTextCount(), 0);

    // With quickDraw the label no longer waits. Its glyphs move ahead of the picture, because the
    // label is the later child and so is walked first.
    label->quickDraw = true;
    Draw();
    EXPECT_EQ(Quads(), (QuadList { "Window 103,50 403,250", "glyphs 103,50 109,62", "glyphs 133,90 139,102",
                                 "glyphs 139,90 143,102", "Picture 103,50 167,114" }));
    EXPECT_EQ(canvasDepthAfter, 1);
}

TEST_F(FrameDrawingTest, TextIsPlacedByItsAnchorAndRoundedUp)
{
    // Centre gives (100 - 18) / 2 = 41 and (20 - 12) / 2 = 4. An offset of 5 at scale 0.5 is 2.5,
    // rounded up to 3, while -2.5 goes up to -2. At a UiScale of 0.5 the width is 50 and the text
    // 9, so (50 - 9) / 2 = 20.5 becomes 21, and vertically 10 - 6 = 4. Right is 100 - 18 = 82, and
    // an offset of 1 makes it 83.
    struct Case {
        int32_t anchor;
        int32_t offsetX;
        float scale;
        float uiScale;
        int32_t x, y;
    };
    // W 100, H 20, h 12, "abc": tw = 18.
    const Case cases[] = {
        { TAT_Center, 0, 1.0f, 1.0f, 41, 4 },
        { TAT_LeftTop, 5, 0.5f, 1.0f, 3, 0 },
        { TAT_LeftTop, -5, 0.5f, 1.0f, -2, 0 },
        { TAT_Right, 0, 1.0f, 1.0f, 82, 4 },
        { TAT_Bottom, 0, 1.0f, 0.5f, 21, 4 },
        { TAT_RightBottom, 1, 1.0f, 1.0f, 83, 8 },
        // Out of the table: the top-left corner.
        { TAT_Max, 2, 1.0f, 1.0f, 2, 0 },
    };
    KGUIFrame* frame = Place("Label", layer, 10, 10, 100, 20);
    // The anchors work from this layout size times UiScale, which is how the row with 0.5 comes to
    // a width of 50.
    frame->width = 100;
    frame->height = 20;
    frame->fontHeight = 12;
    frame->text = "abc";
    for (const Case& c : cases) {
        frame->textAnchor = c.anchor;
        frame->textOffsetX = c.offsetX;
        frame->scale = c.scale;
        // UiScale is global and stays as the last row sets it. That row has 1, so the scaling
        // check after the loop runs at normal size.
        UiScale = c.uiScale;
        Draw();
        const KScreenVertex* v = FirstVertices("glyphs");
        ASSERT_NE(v, nullptr) << c.anchor;
        // The frame stands at 10,10, so taking 10 off leaves the text's place inside the frame,
        // which is what the table lists.
        EXPECT_EQ(int32_t(v[0].x) - 10, c.x) << c.anchor << " " << c.offsetX;
        EXPECT_EQ(int32_t(v[0].y) - 10, c.y) << c.anchor << " " << c.offsetX;
    }

    // No text while the frame is being scaled; the image still is.
    frame->textureRegion = { Texture("Face", 8, 8), 0, 0, 8, 8 };
    frame->scaleDuration = 0.5f;
    Draw();
    EXPECT_EQ(FirstVertices("glyphs"), nullptr);
    EXPECT_NE(FirstVertices("Face"), nullptr);
}

TEST_F(FrameDrawingTest, HideUIDrawDrawsNothingButKeepsClipsAndDepthBalanced)
{
    KGUIFrame* window = Image("Window", layer, 10, 10, 100, 100);
    window->zValueSet = true;
    window->zValue = 0.25f;
    KGUIFrame* child = Image("Child", window, 1, 1, 10, 10);
    // The child's depth is switched on but its value is left as made. The leaf, which sets none of
    // its own, is later expected at 0 and not at the window's 0.25.
    child->zValueSet = true;
    child->text = "x";
    Image("Leaf", child, 0, 0, 2, 2);
    client.hideUIDraw = true;
    Draw();
    EXPECT_TRUE(Quads().empty());
    EXPECT_EQ(canvasDepthAfter, 1);
    EXPECT_EQ(draw.StackDepth(), 0);
    // Equal counts and an empty stack show that the walk still went through the z-buffered frames
    // with drawing off, and undid each state it pushed.
    EXPECT_EQ(CallCount("PushRenderState"), 4);
    EXPECT_EQ(CallCount("PopRenderState"), 4);

    // Drawn, a z-buffered frame writes its depth and the next one 0.5 again.
    client.hideUIDraw = false;
    Draw();
    EXPECT_FLOAT_EQ(FirstVertices("Window")[0].z, 0.25f);
    EXPECT_FLOAT_EQ(FirstVertices("Leaf")[0].z, 0.0f) << "inside the child's depth";
    EXPECT_NE(draw.Journal().Find("SetDepthTest 1 1"), -1);
    EXPECT_EQ(draw.StackDepth(), 0);
}

TEST_F(FrameDrawingTest, TheImageTakesThePaletteTheTurnOrTheMask)
{
    // The turn is the clock times the step, 2 s x 45 = 90 degrees, which the drawing writes to
    // turnAngle.
    engine.time = 2.0f;
    client.vPallette.texture = Texture("vPalette", 32, 256);
    KGUIFrame* masked = Place("Masked", layer, 0, 0, 200, 200);
    // The mask sits on the parent, which has no image, and acts on the children. Of those, Plain
    // takes it, while the palette, the turn and keep each lead around it.
    masked->maskTexture = Texture("Mask", 16, 16);
    KGUIFrame* palette = Image("Palette", masked, 0, 0, 10, 10);
    palette->paletteType = EPTT_VPallette;
    KGUIFrame* bare = Place("Bare", masked, 0, 0, 10, 10);
    bare->paletteType = EPTT_VPallette;
    KGUIFrame* kept = Image("Kept", masked, 20, 0, 10, 10);
    kept->keep = true;
    Image("Plain", masked, 40, 0, 10, 10);
    KGUIFrame* spinning = Image("Spinning", masked, 60, 0, 10, 20);
    spinning->turning = true;
    spinning->turnStep = 45.0f;

    Draw();
    // Only the ordinary path goes through the mask; a palette needs a
    // texture record of the frame. (A masked quad goes out at once, before
    // the pending batch.)
    EXPECT_EQ(Quads(), (QuadList { "Plain 40,0 50,10 masked", "Spinning 75,5 55,15", "Kept 20,0 30,10",
                                 "vPalette 0,0 10,10" }));
    EXPECT_FLOAT_EQ(spinning->turnAngle, 90.0f);
    EXPECT_FLOAT_EQ(kept->turnAngle, 0.0f);
    // The vertices keep their corner order through the turn, so the first one is still the image's
    // top-left. This is also why the quad's left, 75, is greater than its right, 55.
    const KScreenVertex* v = FirstVertices("Spinning");
    ASSERT_NE(v, nullptr);
    // A quarter turn about (65, 10) takes the top-left corner to (75, 5).
    EXPECT_NEAR(v[0].x, 75.0f, 0.001f);
    EXPECT_NEAR(v[0].y, 5.0f, 0.001f);
}

TEST_F(FrameDrawingTest, ChangingColoursFollowTheSchemeOrStayWithoutOne)
{
    KGUIFrame* frame = Image("Frame", layer, 0, 0, 10, 10);
    // The flag alone changes nothing. The first picture has no host to ask for colours, so the
    // frame's own white remains.
    frame->changeColor = true;
    frame->textureColor = { 1.0f, 1.0f, 1.0f, 1.0f };
    frame->text = "a";
    frame->bottomTextColor = { 0.0f, 0.0f, 1.0f, 1.0f };
    Draw();
    EXPECT_EQ(FirstVertices("Frame")[0].color, 0xFFFFFFFFu) << "no scheme: as it is";
    EXPECT_EQ(FirstVertices("glyphs")[0].color, 0xFFFFFFFFu);

    SchemeHost scheme;
    // From here CurrentFrameColors answers with true, and the same frame draws in the scheme's
    // colours without any change to its fields.
    InstallInterfaceHost(&scheme);
    Draw();
    // The image takes the back colour, packed as alpha, red, green, blue. Alpha is 0.5 x 255 =
    // 127.5, cut to 127 or 0x7F.
    EXPECT_EQ(FirstVertices("Frame")[0].color, 0x7FFF00FFu);
    // The text's top colour takes the front colour, its bottom stays.
    EXPECT_EQ(FirstVertices("glyphs")[0].color, 0xFF7FFFFFu);
    // Vertex 2 lies on the glyph's bottom edge and vertex 0 on its top edge, so the two checks
    // together cover both ends of the colour gradient.
    EXPECT_EQ(FirstVertices("glyphs")[2].color, 0xFF0000FFu);
}

TEST_F(FrameDrawingTest, LinesPolygonsAndTheAnimatedCell)
{
    KGUIFrame* frame = Place("Frame", layer, 0, 0, 10, 10);
    frame->linePoints.Push({ 1, 2 });
    Draw();
    EXPECT_EQ(CallCount("drawLineList"), 0) << "one point is no line";

    frame->linePoints.Push({ 3, 4 });
    // Three points make two segments of two vertices each, hence four. The middle point is stored
    // twice: vertices 0 and 1 are (1,2) and (3,4), vertices 2 and 3 are (3,4) and (5,6).
    frame->linePoints.Push({ 5, 6 });
    frame->polygonRegion = { Texture("Poly", 16, 16), 0, 0, 16, 16 };
    frame->polygonColor = kOpaqueWhite;
    frame->polygonScreenPoints.Push({ 50, 50 });
    frame->polygonScreenPoints.Push({ 60, 50 });
    frame->polygonScreenPoints.Push({ 60, 60 });
    frame->animatedTexture = Texture("Cells", 64, 64);
    frame->animatedColor = kOpaqueWhite;
    Draw();
    // The animated cell fills the frame's rectangle. It is the only quad, since lines and polygons
    // go out through calls of their own.
    EXPECT_EQ(Quads(), (QuadList { "Cells 0,0 10,10" }));
    ASSERT_EQ(CallCount("drawLineList 4"), 1);
    for (const RecordedCall& call : draw.Calls()) {
        if (std::string_view(call.text.Text()).starts_with("drawLineList")) {
            // The record keeps plain bytes, so the call's name decides which vertex type they are
            // read as. Mixing up the two casts would read fields at the wrong offsets.
            const auto* v = reinterpret_cast<const KLineVertex*>(call.vertices.Data());
            EXPECT_EQ(v[2].x, 3.0f);
            EXPECT_EQ(v[3].y, 6.0f);
            EXPECT_EQ(v[3].r, 1.0f);
            EXPECT_EQ(v[3].g, 0.0f);
        }
        if (std::string_view(call.text.Text()).starts_with("DrawScreenTriangles")) {
            const auto* v = reinterpret_cast<const KScreenTriangleVertex*>(call.vertices.Data());
            EXPECT_EQ(v[0].x, 50.0f) << "screen points as they are";
            EXPECT_EQ(v[2].y, 60.0f);
        }
    }
    EXPECT_EQ(CallCount("DrawScreenTriangles 6 Poly"), 1);
}

TEST_F(FrameDrawingTest, TheTutorialPulseTurnsAtBothEnds)
{
    KGUIFrame* frame = Place("Frame", layer, 0, 0, 10, 10);
    frame->tutorialHighlight = true;
    // The steps are 0.6, which is two units a second over 0.3 s. From 0 the alpha goes to 0.6,
    // would reach 1.2 and stops at 1, falls to 0.4, would reach -0.2 and stops at 0, then rises to
    // 0.6 again.
    engine.frameTime = 0.3f;
    const float expected[] = { 0.6f, 1.0f, 0.4f, 0.0f, 0.6f };
    for (float alpha : expected) {
        Draw();
        EXPECT_NEAR(frame->tutorialColor.a, alpha, 1e-5f);
        EXPECT_EQ(frame->tutorialColor.r, 1.0f);
    }
    // The frame has no image, so the one quad of the last picture is the highlight.
    EXPECT_EQ(Quads().size(), 1u);
}

TEST_F(FrameDrawingTest, ATreeDeeperThanTheClipStackStopsDescendingAndStaysBalanced)
{
    layer->x = 5;
    layer->y = 5;
    // A later sibling of the chain's head is drawn after it, at its place.
    Image("After", layer, 10, 10, 5, 5);
    KGUIFrame* parent = layer;
    // The loop makes a single chain in which each frame is the child of the one before. The 300
    // levels only have to exceed the clip stack, so raise the number if that stack grows.
    for (int32_t depth = 0; depth < 300; ++depth) {
        std::string name = "Deep" + std::to_string(depth);
        parent = Place(name.c_str(), parent, 0, 0, 10, 10);
    }
    parent->textureRegion = { Texture("Deepest", 8, 8), 0, 0, 8, 8 };
    // The image is on the deepest frame and the text on the one above it. Neither may appear,
    // which also covers texts that would be queued for later.
    parent->parent->text = "t";
    Draw();
    EXPECT_EQ(canvasDepthAfter, 1);
    // The later sibling lands at 5 + 10 = 15, so the layer's origin was in force again after the
    // walk gave up on the chain.
    EXPECT_EQ(Quads(), (QuadList { "After 15,15 20,20" }));
}

TEST_F(FrameDrawingTest, TheEventVisitorFiresOnEveryFrameParentsFirst)
{
    KGUIFrame* a = Place("A", layer, 0, 0, 1, 1);
    KGUIFrame* b = Place("B", layer, 0, 0, 1, 1);
    KGUIFrame* a1 = Place("A1", a, 0, 0, 1, 1);
    for (KGUIFrame* frame : { layer, a, b, a1 })
        Handle(frame, FE_OnLoad);
    // Children are visited in list order, the reverse of drawing, and a subtree is finished before
    // the next sibling. That puts A1 between A and B.
    FrameEventVisitor visitor(FE_OnLoad);
    EXPECT_TRUE(ForEachFrame(layer, visitor, true));
    EXPECT_EQ(TakeLog(), (Lines { "LayerFE_OnLoad Layer 0", "AFE_OnLoad A 0", "A1FE_OnLoad A1 0", "BFE_OnLoad B 0" }));
}

TEST_F(FrameDrawingTest, AnEmoteIconIsOneWhiteCellOfItsAtlas)
{
    // The cell follows the clock: at 0.25 s it is cell 2. With four cells to a row each is 0.25
    // wide, so u starts at 2 x 0.25 = 0.5.
    engine.time = 0.25f;
    KTexture* icon = Texture("Emote", 64, 64);
    {
        // The inner block ends the canvas before the quads are read, as Draw does by returning.
        KCanvas canvas(draw, client);
        DrawImageWhite(icon, FrameRect(4, 5, 16, 16), canvas);
    }
    EXPECT_EQ(Quads(), (QuadList { "Emote 4,5 20,21" }));
    const KScreenVertex* v = FirstVertices("Emote");
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    // Cell 2 of the first row.
    EXPECT_FLOAT_EQ(v[0].u, 0.5f);
    EXPECT_FLOAT_EQ(v[0].v, 0.0f);
}

TEST_F(FrameDrawingTest, TextTakesTheFramesPixelHeightBlendAndShadowWeightEvenWhenDeferred)
{
    KGUIFrame* window = Place("Window", layer, 100, 50, 300, 200);
    KGUIFrame* label = Place("Label", window, 10, 10, 200, 40);
    label->text = "a";
    label->fontHeight = 16;
    label->scale = 1.5f;
    label->alphaMode = CAM_Bright;
    label->shadowWeight = 2;
    // A weight of 2 splits the offset of 2 into two copies, at 1 and at 2 pixels. The label stands
    // at 110,60, so they land at 111,61 and 112,62, and the text itself comes last, on top of
    // them.
    label->shadowOffsets.Push(KRect { 2, 2, 2, 2 });
    // The same quads and blend are expected on both routes, so a queued text must carry its
    // height, blend and shadow along to the time it is drawn.
    for (bool quick : { false, true }) {
        label->quickDraw = quick;
        Draw();
        // 16 x 1.5 = 24 pixels: the 12-pixel font's glyph doubled; its shadow
        // twice, half and all the way out.
        EXPECT_EQ(Quads(), (QuadList { "glyphs 111,61 123,85", "glyphs 112,62 124,86", "glyphs 110,60 122,84" }))
            << quick;
        EXPECT_EQ(CallCount("SetBlend 1 5 2"), 1) << quick;
    }
}
