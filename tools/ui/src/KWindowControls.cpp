/*
 * Registers the splitter, container, tab, tree, picture, geometry and open-file window classes.
 * Only the texture and geometry windows pass a function that declares members; the others pass
 * null.
 */
#include "KWindowControls.h"

#include "KActor.h"
#include "KGeom.h"
#include "KTexture.h"

namespace {

void DeclareTexture(KStruct& type)
{
    // The texture and the part of it to draw, the two values KWindowTexture::Paint reads beside
    // the region.
    KMemberList<KWindowTexture>(type)
        .Add(&KWindowTexture::texture, "texture")
        .Add(&KWindowTexture::texRect, "texRect");
}

void DeclareGeom(KStruct& type)
{
    // The counted reference behind geom is managed by SetGeom, so a change of the shown geometry
    // should go through that method.
    KMemberList<KWindowGeom>(type)
        .Add(&KWindowGeom::actor, "actor")
        .Add(&KWindowGeom::geom, "geom")
        .Add(&KWindowGeom::bgColor, "bgColor")
        .Add(&KWindowGeom::camLoc, "camLoc")
        .Add(&KWindowGeom::camRot, "camRot")
        .Add(&KWindowGeom::fovH, "fovH")
        .Add(&KWindowGeom::zMin, "zMin")
        .Add(&KWindowGeom::zMax, "zMax")
        .Add(&KWindowGeom::ambient, "ambient");
}

} // namespace

// A null last argument means that the class declares no members of its own.
K_IMPLEMENT_CLASS(KWindowSplitter, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowSplitterPane, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowContainer, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowTabControl, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowTabView, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowTreeItemBase, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowTexture, "KUI", DeclareTexture)
K_IMPLEMENT_CLASS(KWindowGeom, "KUI", DeclareGeom)
K_IMPLEMENT_CLASS(KWindowUITex, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowOpenFileDialog, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowOpenFile, "KUI", nullptr)
