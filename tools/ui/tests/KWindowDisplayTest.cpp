/*
 * Checks the windows that show a mesh, a texture, the skin texture and an open-file dialog. The
 * mesh class here and its instances write what happens to them into WindowJournal(), the list that
 * Journal() returns and empties, so ownership is tested by the order of the entries. What a window
 * paints is tested through the calls that draw records during DrawFrame(). Tests therefore drop
 * old entries or calls just before the step they examine. A mesh has to be made before the
 * geometry window, which looks for its default mesh while it is being created.
 */
#include "KActor.h"
#include "KClass.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KGeometryClasses.h"
#include "KPackage.h"
#include "KUILookAndFeel.h"
#include "KWindowControls.h"
#include "KWorldClasses.h"
#include "UITesting.h"

#include <cstring>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Makes the end of an instance visible, so that a test can tell whether it came before or after
// the mesh's unload.
class PreviewInstance : public KGeomInstance {
public:
    using KGeomInstance::KGeomInstance;
    // The name is read through geom, so the mesh must still exist when its instance is deleted.
    ~PreviewInstance() override { WindowJournal().push_back("instance gone " + Name()); }
    void Update(float dt) override { }

private:
    std::string Name() const { return geom->GetLocalName(); }
};

} // namespace

// A static mesh that logs its loads and unloads instead of reading a file.
class PreviewMesh : public KStaticMesh {
    K_CLASS(PreviewMesh, KStaticMesh)
public:
    // The two texts differ, so a test that expects "load mon_m" also proves that the window asked
    // for a foreground load.
    void Load(bool background) override { Note(background ? "load background" : "load"); }
    void Unload() override { Note("unload"); }
    // The owner's class goes into the entry: "instance for KActor mon_m" shows that the preview
    // actor was handed over, while a null owner would read "none". The new instance is returned as
    // a raw pointer, and its "instance gone" entry tells when the window let it go.
    KGeomInstance* CreateInstance(KActor* owner) override
    {
        Note(std::string("instance for ") + (owner ? owner->GetClass()->name.Text() : "none"));
        return new PreviewInstance(this, owner);
    }

private:
    void Note(const std::string& what) { WindowJournal().push_back(what + " " + GetLocalName()); }
};
K_IMPLEMENT_CLASS(PreviewMesh, "KUI", nullptr)


class KWindowDisplayTest : public UITest {
protected:
    void SetUp() override
    {
        // All classes are registered before the base fixture starts. The result of StaticClass()
        // is dropped; the call is made for its effect.
        RegisterGeometryClasses();
        RegisterWorldClasses();
        PreviewMesh::StaticClass();
        UITest::SetUp();
    }

    void TearDown() override
    {
        // The packages are closed after the base's own teardown, so their objects still exist
        // while it runs. A test makes at most one of the two, and a name that is not found is
        // skipped.
        UITest::TearDown();
        for (const char* name : { "sm", "skin" })
            if (KPackage* package = FindPackageByName(name))
                ClosePackage(package);
    }

    PreviewMesh* MakeMesh(const char* name)
    {
        // Looked up first, so that a test making both "mon_m" and "tree" gets them in one package.
        KPackage* package = FindPackageByName("sm");
        if (!package)
            package = CreatePackage("sm", "");
        return Cast<PreviewMesh>(CreateObject(&PreviewMesh::StaticClass(), name, nullptr, package));
    }

    // At (30, 40) inside a parent at (100, 50) of the root.
    KWindowGeom* MakeGeomWindow()
    {
        RecordingWindow* parent = Window("parent", { 100, 50, 300, 300 });
        return Cast<KWindowGeom>(
            parent->CreateWindow(&KWindowGeom::StaticClass(), { 30, 40, 200, 100 }, nullptr));
    }
};

TEST_F(KWindowDisplayTest, WithoutTheDefaultMeshTheGeometryWindowDrawsOnlyItsClearedBackground)
{
    // No mesh was made beforehand, so the window comes up with its actor but with neither geometry
    // nor instance.
    KWindowGeom* window = MakeGeomWindow();
    ASSERT_NE(window->actor, nullptr);
    EXPECT_EQ(window->geom, nullptr);
    EXPECT_EQ(window->instance, nullptr);
    // The channels differ from one another, so a wrong order would show in the recorded Clear,
    // where they follow the leading 1.
    window->bgColor = { 0.25f, 0.5f, 0.75f, 1 };
    Journal();
    draw.ClearCalls();
    DrawFrame();

    std::vector<std::string> preview;
    bool inside = false;
    // The frame also holds the drawing of other windows. The part kept runs from the window's own
    // viewport, at 100 + 30 and 50 + 40, to the first PopRenderState, both included.
    for (const RecordedCall& call : draw.Calls()) {
        const std::string text = call.text.Text();
        inside = inside || text == "SetViewport 130 90 200 100";
        if (inside)
            preview.push_back(text);
        if (inside && text == "PopRenderState")
            break;
    }
    EXPECT_THAT(preview, ElementsAre("SetViewport 130 90 200 100", "Clear 1 0.25 0.5 0.75 1 1 1 1 0",
                                     "SetTransform 0", "SetTransform 1", "SetTransform 2",
                                     "SetAmbientColor 1 1 1 1", "PopRenderState"));
    // Checked over the whole frame: each pushed render state has been popped again, not just the
    // preview's.
    EXPECT_EQ(draw.StackDepth(), 0);
}

TEST_F(KWindowDisplayTest, TheGeometryWindowShowsTheDefaultMeshThroughAFixedCamera)
{
    PreviewMesh* mesh = MakeMesh("mon_m");
    KWindowGeom* window = MakeGeomWindow();
    EXPECT_EQ(window->geom, mesh);
    EXPECT_EQ(window->actor->geom, mesh);
    // The window and its actor both point to the mesh, yet it is counted once.
    EXPECT_EQ(mesh->refCount, 1);
    ASSERT_NE(window->instance, nullptr);
    EXPECT_EQ(window->instance->owner, window->actor);
    EXPECT_THAT(Journal(), ElementsAre("load mon_m", "instance for KActor mon_m"));

    draw.ClearCalls();
    DrawFrame();
    // Through the drawing interface every tool window draws with, in the
    // window's viewport, with the preview actor's skins.
    std::vector<std::string> preview;
    // Points into the recorded calls, so nothing may draw or clear them before the checks at the
    // end.
    const RecordedCall* meshCall = nullptr;
    for (const RecordedCall& call : draw.Calls()) {
        const std::string text = call.text.Text();
        // Once the viewport call is in, the list is no longer empty and so each later call is
        // taken too.
        if (text == "SetViewport 130 90 200 100" || !preview.empty())
            preview.push_back(text);
        // rfind from position 0 tests for a prefix; the recorded text goes on with a number.
        if (text.rfind("DrawStaticMeshPreview", 0) == 0)
            meshCall = &call;
        if (!preview.empty() && text == "PopRenderState")
            break;
    }
    EXPECT_THAT(preview, ElementsAre("SetViewport 130 90 200 100", "Clear 1 0 0 0 0 1 1 1 0", "SetTransform 0",
                                     "SetTransform 1", "SetTransform 2", "SetAmbientColor 1 1 1 1",
                                     "DrawStaticMeshPreview 0", "PopRenderState"));
    ASSERT_NE(meshCall, nullptr);
    EXPECT_EQ(meshCall->mesh, mesh);
    // Compares addresses: the call must carry the actor's own skins, not a copy of them.
    EXPECT_EQ(meshCall->skins, &window->actor->skins);
}

TEST_F(KWindowDisplayTest, ReplacingTheGeometryReleasesTheOldOnceAndReferencesTheNewOnce)
{
    PreviewMesh* first = MakeMesh("mon_m");
    PreviewMesh* second = MakeMesh("tree");
    // The test's own reference keeps "tree" loaded when the window lets go of it later.
    second->AddRef(false);
    KWindowGeom* window = MakeGeomWindow();
    Journal();

    window->SetGeom(second);
    // The old instance goes before its mesh is unloaded, and both before the new instance is made.
    // There is no "load tree", because the mesh was already referenced.
    EXPECT_THAT(Journal(), ElementsAre("instance gone mon_m", "unload mon_m", "instance for KActor tree"));
    EXPECT_EQ(first->refCount, 0);
    EXPECT_EQ(second->refCount, 2) << "the test's reference and the window's";
    EXPECT_EQ(window->actor->geom, second);

    window->SetGeom(nullptr);
    // The count falls from 2 to 1, so no "unload tree" follows.
    EXPECT_THAT(Journal(), ElementsAre("instance gone tree"));
    EXPECT_EQ(second->refCount, 1);
    EXPECT_EQ(window->geom, nullptr);
    EXPECT_EQ(window->instance, nullptr);
    EXPECT_EQ(window->actor->geom, nullptr);
    second->Release();
}

TEST_F(KWindowDisplayTest, DestroyingTheGeometryWindowReleasesItsMeshAndDeletesItsActor)
{
    PreviewMesh* mesh = MakeMesh("mon_m");
    KWindowGeom* window = MakeGeomWindow();
    KActor* actor = window->actor;
    // Copied now, because the actor is gone by the time its path is looked up.
    const KString actorPath = actor->name;
    Journal();
    window->parentWindow->DestroyChildWindow(window);
    EXPECT_THAT(Journal(), ElementsAre("instance gone mon_m", "unload mon_m"));
    // The mesh object itself outlives the window, since its package still holds it; just the
    // reference is given back.
    EXPECT_EQ(mesh->refCount, 0);
    EXPECT_EQ(FindObjectByPath(actorPath.Text()), nullptr);
}

TEST_F(KWindowDisplayTest, TheTextureWindowStretchesItsTexelsOverItself)
{
    auto* texture = Cast<KTexture>(CreateObject(&KTexture::StaticClass(), nullptr, nullptr, nullptr));
    texture->uSize = 64;
    texture->vSize = 64;
    auto* window = Cast<KWindowTexture>(
        root->CreateWindow(&KWindowTexture::StaticClass(), { 10, 20, 100, 50 }, nullptr));
    window->texture = texture;
    // Half the texture's width and a quarter of its height: 32 / 64 = 0.5 and 16 / 64 = 0.25 are
    // the largest u and v expected. The fractions differ, so swapped axes would show.
    window->texRect = { 0, 0, 32, 16 };
    DrawFrame();
    const std::vector<KScreenVertex> vertices = QuadVertices();
    ASSERT_EQ(vertices.size(), 4u);
    // The x limits start far outside the view, so the first vertex replaces both.
    float minX = 1e9f, maxX = -1e9f, maxU = 0, maxV = 0;
    for (const KScreenVertex& v : vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        maxU = std::max(maxU, v.u);
        maxV = std::max(maxV, v.v);
        EXPECT_EQ(v.color, 0xFFFFFFFFu);
    }
    EXPECT_FLOAT_EQ(maxX - minX, 100);
    EXPECT_FLOAT_EQ(maxU, 0.5f);
    EXPECT_FLOAT_EQ(maxV, 0.25f);

    window->texture = nullptr;
    // Without this the quad of the first frame would still be among the recorded calls.
    draw.ClearCalls();
    DrawFrame();
    EXPECT_THAT(QuadVertices(), IsEmpty());
}

TEST_F(KWindowDisplayTest, TheSkinWindowSitsInTheViewsCornerAtTheSkinTexturesSize)
{
    KPackage* skin = CreatePackage("skin", "");
    auto* texture = Cast<KTexture>(CreateObject(&KTexture::StaticClass(), "look", nullptr, skin));
    texture->uSize = 256;
    texture->vSize = 128;
    // Both settings are global, so they are kept here and put back once the window exists.
    const KString savedFolder = ClsCfgDir;
    const KString savedExtension = ClsCfgExt;
    folder.Write("KUILookAndFeel.ini", "texture=skin.look\r\n");
    ClsCfgDir = folder.Path().c_str();
    ClsCfgExt = "ini";
    KArray<KClass*> classes;
    classes.Push(&KUILookAndFeel::StaticClass());
    // Reads the file just written into the class defaults. The texture it names has been created
    // by now, and the window created next takes its texture from these defaults.
    RebuildClassDefaults(classes);

    // The creation size, 100 x 60, differs from the texture's 256 x 128, so the expected position
    // shows which of the two it was computed from.
    auto* window = Cast<KWindowUITex>(root->CreateWindow(&KWindowUITex::StaticClass(), { 0, 0, 100, 60 }, nullptr));
    ClsCfgDir = savedFolder;
    ClsCfgExt = savedExtension;
    // Rebuilt with the old folder, so that the test's texture does not stay in the defaults for
    // later tests.
    RebuildClassDefaults(classes);

    // Moved by its size at creation, then sized to the texture.
    EXPECT_THAT(std::vector<int>({ window->region.x, window->region.y, window->region.width, window->region.height }),
                ElementsAre(kViewWidth - 100, kViewHeight - 60, 256, 128));
    DrawFrame();
    EXPECT_FALSE(QuadVertices().empty());
}

TEST_F(KWindowDisplayTest, TheOpenFileWindowHoldsAListAndTwoButtonsThatAnswerNothing)
{
    auto* frame = Cast<KWindowOpenFile>(root->CreateWindow(&KWindowOpenFile::StaticClass(), { 0, 0, 260, 220 }, nullptr));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->isSizable);
    auto* dialog = Cast<KWindowOpenFileDialog>(frame->clientArea);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->okButton, nullptr);
    ASSERT_NE(dialog->cancelButton, nullptr);
    ASSERT_NE(dialog->fileList, nullptr);
    EXPECT_STREQ(dialog->okButton->text.Text(), "OK");
    EXPECT_STREQ(dialog->cancelButton->text.Text(), "Cancel");
    EXPECT_EQ(dialog->okButton->GetPosition().x, 80);
    EXPECT_EQ(dialog->okButton->GetPosition().y, 150);
    EXPECT_EQ(dialog->cancelButton->GetPosition().x, 150);
    // All three controls report to the dialog, not to the frame around it.
    EXPECT_EQ(dialog->okButton->notifyWindow, dialog);
    EXPECT_EQ(dialog->cancelButton->notifyWindow, dialog);
    EXPECT_EQ(dialog->fileList->notifyWindow, dialog);

    // The list follows the client's size, less the button row.
    dialog->SetSize(240, 190);
    // The width is taken whole; of the height, 190 - 30 = 160 is left above the buttons.
    EXPECT_EQ(dialog->fileList->region.width, 240);
    EXPECT_EQ(dialog->fileList->region.height, 160);

    // A click on OK reaches the dialog, which neither closes nor changes.
    DrawFrame();
    // ClickAt takes root coordinates, so a point two pixels inside the button is converted first.
    const KPoint ok = dialog->okButton->WindowToRoot(2, 2);
    ClickAt(ok.x, ok.y);
    EXPECT_TRUE(frame->isVisible);
    EXPECT_TRUE(dialog->isVisible);
    EXPECT_TRUE(dialog->fileList->items.empty());
}

TEST_F(KWindowDisplayTest, TheOpenFileDialogKeepsShowingAndHidingToItself)
{
    auto* frame = Cast<KWindowOpenFile>(root->CreateWindow(&KWindowOpenFile::StaticClass(), { 0, 0, 260, 220 }, nullptr));
    auto* dialog = Cast<KWindowOpenFileDialog>(frame->clientArea);
    // A recording child, without which an empty journal would prove nothing: it would log being
    // hidden or shown if the dialog passed that on.
    Window("extra", { 0, 0, 10, 10 }, dialog);
    Journal();
    dialog->WindowHidden();
    dialog->WindowShown();
    EXPECT_THAT(Journal(), IsEmpty());

    root->DestroyChildWindow(frame);
    EXPECT_EQ(FindObjectByPath("none.KWindowOpenFileDialog"), nullptr);
    int32_t left = 0;
    // Goes through every object there is, so a button or list that outlived the frame is found
    // under whatever name it has. Each match adds 1.
    for (KMap<KString, KObject*>::Iterator it(ObjectMap); it.IsValid(); it.Next())
        left += (*it.Value())->IsA(&KWindowAutoButton::StaticClass()) || (*it.Value())->IsA(&KWindowListBox::StaticClass());
    EXPECT_EQ(left, 0);
}
