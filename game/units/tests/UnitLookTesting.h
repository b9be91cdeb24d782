#pragma once
// The unit fixture for appearance and tools: display records, items and
// evil rows made in memory and filed where the lookups find them, and a
// skeletal model of twelve part slots, each offering the parts "a", "b"
// and "c" (section ids slot * 10 + 1, 2, 3; "a" shown at first).

#include "ItemTable.h"
#include "KMaterial.h"
#include "KParticleSys.h"
#include "KSkelMeshInstance.h"
#include "SkelMeshTesting.h"
#include "UnitDispTable.h"
#include "UnitTestFixture.h"

#include <memory>
#include <vector>

class UnitLookTest : public UnitTest {
protected:
    void SetUp() override
    {
        UnitTest::SetUp();
        ItemInfoSlots.prepare();
        model = Make<KSkelMesh>("model", &package);
        AddRestBones(*model, { "root" });
        model->slots.Resize(kUnitSectionCount);
        for (int32_t slot = 0; slot < kUnitSectionCount; ++slot) {
            const char* names[] = { "a", "b", "c" };
            for (int32_t k = 0; k < 3; ++k) {
                MeshSection* part = model->slots[slot].parts.InsertOne(k);
                part->name = N(names[k]);
                part->sectionId = slot * 10 + k + 1;
            }
            model->defaultSecs.Push(slot * 10 + 1);
        }
        auto* die = Make<KSkelAnim>("die", &package);
        die->_animName = N("die");
        model->_anim.Push(die);
        // The display table holds the reference of a loaded display.
        model->refCount = 1;
        unit = SpawnUnit();
        unit->deathAnim = N("die");
    }

    void TearDown() override
    {
        for (KUnit* made : units)
            level->DestroyChildren(made);
        level->DestroyChildren(unit);
        UnitDispMap.Clear();
        ItemInfoSlots.clearAndFree();
        EvilMap.clearAndFree();
        displays.clear();
        UnitTest::TearDown();
    }

    // A loaded display of the model, scale 1, showing tools.
    UnitDispInfo& Display(int32_t id)
    {
        displays.push_back(std::make_unique<UnitDispInfo>());
        UnitDispInfo& display = *displays.back();
        display.id = id;
        display.geom = model;
        display.loaded = true;
        display.scale = 1;
        display.show_wp = true;
        UnitDispMap.FindOrAdd(id) = &display;
        return display;
    }

    ItemInfo& Item(int32_t guid)
    {
        ItemInfo* item = NewRecord<ItemInfo>();
        item->guid = guid;
        ItemInfoSlots.put(guid, item);
        return *item;
    }

    // An item shown in the hands by a geometry of its own.
    ItemInfo& Tool(int32_t guid, int32_t subclass = 0)
    {
        ItemInfo& item = Item(guid);
        item.subclass = subclass;
        item.cl_geom = Geom<KGeom>(nullptr);
        return item;
    }

    EvilInfo& Evil(int32_t id)
    {
        EvilInfo* row = NewRecord<EvilInfo>();
        row->id = id;
        EvilMap.setLastWins(id, row);
        return *row;
    }

    // A geometry already referenced, as a loaded table's is.
    template <typename T>
    T* Geom(const char* name)
    {
        T* geom = Make<T>(name, &package);
        geom->refCount = 1;
        return geom;
    }

    KMaterial* Material() { return Make<KMaterial>(nullptr, &package); }

    KSkelMeshInstance* Skel() const { return unit->SkelInstance(); }
    bool Visible(int32_t section) const { return Skel()->partVisible[section] != 0; }
    // The letter of the part shown in the slot.
    char Shown(int32_t section) const { return char('a' + Skel()->partSections[section] - section * 10 - 1); }

    KSkelMesh* model { nullptr };
    KUnit* unit { nullptr };
    // Further units whose attached actors the fixture destroys.
    std::vector<KUnit*> units;
    std::vector<std::unique_ptr<UnitDispInfo>> displays;
};
