#pragma once
// The constant registers that lit draws build from the scene's lights and
// the drawing state: the register contract between the draws and the shader
// files. Object space is reached through the drawing interface's invWorld.
// Shared by the mesh, terrain and particle drawing.

#include "KMatrix.h"
#include "KRenderInterface.h"
#include "KSceneLight.h"
#include "KVector.h"

// Entry i of the list when the list has it and it is set; else null.
const SceneLight* LightAt(const KSceneLightList& lights, int32_t index);

// The image of a world length along x in object space: how the draws scale
// radii and fog ranges into the mesh's own units.
float ObjectSpaceLength(const KMatrix& invWorld, float length);

// The first light's register (c13 of the mesh programs): a directional light
// gives (its object-space direction normalised, 0), or (0, 0, 1, 0) for a
// zero direction; a point light (object-space location, object-space
// radius).
void FirstLightRegister(const SceneLight& light, const KMatrix& invWorld, float out[4]);

// The second light's register (c14): its object-space direction normalised,
// or (0, 0, 1), and 0, whatever its type.
void SecondLightRegister(const SceneLight& light, const KMatrix& invWorld, float out[4]);

// The light flags (pc6): first light present, second light present, the
// caller's flag, 0.
void LightFlagsRegister(const KSceneLightList& lights, uint8_t flag, float out[4]);

// The fog register of the mesh programs: (d × fogStart, d × fogEnd, 0, 0)
// with d the object-space length of one world unit while fog is on, else
// (100000, 100000, 0, 0).
void FogRegister(const KRenderState& state, const KMatrix& invWorld, float out[4]);

// The eye in object space.
KVector ObjectSpaceEye(const KVector& eye, const KMatrix& invWorld);
