#pragma once
// What the unit and portrait frames share: their own units and textures,
// the display steps, the fitting room's attachment list and the 3D pass.

#include "KMatrix.h"

#include <cstdint>

class KActor;
class KCanvas;
class KD3DRenderInterface;
class KTexture;
class KUnit;
struct UnitDispInfo;

// A unit outside every level, without geometry.
KUnit* NewFrameUnit();
// Drops the geometry reference and the instance, runs the unit's Exit when
// asked, deletes it and clears the pointer; nothing for null.
void DeleteFrameUnit(KUnit*& unit, bool exit);
KTexture* NewFrameTexture(int32_t width, int32_t height);
void DeleteFrameTexture(KTexture*& texture);

// The stand animation of the fly set when flying, else of the walk set.
void PlayStandOf(KUnit& unit);
// default_sec on part slot 0 and default_mat as the first skin; nothing
// without a default_sec.
void ShowDefaultSection(KUnit& unit, const UnitDispInfo& display, bool clearOtherSkins);
// KUnit::ResetSection for every entry of the display's section list.
void ResetDisplaySections(KUnit& unit, const UnitDispInfo& display);

// The frame unit's children are its attachment list. These keep the
// fitting room's own actors in it without the level.
bool IsAttached(const KUnit* unit, const KActor* actor);
void AttachFittingActor(KUnit* unit, KActor* actor);
void DetachFittingActor(KUnit* unit, KActor* actor);

/// \name The 3D pass
// The device's drawing interface, or null on any other.
KD3DRenderInterface* UnitFrameDrawing(KCanvas& canvas);
// The geometry of the actor by its kind (static, skeletal, particles) with
// the frames' lights, under the world transform already set.
void DrawActorGeometry(KD3DRenderInterface& drawing, KActor& actor);
// The bone an attached actor follows: its attach bone when the skeleton has
// it, else bone 0; false without a skeleton.
bool AttachBoneMatrix(KActor& owner, const KActor& child, KMatrix& out);
