// The 3D pass of the unit and portrait frames: the model rendered into the
// frame's own texture, then the texture drawn into the frame.
#include "FrameClasses.h"
#include "FrameDrawing.h"
#include "KCanvas.h"
#include "KD3DRenderInterface.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KMath.h"
#include "KParticleSys.h"
#include "KSceneView.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "KTexture.h"
#include "KUnit.h"
#include "SceneLight.h"
#include "UnitDispTable.h"
#include "UnitFrameParts.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kUnitFrameMinDistance = 2.2f;
// Half a turn, as 65536 units make a full circle (kRadiansToAngle maps pi to 32768).
constexpr int32_t kUnitFrameCameraYaw = 32768;
constexpr float kUnitFrameScale = 1.3f;
constexpr float kUnitFrameRidingScale = 1.5f;
constexpr float kPortraitFreeScale = 1.2f;
constexpr float kFrameDepthScale = 0.005f;
constexpr float kFrameDepthOffset = 100.0f;
constexpr float kRadiansToAngle = 32768.0f / 3.14159265358979f;

// The ambient light and two directional lights of both frames, made once.
const KSceneLightList& UnitFrameLights()
{
    // The list holds pointers to key and fill, so both must live as long as the static list does.
    static SceneLight key { SLT_Directional, {}, 0, { -1, -1, 0 }, { 1, 1, 1, 1 }, { 1, 1, 1, 1 } };
    static SceneLight fill { SLT_Directional, {}, 0, { 1, 1, 0 }, { 0.3f, 0.3f, 0.3f, 1 }, {} };
    static const KSceneLightList lights = [] {
        KSceneLightList list;
        list.Push(&key);
        list.Push(&fill);
        return list;
    }();
    return lights;
}

// A radian angle as 16-bit units, truncated toward zero.
int32_t AngleOfRadians(float radians)
{
    return int32_t(std::trunc(double(radians) * kRadiansToAngle));
}

// Render target, viewport, clear, depth on and blending off: the start of
// both frames' passes.
void BeginFramePass(KD3DRenderInterface& drawing, KTexture* texture, const KColor& clear)
{
    // The caller must match this push with PopRenderState. The target is set before the viewport
    // and the clear, so that both act on the texture.
    drawing.PushRenderState();
    drawing.SetCubeMap(texture, 0, true);
    drawing.SetViewport(0, 0, texture->uSize, texture->vSize);
    drawing.Clear(true, clear.r, clear.g, clear.b, clear.a, true, 1.0f, true, 0);
    drawing.SetDepthTest(true, true);
    drawing.SetBlend(false, 2, 2);
}

bool HasTargetSize(const KTexture* texture)
{
    return texture && texture->uSize > 0 && texture->vSize > 0;
}

} // namespace

KD3DRenderInterface* UnitFrameDrawing(KCanvas& canvas)
{
    return dynamic_cast<KD3DRenderInterface*>(&canvas.DrawInterface());
}

void DrawActorGeometry(KD3DRenderInterface& drawing, KActor& actor)
{
    KGeom* geom = actor.geom;
    if (!geom)
        return;
    const KSceneLightList& lights = UnitFrameLights();
    if (KStaticMesh* mesh = geom->AsStaticMesh()) {
        drawing.DrawStaticMesh(mesh, &actor.skins, lights, 0);
    } else if (KSkelMesh* mesh = geom->AsSkelMesh()) {
        if (KSkelMeshInstance* pose = actor.SkelInstance())
            drawing.DrawSkeletalMesh(mesh, pose, &actor.skins, lights, 0);
    } else if (geom->AsParticleSys() && actor.geomInstance) {
        if (KParticleSysInstance* particles = actor.geomInstance->AsParticleSysInstance())
            drawing.DrawParticle(particles, KVector { 1, 0, 0 }, KVector { 0, 1, 0 }, lights, false);
    }
}

bool AttachBoneMatrix(KActor& owner, const KActor& child, KMatrix& out)
{
    KSkelMeshInstance* pose = owner.SkelInstance();
    KSkelMesh* mesh = owner.geom ? owner.geom->AsSkelMesh() : nullptr;
    if (!pose || !mesh)
        return false;
    if (mesh->FindBone(child.attachBone) && pose->GetBoneMatrixByName(child.attachBone, &out))
        return true;
    // Bone 0 stands in for an unknown bone. If it has no matrix either, the identity leaves the
    // child at its own offset and the result is still true; false means no pose or mesh, with out
    // untouched.
    if (pose->GetBoneMatrix(0, &out))
        return true;
    out = ::IdentityMatrix;
    return true;
}

KMatrix UnitFrameAxisMatrix()
{
    // For row vectors (x, y, z) becomes (y, z, x): the forward x axis turns into view depth, y
    // into screen right and z into screen up.
    return { { { 0, 0, 1, 0 }, { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 0, 1 } } };
}

// The world is moved opposite to the camera and then turned back by its yaw. With distance 5 and
// height 1 the half turn gives a move of (-5, 0, -1), and after the inverse rotation the origin
// lies 5 in front. Distances under 2.2 count as 2.2.
KMatrix UnitFrameView(float distance, float height)
{
    const int32_t pitch = 0;
    const int32_t yaw = kUnitFrameCameraYaw;
    const float d = std::max(distance, kUnitFrameMinDistance);
    const float cp = LookupCos(pitch);
    const KMatrix move = KMatrix::Translation(cp * LookupCos(yaw) * d, cp * LookupSin(yaw) * d,
                                              -(LookupSin(pitch) * d + height));
    return KMatrix::Multiply(KMatrix::Multiply(move, MakeInverseRotationMatrix(pitch, yaw, 0)),
                             UnitFrameAxisMatrix());
}

// s is world units per pixel: 200 pixels at 0.02 give a half width of 2. The projection is
// orthographic, so the camera distance does not change the model's size; s does.
KMatrix UnitFrameProjection(int32_t width, int32_t height, float s)
{
    return MakeOrthoMatrix(float(width) * s / 2, float(height) * s / 2, kFrameDepthScale, kFrameDepthOffset);
}

// The rider stays at the origin and the mount is placed around it. Moving by -p brings the seat
// point there first, so the scaling keeps it fixed, and the inverse rotation then cancels the
// bone's heading and slope. Without the pose, mesh or bone the mount stays unmoved and unscaled.
KMatrix MountUnderRider(KActor& mount, const KUnit& rider)
{
    KSkelMeshInstance* pose = mount.SkelInstance();
    KSkelMesh* mesh = mount.geom ? mount.geom->AsSkelMesh() : nullptr;
    KMatrix bone;
    if (!pose || !mesh || !mesh->FindBone(rider.boneOnMount) || !pose->GetBoneMatrixByName(rider.boneOnMount, &bone))
        return ::IdentityMatrix;
    const KVector p = bone.TransformPoint(rider.attachLocation);
    const KVector d = bone.TransformVector(KVector { 1, 0, 0 });
    // A bone axis of (0, 1, 0) gives a quarter turn, 16384. The minus on d.z below gives an axis
    // that points up a negative pitch; roll stays 0, as one direction cannot tell it.
    const int32_t yaw = AngleOfRadians(std::atan2(d.y, d.x));
    const int32_t pitch = AngleOfRadians(std::atan2(-d.z, std::sqrt(d.x * d.x + d.y * d.y)));
    const float s = rider.mountScale;
    return KMatrix::Multiply(KMatrix::Multiply(KMatrix::Translation(-p.x, -p.y, -p.z), KMatrix::Scaling(s, s, s)),
                             MakeInverseRotationMatrix(pitch, yaw, 0));
}

void KGUIUnitFrame::Draw(KCanvas* canvas)
{
    float zoomScale = 0;
    KUnit* shown = ShownUnit(zoomScale);
    if (!shown || !shown->geom || waiting || !HasTargetSize(renderTexture) || pixelWidth <= 0 || pixelHeight <= 0)
        return;
    KD3DRenderInterface* drawing = UnitFrameDrawing(*canvas);
    if (!drawing)
        return;
    // What the canvas holds so far belongs to the picture, not the texture.
    canvas->Flush();
    BeginFramePass(*drawing, renderTexture, KColor { 0, 0, 0, 0 });

    // turn is the last factor for the unit, its children and its mount, so they rotate as one.
    const KMatrix turn = KMatrix::FromRotator(0, unitYaw, 0);
    drawing->SetTransform(0, turn);
    if (cameraDistance <= kUnitFrameMinDistance)
        cameraDistance = kUnitFrameMinDistance;
    cameraYaw = kUnitFrameCameraYaw;
    drawing->SetTransform(1, UnitFrameView(cameraDistance, cameraHeight));

    float k = shown->mount ? kUnitFrameRidingScale : kUnitFrameScale;
    // A positive scale from the display replaces both the riding and the plain factor.
    if (display && display->unitFrameScale > 0)
        k = display->unitFrameScale;
    // Units per pixel needed for height and for width; the larger one fits both. With bcHeight 1
    // on 200 pixels and zoomScale 0.5 on 50 pixels that is max(0.01, 0.02) = 0.02, and k = 1.3
    // widens it to 0.026. A positive zoom adds to this and so shrinks the model.
    const float e = std::max(2 * shown->bcHeight / float(pixelHeight), 2 * zoomScale / float(pixelWidth));
    drawing->SetTransform(2, UnitFrameProjection(pixelWidth, pixelHeight, e * k + zoom));
    drawing->SetAmbientColor(0.2f, 0.2f, 0.2f, 1.0f);

    DrawActorGeometry(*drawing, *shown);
    for (KActor* child : shown->children) {
        const KMatrix place = MakeMatrixFromLocRotScale(child->attachLocation.x, child->attachLocation.y,
                                                        child->attachLocation.z, child->attachRotation.pitch,
                                                        child->attachRotation.yaw, child->attachRotation.roll, 1, 1, 1);
        KMatrix bone;
        KMatrix world = KMatrix::Multiply(place, turn);
        if (AttachBoneMatrix(*shown, *child, bone)) {
            // childScale comes before the bone, so it scales the child's offset as well as its
            // size: an offset of 2 at scale 1.5 becomes 3 in bone space.
            const float cs = shown->childScale;
            world = KMatrix::Multiply(KMatrix::Multiply(place, KMatrix::Multiply(KMatrix::Scaling(cs, cs, cs), bone)),
                                      turn);
        }
        drawing->SetTransform(0, world);
        DrawActorGeometry(*drawing, *child);
    }
    if (KPawn* mount = shown->mount; mount && mount->SkelInstance()) {
        drawing->SetTransform(0, KMatrix::Multiply(MountUnderRider(*mount, *shown), turn));
        DrawActorGeometry(*drawing, *mount);
    }

    // The texture must stop being the target before the tile reads it.
    drawing->PopRenderState();
    canvas->DrawTile(FrameRect(*this), renderTexture, textureColor, 0, 0, 1, 1, alphaMode, false, false);
}

void KGUIPortraitFrame::Draw(KCanvas* canvas)
{
    if (!display || !unit)
        return;
    // Geometry that was still loading is taken over here, by the first draw that finds it loaded.
    if (waiting && display->loaded) {
        unit->SetGeom(display->geom);
        waiting = false;
    }
    if (waiting || !unit->geom || !HasTargetSize(renderTexture) || pixelWidth <= 0 || pixelHeight <= 0)
        return;
    KD3DRenderInterface* drawing = UnitFrameDrawing(*canvas);
    if (!drawing)
        return;
    KTexture* mask = textureList.Count() > 0 ? textureList[0].texture : nullptr;
    const KRect rect = FrameRect(*this);
    // The clip is pushed before any render state, so a refusal can return with nothing to undo.
    // From here on, only a missing early exit keeps it paired with PopClip.
    if (!canvas->PushClip(rect.left, rect.top, rect.right, rect.bottom, true, mask))
        return;
    canvas->Flush();
    BeginFramePass(*drawing, renderTexture, KColor { 0.2f, 0.2f, 0.2f, 1.0f });
    drawing->SetTintColor(1, 1, 1, 1);
    drawing->SetTransform(0, ::IdentityMatrix);

    KRotator rotation { freePitch, freeYaw, freeRoll };
    KVector eye {};
    if (!freeCamera) {
        rotation = { display->cameraRot.pitch, display->cameraRot.yaw, 0 };
        eye = display->cameraLoc;
    }
    const float cp = LookupCos(rotation.pitch);
    // The opposite of the line of sight. At pitch 0 and yaw 0 it is (-1, 0, 0), so cameraDistance
    // 3 moves the eye 3 units back; a positive pitch looks down, so the eye also rises.
    const KVector back { -cp * LookupCos(rotation.yaw), -cp * LookupSin(rotation.yaw), LookupSin(rotation.pitch) };
    eye = eye + ScaleVector(back, cameraDistance);
    const KMatrix camera = MakeMatrixFromLocRotScale(eye.x, eye.y, eye.z, rotation.pitch, rotation.yaw,
                                                     rotation.roll, 1, 1, 1);
    drawing->SetTransform(1, KMatrix::Multiply(camera.Inverse(), UnitFrameAxisMatrix()));

    const float w = float(pixelWidth);
    const float h = float(pixelHeight);
    // The fixed camera spans portraitScale across the shorter side: at 2 on 100 by 200 pixels, s
    // is 0.02. The free camera instead fits the unit's bounds, widened by 1.2.
    const float s = freeCamera ? kPortraitFreeScale * std::max(2 * unit->bcHeight / h, 2 * unit->bcRadius / w)
                               : std::max(display->portraitScale / w, display->portraitScale / h);
    drawing->SetTransform(2, UnitFrameProjection(pixelWidth, pixelHeight, s));
    drawing->SetAmbientColor(0.2f, 0.2f, 0.2f, 1.0f);

    DrawActorGeometry(*drawing, *unit);
    for (KActor* child : unit->children) {
        KMatrix world = MakeMatrixFromLocRotScale(child->attachLocation.x, child->attachLocation.y,
                                                  child->attachLocation.z, child->attachRotation.pitch,
                                                  child->attachRotation.yaw, child->attachRotation.roll,
                                                  child->scale.x, child->scale.y, child->scale.z);
        KMatrix bone;
        if (AttachBoneMatrix(*unit, *child, bone)) {
            const float cs = unit->childScale;
            world = KMatrix::Multiply(KMatrix::Multiply(world, KMatrix::Scaling(cs, cs, cs)), bone);
        }
        drawing->SetTransform(0, world);
        DrawActorGeometry(*drawing, *child);
    }

    drawing->PopRenderState();
    canvas->DrawTile(KRect { 0, 0, pixelWidth, pixelHeight }, renderTexture, textureColor, 0, 0, 1, 1, alphaMode,
                     false, true);
    // Popped after the tile, so that the mask still applies to it.
    canvas->PopClip();
}
