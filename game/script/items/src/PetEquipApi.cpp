// PetEquipInst and SeePetEquip: the equipment of the player's pets (50
// slots) and of the pet last inspected (5), read as the bags' items are;
// PetEquip.swap moves equipment between the bags and a pet.
#include "ItemScriptApi.h"
#include "ItemScriptKit.h"

#include "InGameState.h"

using namespace item_script;

namespace {

template <class Store>
struct PetEquipReaders {
    using Slot1 = StoreSlot<Store, Arg<1>>;
    static constexpr lua_CFunction isEmpty = ItemReaders<Store>::isEmpty;
    static constexpr lua_CFunction getInfo = ReadItemDetail<Guarded, Slot1>;
    // Entries up to the count the item was sent with.
    static constexpr lua_CFunction getRandEffInfo = ReadRandEffect<Guarded, Slot1, Arg<2>, ListLimit::CountedBy>;
    static constexpr lua_CFunction getETInfo = ReadEmbedEntry<Guarded, Slot1, Arg<2>, ListLimit::CountedBy>;
};
using OwnPetEquip = PetEquipReaders<PetEquipStore>;
using SeenPetEquip = PetEquipReaders<ViewedPetEquipStore>;

int PetEquipSwapBody(ScriptCall& c)
{
    const int32_t a = c.i(1), b = c.i(2), d = c.i(3);
    if (!c.need(Need::Guard))
        return 0;
    GetInGameState().RequestPetEquipSwap(a, b, d);
    return 0;
}

} // namespace

ScriptModule PetEquipScriptRows()
{
    static const ScriptRow rows[] = {
        { "PetEquipInst.isEmpty", OwnPetEquip::isEmpty },
        { "PetEquipInst.getInfo", OwnPetEquip::getInfo },
        { "PetEquipInst.getRandEffInfo", OwnPetEquip::getRandEffInfo },
        { "PetEquipInst.getETInfo", OwnPetEquip::getETInfo },
        { "SeePetEquip.isEmpty", SeenPetEquip::isEmpty },
        { "SeePetEquip.getInfo", SeenPetEquip::getInfo },
        { "SeePetEquip.getRandEffInfo", SeenPetEquip::getRandEffInfo },
        { "SeePetEquip.getETInfo", SeenPetEquip::getETInfo },
        { "PetEquip.swap", Body<PetEquipSwapBody> },
    };
    return rows;
}
