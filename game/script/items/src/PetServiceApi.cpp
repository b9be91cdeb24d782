// The pet commands and services: orders to the summoned pet, summoning,
// freeing, selling and naming a pet, casting its skills under the cast
// permission, the pet services of NPCs (the NPC's unit id the first field
// of each request) and SoulPet's soul extraction. Each checks what the
// client can check, then sends one request.
#include "PetScriptApi.h"
#include "PetScriptKit.h"

#include "ClientGameEvents.h"
#include "EntryTable.h"
#include "EnumNameTable.h"
#include "ForbiddenWords.h"
#include "ItemTable.h"
#include "KUnit.h"

#include <algorithm>
#include <bit>
#include <cstring>

using namespace pet_script;

namespace {

// Not const, unlike the references the readers take: the bodies below arm the cast, start the cure
// cool-down and send requests through it.
InGameState& PetPlay()
{
    return GetInGameState();
}

// The player's unit exists and is not dead.
bool PetOwnerAlive()
{
    const KUnit* player = PetPlay().playerUnit;
    return player && !player->IsDead();
}

// The dialogue NPC offering the named NPC function; null when none.
const KUnit* PetServiceNpc(const char* function)
{
    return PetPlay().GetServiceNpc(FindEnumValue(function));
}

// The record of the item in bag slot 0..249; null for none.
const ItemInfo* PetBagRecord(int64_t slot)
{
    // The range is tested before the slot is indexed. Null can mean an empty slot or an item that
    // GetItemInfo has no record for; PetBookAllowed treats these two differently.
    if (slot < 0 || slot >= kItemSlotCount || !PetPlay().itemSlots[slot])
        return nullptr;
    return GetItemInfo(PetPlay().itemSlots[slot]->itemId);
}

bool PetKindValid(int32_t kind)
{
    return kind == 0 || kind == 1;
}
// Index 0 passes, as it does in PetSkillEntry.
bool PetSkillIndexValid(int32_t index)
{
    return index >= 0 && index < kPetSkillSlotCount;
}

/// \name Orders to the summoned pet
// The event goes to the interface before the request; it is no refusal.
template <uint16_t Id, int32_t Order>
int PetOrderBody(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !PetOwnerAlive() || !PetPlay().HasSummonedPet())
        return 0;
    // Orders 1 to 3 (attack, follow, stay) raise the event; the rows with order 0 send the request
    // alone. The result of refuse is dropped so that the body goes on to the request.
    if (Order != 0)
        c.refuse(CLGE_PetDictate, Order);
    Request(Id).send();
    return 0;
}

/// \name The pet list
int PetSummonBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const PetInfo* pet = OwnPetAt<Arg<1>>::Find(c);
    const KUnit* player = PetPlay().playerUnit;
    // These cases end without word to the interface; the life test below is the one that raises an
    // event.
    if (!pet || !player || player->HasPStateFlag(UPSF_Catapult))
        return 0;
    // A pet without life is never requested. PetReviveBody tests the opposite, refusing a pet
    // whose life is above 0.
    if (pet->life <= 0)
        return c.refuse(CLGE_PetLifeOver, int32_t(1));
    // The script gives a list index, but the request carries the pet's slot id, in one byte.
    Request(451).u8(pet->slotId).send();
    return 0;
}

// Requests on the pet at index argument 1, by its slot id; nothing when the
// index names none.
int PetFreeBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slotId = PetPlay().GetPetSlotId(c.i(1));
    // 0 is a valid slot id, so the test is for negative values and not for zero.
    if (slotId >= 0)
        Request(633).u8(slotId).send();
    return 0;
}

int PetSellBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slotId = PetPlay().GetPetSlotId(c.i(1));
    if (slotId >= 0)
        Request(1386).u8(slotId).u32(c.i(2)).send();
    return 0;
}

int PetUnSellBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slotId = PetPlay().GetPetSlotId(c.i(1));
    if (slotId >= 0)
        Request(1128).u8(slotId).send();
    return 0;
}

int PetPossessionBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Looks up the record itself, not just the slot id, but ends the same way: an index without a
    // pet sends nothing.
    if (const PetInfo* pet = OwnPetAt<Arg<1>>::Find(c))
        Request(76).u8(pet->slotId).send();
    return 0;
}

int PetAddLoyalBody(ScriptCall& c)
{
    // Argument 1 is already a slot id here, unlike in the list commands above, and must belong to
    // one of the player's pets.
    if (!c.need(Need::Guard) || !FindOwnPetBySlot(c.i(1)))
        return 0;
    const int32_t slot = c.i(2);
    // Argument 2 must name a filled bag slot. The range test comes first, because the last test
    // indexes the array.
    if (slot < 0 || slot >= kItemSlotCount || !PetPlay().itemSlots[slot])
        return 0;
    Request(470).u8(c.i(1)).u8(slot).u32(c.i(3)).send();
    return 0;
}

// A space, an apostrophe, a vertical bar, "<", ">", "/" or a backslash.
bool PetNameHasBarredChar(const KString& name)
{
    return std::strpbrk(name.Text(), " '|<>/\\") != nullptr;
}

bool PetNameHasNpcName(const KString& name)
{
    // An entry's name found anywhere inside the pet's name counts, not just an exact match.
    // Entries without a name are skipped so that empty text can't bar a pet name.
    for (const auto& node : EntryInfoMap)
        if (!node.value.name.IsEmpty() && FindTextCharwise(name, node.value.name) >= 0)
            return true;
    return false;
}

int PetSetNameBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = PetPlay();
    const int32_t index = c.i(1);
    const KString name = c.s(2);
    if (name.IsEmpty())
        return 0;
    // Looks at the first character alone: "1abc" is refused, "abc1" passes. It precedes the length
    // test, so "12" is reported as a figure fault and not as too short.
    if (name.Text()[0] >= '0' && name.Text()[0] <= '9')
        return c.refuse(CLGE_PetNameFailFigure);
    // A Length() of 3 is refused and 4 is the least that passes.
    if (name.Length() <= 3)
        return c.refuse(CLGE_PetNameFailSize);
    // The filter gets a copy it may alter; the other tests and the request use the name as typed.
    KString filtered = name;
    // The tests stop at the first hit, so the walk through all entries comes last and runs just
    // for names that passed the other two.
    if (FilterForbiddenWords(filtered) || PetNameHasBarredChar(name) || PetNameHasNpcName(name))
        return c.refuse(CLGE_FilterWordFailed);
    // An index without a pet does not stop this request, as it does in PetFreeBody; it goes out
    // with 255 in the slot id byte.
    const int32_t slotId = play.IsValidPetIndex(index) ? play.GetPetSlotId(index) : 255;
    Request(1249).u8(slotId).str(name).send();
    return 0;
}

/// \name Skills
int PetArmCastBody(ScriptCall& c)
{
    if (c.need(Need::Guard))
        PetPlay().petCastArmed = 1;
    return 0;
}

template <bool Special>
int PetCastBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t index = c.i(2);
    const int32_t kind = Special ? 1 : c.i(3);
    // Index and kind are checked at full width before they are cut to bytes; otherwise an index of
    // 256 would pass as 0.
    if (PetKindValid(kind) && PetSkillIndexValid(index))
        PetPlay().RequestPetCastSkill(Low8(c.i(1)), uint8_t(index), uint8_t(kind));
    return 0;
}

// 1078: the kind as four bytes for setSkillAuto, one for the special form.
template <bool Special>
int PetSkillAutoSetBody(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !PetOwnerAlive())
        return 0;
    const int32_t index = c.i(2);
    const int32_t kind = Special ? 1 : c.i(3);
    if (!PetKindValid(kind) || !PetSkillIndexValid(index))
        return 0;
    Request request(1078);
    request.u8(c.i(1)).u8(index);
    if (Special)
        request.u8(1);
    else
        request.u32(kind);
    request.send();
    return 0;
}

int PetEnhanceBody(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    PetPlay().RequestPetEnhance(c.i(1), c.i(2), c.i(3));
    return 0;
}

int PetUpperSlotBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    static const int32_t subclass = FindEnumValue("ISC_PetUpperSlot");
    // The scan just proves that a fitting item is in the bags. The request names no slot, so the
    // first match is enough, and the event is raised if all slots fail.
    for (int32_t slot = 0; slot < kItemSlotCount; ++slot) {
        const ItemInfo* info = PetBagRecord(slot);
        if (info && info->subclass == subclass) {
            Request(972).send();
            return 0;
        }
    }
    return c.refuse(CLGE_PetSlotUpperFalse);
}

int PetEvilBody(ScriptCall& c)
{
    if (c.need(Need::Budget))
        (void)c.i(1), (void)c.i(2);
    return 0;
}

/// \name NPC services
template <bool Special>
int PetDelSkillsBody(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !PetOwnerAlive())
        return 0;
    const int32_t kind = Special ? 1 : c.i(3);
    const KUnit* npc = PetServiceNpc("NPCPetDelSkill");
    if (!npc || !PetKindValid(kind))
        return 0;
    // Both forms share id 151, but the kind ends the request as one byte in the special form and
    // as four in the other, so their lengths differ by three bytes.
    Request request(151);
    request.u32(npc->unitId).u8(c.i(1)).u8(c.i(2));
    if (Special)
        request.u8(1);
    else
        request.u32(kind);
    request.send();
    return 0;
}

// The book checks of learnSkill (Full) and learnSkillEX; true when the
// request may go.
bool PetBookAllowed(const ScriptCall& c, int32_t bookSlot, bool full)
{
    // The loop has no break, so if two pets shared a slot id the last would win, while
    // FindOwnPetBySlot returns the first. Low8 compares just the low byte of argument 1: 258 finds
    // slot id 2.
    const PetInfo* pet = nullptr;
    for (const PetInfo& each : PetPlay().pets)
        if (each.slotId == Low8(c.i(1)))
            pet = &each;
    const ItemInfo* book = PetBagRecord(bookSlot);
    // Indexes the bags directly, so bookSlot must already be in range; PetLearnBody turns away 250
    // and up before calling. No pet or an empty slot ends without an event.
    if (!pet || !PetPlay().itemSlots[bookSlot])
        return false;
    // A filled slot whose item has no record skips the remaining checks and lets the request go.
    if (!book)
        return true;
    static const int32_t ordinary = FindEnumValue("ISC_Book");
    static const int32_t special = FindEnumValue("ISC_SpecialBook");
    // Kind 0 and 1 choose the same skill arrays as in PetSkillEntry. An item of neither subclass
    // gets -1 and passes without the skill checks.
    const int32_t kind = book->subclass == ordinary ? 0 : book->subclass == special ? 1 : -1;
    if (kind < 0)
        return true;
    const PetSkillSlot* entries = kind == 0 ? pet->skills : pet->specialSkills;
    // The pet's own skill limit, capped at the array size so that the loop can't run past the
    // entries.
    const int32_t n = std::min<int32_t>(kind == 0 ? pet->maxSkills : pet->maxSpecialSkills, kPetSkillSlotCount);
    int32_t used = 0;
    bool raises = false;
    // Counts filled entries and compares those holding the book's skill. For a level 2 book, an
    // entry at level 3 is refused with code 0, one at level 2 with code 1, and one at level 1
    // marks the book as raising a known skill.
    for (int32_t k = 0; k < n; ++k) {
        if (entries[k].skillId != 0)
            ++used;
        if (entries[k].skillId != book->skill_para_int1)
            continue;
        // The comma drops what refuse returns, so the event is raised and the function still
        // returns false.
        if (entries[k].level > book->skill_para_int2)
            return c.refuse(CLGE_PetSkillHaveLearn, kind, int32_t(0)), false;
        if (entries[k].level == book->skill_para_int2)
            return c.refuse(CLGE_PetSkillHaveLearn, kind, int32_t(1)), false;
        raises = true;
    }
    // A book that raises a known skill needs no free entry. With a limit of 4 and 4 filled, a new
    // skill is refused and a higher level of a known one passes. For learnSkillEX, full is false
    // and this test never refuses.
    if (full && !raises && used >= n)
        return c.refuse(CLGE_PetSkillFull, kind), false;
    return true;
}

template <bool Extended>
int PetLearnBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* npc = PetServiceNpc("NPCPetSkill");
    if (!npc)
        return 0;
    const uint8_t bookSlot = Low8(c.i(2));
    // 0 in argument 3 goes out as 250, one past the last bag slot 249; other values are sent as
    // their low byte.
    const uint8_t extra = Low8(c.i(3)) == 0 ? 250 : Low8(c.i(3));
    // The bound must stand before PetBookAllowed, which indexes the bags with the slot.
    if (bookSlot >= 250 || !PetBookAllowed(c, bookSlot, !Extended))
        return 0;
    // The extended form has its own id and one byte more, from argument 4; the fields before it
    // are the same.
    Request request(Extended ? 791 : 1250);
    request.u32(npc->unitId).u8(c.i(1)).u8(bookSlot).u8(extra);
    if (Extended)
        request.u8(c.i(4));
    request.send();
    return 0;
}

// The cure cool-down of the play state's request guards.
constexpr int32_t kPetCureGuard = 2;
// Pet.cure and Pet.cureAll share this cool-down, so using one holds back the other until the value
// is no longer above 0.
constexpr float kPetCureCoolDown = 3.0f;

template <bool All>
int PetCureBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* npc = PetServiceNpc("NPCPetCure");
    if (!npc)
        return 0;
    // A reference, so that the assignment at the end starts the cool-down in the play state and
    // not in a local copy.
    float& coolDown = PetPlay().requestCooldowns[kPetCureGuard];
    if (coolDown > 0)
        return c.refuse(CLGE_PetCureCool);
    if (All)
        Request(209).u32(npc->unitId).send();
    else
        Request(960).u32(npc->unitId).u8(c.i(1)).send();
    // Set after a request has gone out; a missing NPC or a refused call returns earlier and leaves
    // the cool-down as it was.
    coolDown = kPetCureCoolDown;
    return 0;
}

int PetReviveBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* npc = PetServiceNpc("NPCRevivePet");
    // Argument 1 is a slot id, and the same argument is sent on below as one byte.
    const PetInfo* pet = FindOwnPetBySlot(c.i(1));
    if (!npc || !pet)
        return 0;
    if (pet->life > 0)
        return c.refuse(CLGE_PetUpdateRevive, int32_t(1));
    Request(870).u32(npc->unitId).u8(c.i(1)).u8(c.i(2)).send();
    return 0;
}

// The NPC's id, then arguments 1 and 2 as bytes.
struct PetNpcPair {
    // The name of the NPC function, turned into its number by PetServiceNpc on each call.
    const char* function;
    uint16_t id;
    // Asks for the Budget step together with Guard; when false, Guard alone is needed.
    bool budget;
    // Also requires a living player, tested after the NPC has been found.
    bool alive;
};

// The row is a template argument by reference, which works because the rows are constants at
// namespace scope with a fixed address. A new service of this shape needs just a row and a table
// entry.
template <const PetNpcPair& Row>
int PetNpcPairBody(ScriptCall& c)
{
    if (Row.budget ? !c.need(Need::Budget, Need::Guard) : !c.need(Need::Guard))
        return 0;
    const KUnit* npc = PetServiceNpc(Row.function);
    if (!npc || (Row.alive && !PetOwnerAlive()))
        return 0;
    Request(Row.id).u32(npc->unitId).u8(c.i(1)).u8(c.i(2)).send();
    return 0;
}

// The values are positional: function, request id, budget, alive. The last two are true for
// kUpSpiritual and kToStone and false for the other three.
constexpr PetNpcPair kUpSavvy { "NPCPetSavvy", 638, false, false };
constexpr PetNpcPair kUpSpiritual { "NPCPetIntelligence", 962, true, true };
constexpr PetNpcPair kChange { "NPCPetChange", 207, false, false };
constexpr PetNpcPair kChangeBaby { "NPCPetChangeBaby", 57, false, false };
constexpr PetNpcPair kToStone { "NPCPetSoulStone", 35, true, true };

// The third argument before the second.
int PetChangeIdentifyBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* npc = PetServiceNpc("NPCPetChangeIdentify");
    if (!npc)
        return 0;
    Request(1255).u32(npc->unitId).u8(c.i(1)).u8(c.i(3)).u8(c.i(2)).send();
    return 0;
}

int PetDemonChangeBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* npc = PetServiceNpc("NPCPetDemonChange");
    const int32_t a = c.i(1), b = c.i(2), kind = c.i(3);
    // a, b and kind are compared before they are cut to bytes, so 256 is stopped here and does not
    // go out as 0. Kind runs from 0 to 4.
    if (!npc || kind < 0 || kind > 4 || a >= 10 || b >= 10)
        return 0;
    Request(627).u32(npc->unitId).u8(a).u8(b).u8(kind).send();
    return 0;
}

int PetInheritBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* npc = PetServiceNpc("NPCPetInherit");
    const int32_t a = c.i(1), b = c.i(2);
    // As in PetDemonChangeBody, the limit of 10 is applied to the whole arguments, before the
    // request narrows them.
    if (!npc || a >= 10 || b >= 10)
        return 0;
    Request(1254).u32(npc->unitId).u8(a).u8(b).send();
    return 0;
}

/// \name Soul extraction
const KArray<SoulPropEntry>& PetSoulProps()
{
    return GetInGameState().petSoulNewProps;
}

// The entry keeps the bits of a float in value, so they are reinterpreted and not converted:
// 0x3F800000 reads as 1.0. A plain cast would give the script a huge number.
struct PetSoulPropValue {
    static float Get(const SoulPropEntry& entry) { return std::bit_cast<float>(entry.value); }
};

} // namespace

// For the pet, summon, free, sell, unSell, possession and setName take a list index and send the
// slot id found for it. addLoyal, revive, learnSkill and learnSkillEX take the slot id itself.
ScriptModule PetServiceScriptRows()
{
    // Commands without checks beyond their steps are plain Send rows: the number is the request id
    // and the types after it are its fields in order. Pet.addProp thus sends one byte and then
    // five values of four bytes.
    static const ScriptRow rows[] = {
        { "Pet.attack", Body<PetOrderBody<74, 1>> },
        { "Pet.follow", Body<PetOrderBody<1325, 2>> },
        { "Pet.stay", Body<PetOrderBody<469, 3>> },
        { "Pet.aggress", Body<PetOrderBody<1100, 0>> },
        { "Pet.defend", Body<PetOrderBody<355, 0>> },
        { "Pet.dummy", Body<PetOrderBody<817, 0>> },
        { "Pet.rest", Send<Guarded, 1000> },
        { "Pet.summon", Body<PetSummonBody> },
        { "Pet.free", Body<PetFreeBody> },
        { "Pet.sell", Body<PetSellBody> },
        { "Pet.unSell", Body<PetUnSellBody> },
        { "Pet.possession", Body<PetPossessionBody> },
        { "Pet.addProp",
          Send<Guarded, 1343, script_rows::U8<Arg<1>>, script_rows::U32<Arg<2>>, script_rows::U32<Arg<3>>, script_rows::U32<Arg<4>>, script_rows::U32<Arg<5>>, script_rows::U32<Arg<6>>> },
        { "Pet.addLoyal", Body<PetAddLoyalBody> },
        { "Pet.setName", Body<PetSetNameBody> },
        { "Pet.ischeckcastSkill", Body<PetArmCastBody> },
        { "Pet.castSkill", Body<PetCastBody<false>> },
        { "Pet.castSpecialSkill", Body<PetCastBody<true>> },
        { "Pet.setSkillAuto", Body<PetSkillAutoSetBody<false>> },
        { "Pet.setSpecialSkillAuto", Body<PetSkillAutoSetBody<true>> },
        { "Pet.enhance", Body<PetEnhanceBody> },
        { "Pet.upperSlot", Body<PetUpperSlotBody> },
        { "Pet.Evil", Body<PetEvilBody> },
        { "Pet.delAllSkill", Body<PetDelSkillsBody<false>> },
        { "Pet.delAllSpecialSkill", Body<PetDelSkillsBody<true>> },
        { "Pet.learnSkill", Body<PetLearnBody<false>> },
        { "Pet.learnSkillEX", Body<PetLearnBody<true>> },
        { "Pet.cure", Body<PetCureBody<false>> },
        { "Pet.cureAll", Body<PetCureBody<true>> },
        { "Pet.revive", Body<PetReviveBody> },
        { "Pet.upSavvy", Body<PetNpcPairBody<kUpSavvy>> },
        { "Pet.UpSpiritual", Body<PetNpcPairBody<kUpSpiritual>> },
        { "Pet.change", Body<PetNpcPairBody<kChange>> },
        { "Pet.changeBaby", Body<PetNpcPairBody<kChangeBaby>> },
        { "Pet.changeIdentify", Body<PetChangeIdentifyBody> },
        { "Pet.changeToStone", Body<PetNpcPairBody<kToStone>> },
        { "Pet.DemonChange", Body<PetDemonChangeBody> },
        { "Pet.Inherit", Body<PetInheritBody> },
        { "SoulPet.queryUseItem", Send<Guarded, 296, script_rows::U8<Arg<1>>> },
        { "SoulPet.queryUsePet", Send<Guarded, 1456, script_rows::U8<Arg<1>>> },
        { "SoulPet.extractUseItem", Send<Guarded, 1348, script_rows::U8<Arg<1>>, script_rows::U8<Arg<2>>> },
        { "SoulPet.extractUsePet", Send<NoSteps, 816, script_rows::U8<Arg<1>>, script_rows::U8<Arg<2>>> },
        { "SoulPet.getNewPropNum", Count<Guarded, PetSoulProps> },
        { "SoulPet.getNewPropInfo",
          Read<Guarded, ListAt<PetSoulProps, Arg<1>>, Int<&SoulPropEntry::propId>, PetSoulPropValue> },
    };
    return rows;
}
