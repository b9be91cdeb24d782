#pragma once
// Bones and part slots for skeletal meshes that a test builds in memory.

#include "KMatrix.h"
#include "KName.h"
#include "KSkelMesh.h"

#include <initializer_list>

// One bone at rest for each name, numbered in order. The caller links the
// children to their parents.
inline void AddRestBones(KSkelMesh& mesh, std::initializer_list<const char*> names)
{
    mesh._skel.Resize(int32_t(names.size()));
    int32_t k = 0;
    for (const char* name : names) {
        KBone& bone = mesh._skel[k];
        bone._ID = k;
        bone._name = KName::FromText(name);
        bone._rotPose = { 0, 0, 0, 1 };
        bone.refMatrix = IdentityMatrix;
        ++k;
    }
}

// Two slots: slot 0 holds "bodyA" (section 10) and "bodyB" (11), slot 1
// holds "headA" (20). Sections 10 and 20 are shown by default.
inline void AddBodyAndHeadSlots(KSkelMesh& mesh)
{
    mesh.slots.Resize(2);
    MeshSection* part = mesh.slots[0].parts.InsertOne(0);
    part->name = KName::FromText("bodyA");
    part->sectionId = 10;
    part = mesh.slots[0].parts.InsertOne(1);
    part->name = KName::FromText("bodyB");
    part->sectionId = 11;
    part = mesh.slots[1].parts.InsertOne(0);
    part->name = KName::FromText("headA");
    part->sectionId = 20;
    mesh.defaultSecs.Push(10);
    mesh.defaultSecs.Push(20);
}
