/*
 * Draws a texture, the skin and a mesh preview in windows, and builds the open-file window. The
 * geometry window keeps a private actor, a counted geometry and an instance made from both;
 * SetGeom replaces them together, and Paint renders the mesh with a fixed camera inside a saved
 * render state. The open-file frame names its client class, and that client lays out two buttons
 * and a list.
 */
#include "KActor.h"
#include "KCanvas.h"
#include "KClient.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KObjectManager.h"
#include "KSceneView.h"
#include "KTexture.h"
#include "KUILookAndFeel.h"
#include "KWindowControls.h"
#include "KWindowRoot.h"


namespace {

// The preview camera: in front of the origin, looking along +x.
constexpr KVector kPreviewEye { -300, 0, 0 };
constexpr float kPreviewFov = 90;
constexpr float kPreviewNear = 1;
// Measured from the eye at x -300, the near and far distances cover x from -299 to 1200, so the
// origin lies well inside.
constexpr float kPreviewFar = 1500;
// The skin texture's part that the skin window shows.
constexpr KRect kSkinTexels { 0, 0, 256, 256 };
// The open-file window's button row below the list.
constexpr int32_t kButtonRow = 30;

} // namespace

// ---------------------------------------------------------------------------
// Texture and skin windows

void KWindowTexture::Paint(KCanvas* canvas, KPoint point)
{
    if (texture)
        canvas->DrawTexture(RegionRect(region), texture, texRect, kSkinWhite, kSkinAlphaBlend, false, false);
}

void KWindowUITex::Created()
{
    // Without a root or a client the window keeps the position it was created with.
    KClient* client = CurrentRoot ? CurrentRoot->client : nullptr;
    if (client)
        SetPosition(client->GetViewWidth() - region.width, client->GetViewHeight() - region.height);
    if (lookAndFeel && lookAndFeel->texture)
        SetSize(lookAndFeel->texture->uSize, lookAndFeel->texture->vSize);
}

void KWindowUITex::Paint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->DrawFramedImage(canvas, RegionRect(region), kSkinTexels);
}

// ---------------------------------------------------------------------------
// Geometry window

KWindowGeom::~KWindowGeom()
{
    // The instance belongs to this window. Destroyed has normally deleted it and left null, which
    // delete accepts.
    delete instance;
}

void KWindowGeom::Created()
{
    // The actor must exist before SetGeom, which hands it to the new instance. If no geometry is
    // found, SetGeom gets null and the preview stays empty.
    actor = Cast<KActor>(CreateObject(&KActor::StaticClass(), nullptr, nullptr, nullptr));
    SetGeom(Cast<KGeom>(FindObjectByPath("sm.mon_m")));
}

void KWindowGeom::Destroyed()
{
    // Drops the instance and the geometry reference while the actor they are tied to still exists.
    SetGeom(nullptr);
    if (actor)
        DeleteObject(actor, ClearReferences::No, RemoveFromPackage::Yes);
    actor = nullptr;
}

void KWindowGeom::SetGeom(KGeom* shown)
{
    // The instance was made from the old geometry, so it goes before that geometry's reference is
    // released.
    delete instance;
    instance = nullptr;
    if (geom)
        geom->Release();
    geom = shown;
    if (actor)
        actor->geom = shown;
    if (!shown)
        return;
    // This reference is given back by the next SetGeom call, which Destroyed makes with null.
    shown->AddRef(false);
    instance = shown->CreateInstance(actor);
}

void KWindowGeom::Paint(KCanvas* canvas, KPoint point)
{
    // What the canvas holds belongs to the state outside the preview.
    canvas->Flush();
    KRenderInterface& draw = canvas->DrawInterface();
    draw.PushRenderState();
    // The region is relative to the parent, while the viewport needs the window's corner in root
    // coordinates.
    const KPoint at = WindowToRoot(0, 0);
    draw.SetViewport(at.x, at.y, region.width, region.height);
    draw.Clear(true, bgColor.r, bgColor.g, bgColor.b, bgColor.a, true, 1.0f, true, 0);

    KSceneView view;
    view.location = kPreviewEye;
    view.rotation = {};
    view.fov = kPreviewFov;
    view.zMin = kPreviewNear;
    view.zMax = kPreviewFar;
    view.width = region.width;
    view.height = region.height;
    // A region of 400 by 200 gives 2. A height of zero gives 1 and avoids the division.
    view.aspect = region.height > 0 ? float(region.width) / float(region.height) : 1.0f;
    // The matrices used below are read after Setup, so the view's fields have to be filled in
    // before it.
    view.Setup();
    draw.SetTransform(0, ::IdentityMatrix);
    draw.SetTransform(1, view.viewMatrix);
    draw.SetTransform(2, view.projMatrix);
    draw.SetAmbientColor(1, 1, 1, 1);
    // Only a static mesh is drawn; any other geometry, or none, leaves the bare background.
    if (KStaticMesh* mesh = geom ? geom->AsStaticMesh() : nullptr)
        draw.DrawStaticMeshPreview(mesh, actor ? &actor->skins : nullptr);
    // Balances the push above, so what is drawn next finds its former state; an early return in
    // between would break that.
    draw.PopRenderState();
}

// ---------------------------------------------------------------------------
// Open-file window

void KWindowOpenFile::Created()
{
    // Both values are set before the base Created, which builds the frame.
    clientClass = &KWindowOpenFileDialog::StaticClass();
    isSizable = false;
    KWindowFramedWindow::Created();
}

void KWindowOpenFileDialog::Created()
{
    KWindowDialogClientWindow::Created();
    okButton = Cast<KWindowAutoButton>(CreateControl(&KWindowAutoButton::StaticClass(), { 80, 150, 0, 0 }, nullptr));
    if (okButton)
        okButton->text = "OK";
    cancelButton =
        Cast<KWindowAutoButton>(CreateControl(&KWindowAutoButton::StaticClass(), { 150, 150, 0, 0 }, nullptr));
    if (cancelButton)
        cancelButton->text = "Cancel";
    // The list leaves the button row free: a client 200 high gives a list 170 high.
    fileList = Cast<KWindowListBox>(
        CreateControl(&KWindowListBox::StaticClass(), { 0, 0, region.width, region.height - kButtonRow }, nullptr));
}

void KWindowOpenFileDialog::Resized()
{
    // The frame sizes its client only after creating it.
    if (fileList)
        fileList->SetSize(region.width, region.height - kButtonRow);
}

void KWindowOpenFileDialog::Destroyed()
{
    DestroyChildWindows(okButton, cancelButton, fileList);
}
