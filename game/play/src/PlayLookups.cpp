// Lookups in the play state's lists, the player's party membership, the distance orderings of units and
// booths, the targeting pick filter, the loot mark refresh and the console
// words test_action and add_node.

#include "InGameState.h"
#include "PlayLookups.h"

#include "ActionPathTable.h"
#include "KUnit.h"
#include "ListHelpers.h"
#include "PlayServices.h"

#include <algorithm>

namespace {

// Answers questions about the lists held in the play state and keeps the booths ordered by
// distance. The finders scan a list for a key and give back an index, negative when nothing
// matches, or a pointer made from that index. Party checks and booth distances start from stored
// unit ids, which are resolved through the play services at the moment of the call. Booths are
// re-sorted from a countdown driven by TickBoothOrder, while units are sorted around a shared
// reference point that has to be set before the sort.
constexpr float kBoothSortPeriod = 5.0f;

// Left squared because only the order matters, which saves a root: points 3 and 4 apart on two
// axes give 25.
float LookupDistanceSquared(const KVector& a, const KVector& b)
{
    const KVector d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Where a unit is for distances: the mount it rides, else itself.
const KVector& LookupMoverLocation(KUnit& unit)
{
    const KUnit* mover = unit.GetMountOrSelf();
    return mover ? mover->location : unit.location;
}

// The squared distance of the booth's owner from the player; false when
// the owner is not in view.
bool LookupBoothOwnerDistance(const BoothInfo& booth, const KUnit& player, float& distance)
{
    // On false the distance is left untouched, so callers must test the result before using it.
    // The owner is measured from its mount, the player from its own location.
    KUnit* owner = CurrentPlayServices().FindUnit(booth.ownerId);
    if (!owner)
        return false;
    distance = LookupDistanceSquared(LookupMoverLocation(*owner), player.location);
    return true;
}

// Whether a is the player's unit and one of the party's members is b. The
// unit map decides which unit is the player's: a stale pointer never counts.
template <typename Party>
bool LookupPartyHolds(const KUnit* player, const Party* party, const KUnit* a, const KUnit* b)
{
    // Without a party nobody is a member. The test on b also matters below: a member whose unit is
    // not found yields null and would otherwise match a null b.
    if (!party || !player || !a || !b)
        return false;
    const PlayServices& services = CurrentPlayServices();
    if (services.FindUnit(player->unitId) != a)
        return false;
    // Members are held by id, so b counts only while the unit map resolves one of those ids to
    // that same unit.
    for (const auto& member : party->members) {
        if (services.FindUnit(member.unitId) == b)
            return true;
    }
    return false;
}

// Only the lower bound is checked, so the index must come from a search of this same list. The
// pointer refers to the element in place; sorting or removing entries can leave it on another
// record.
template <typename T>
T* LookupRecord(KArray<T>& list, int32_t index)
{
    return index >= 0 ? &list[index] : nullptr;
}

} // namespace

bool InGameState::IsInMyGroup(const KUnit* a, const KUnit* b) const
{
    return LookupPartyHolds(playerUnit, group.get(), a, b);
}

bool InGameState::IsInMyTeam(const KUnit* a, const KUnit* b) const
{
    return LookupPartyHolds(playerUnit, team.get(), a, b);
}

int32_t InGameState::FindSoulState(uint8_t key) const
{
    return findIndex(soulStates, [&](const SoulStateEntry& entry) { return entry.key == key; });
}

int32_t InGameState::FindStallItem(uint8_t boothSlot) const
{
    return findIndex(stallItems, [&](const StallItemInfo& entry) { return entry.boothSlot == boothSlot; });
}

int32_t InGameState::FindStallPet(uint32_t boothSlot) const
{
    // The stored slot is widened rather than the argument narrowed, so 257 does not match slot 1.
    return findIndex(stallPets, [&](const StallPetInfo& entry) { return uint32_t(entry.boothSlot) == boothSlot; });
}

int32_t InGameState::FindBoothItemSlot(uint8_t bagSlot) const
{
    return findIndex(myBoothItems, [&](const BoothSlotEntry& entry) { return entry.slot == bagSlot; });
}

int32_t InGameState::FindBoothPetSlot(uint8_t petSlot) const
{
    return findIndex(myBoothPets, [&](const BoothSlotEntry& entry) { return entry.slot == petSlot; });
}

int32_t InGameState::GetPetSlotId(int32_t index) const
{
    // An index outside the list gives -1 instead of reading past its end.
    return IsValidPetIndex(index) ? pets[index].slotId : -1;
}

bool InGameState::IsValidPetIndex(int32_t index) const
{
    return index >= 0 && index < pets.Count();
}

bool InGameState::HasSummonedPet() const
{
    // A pet counts as summoned when its cState is exactly 1; other values do not.
    return findIndex(pets, [](const PetInfo& pet) { return pet.cState == 1; }) >= 0;
}

bool InGameState::HasPetInSlot(int32_t slotId) const
{
    return findIndex(pets, [&](const PetInfo& pet) { return pet.slotId == slotId; }) >= 0;
}

BoothInfo* InGameState::FindBooth(uint32_t ownerId)
{
    return LookupRecord(booths, findIndex(booths, [&](const BoothInfo& booth) { return booth.ownerId == ownerId; }));
}

UnitVipIconEntry* InGameState::FindUnitEntry(uint32_t unitId)
{
    return LookupRecord(unitVipIcons,
                        findIndex(unitVipIcons, [&](const UnitVipIconEntry& entry) { return entry.unitId == unitId; }));
}

void InGameState::RemoveUnitEntry(uint32_t unitId)
{
    // Drops just the first match; if the unit has a second entry, that one stays and FindUnitEntry
    // returns it next.
    removeFirst(unitVipIcons, [&](const UnitVipIconEntry& entry) { return entry.unitId == unitId; });
}

AchievementInfo* InGameState::FindAchievement(uint16_t id)
{
    return LookupRecord(achievements,
                        findIndex(achievements, [&](const AchievementInfo& entry) { return entry.achievementId == id; }));
}

AchievementInfo* InGameState::FindAchievementCounter(uint16_t id)
{
    return LookupRecord(achievementCounters, findIndex(achievementCounters, [&](const AchievementInfo& entry) {
                            return entry.achievementId == id;
                        }));
}

uint16_t InGameState::GetAchievementId(int32_t index) const
{
    // Returns 0 for an index out of range, so callers can pass one unchecked.
    return index >= 0 && index < achievements.Count() ? achievements[index].achievementId : 0;
}

void InGameState::UpdateUnitLootEffect(uint32_t unitId, const LootEntry* loot)
{
    // A null loot entry sets the effect to 0, and a unit that is not found is passed over.
    if (KUnit* unit = CurrentPlayServices().FindUnit(unitId))
        unit->SetLootEffect(loot ? loot->itemCount : 0);
}

void InGameState::SetTestActionPath(int32_t wayId)
{
    currentActionPath = GetActionPathInfo(wayId);
    actionPathStartPending = 1;
}

void InGameState::SetAddNodeValue(int32_t value)
{
    // Keeps the low eight bits: 300 is stored as 44.
    addNodeValue = uint8_t(value);
}

void InGameState::TickBoothOrder(float dt)
{
    if (booths.IsEmpty())
        return;
    // The countdown runs only while there are booths, and the sort waits until it drops below
    // zero; exactly zero waits one more tick.
    boothSortTimer -= dt;
    if (boothSortTimer >= 0)
        return;
    // Restarted before the player check, so a tick without a player still uses up the whole
    // period.
    boothSortTimer = kBoothSortPeriod;
    if (!playerUnit)
        return;
    // The same order as CompareUnitsByPlayerDistance, made strict so that
    // equal distances and owners out of view cannot upset the sort.
    const KUnit& player = *playerUnit;
    std::sort(booths.begin(), booths.end(), [&](const BoothInfo& a, const BoothInfo& b) {
        float distanceA = 0, distanceB = 0;
        const bool seenA = LookupBoothOwnerDistance(a, player, distanceA);
        const bool seenB = LookupBoothOwnerDistance(b, player, distanceB);
        // Booths whose owner is in view come first, then the nearer one. With squared distances 25
        // for A, 9 for B and C out of view, the order is B, A, C.
        if (seenA != seenB)
            return seenA;
        // Two owners out of view compare as equal, since neither goes before the other.
        return seenA && distanceA < distanceB;
    });
}

KVector& UnitSortReferencePoint()
{
    // One point shared by all callers; it starts at zero and keeps its last value between sorts.
    static KVector point {};
    return point;
}

int32_t CompareUnitsByPointDistance(const KUnit* a, const KUnit* b)
{
    const KVector& point = UnitSortReferencePoint();
    // 1 means a is strictly nearer; a tie gives -1 both ways round.
    return LookupDistanceSquared(a->location, point) < LookupDistanceSquared(b->location, point) ? 1 : -1;
}

void SortUnitsByDistance(KArray<KUnit*>& units)
{
    // Testing for above 0 turns a tie into false in both directions, as std::sort requires.
    // Nearest units come first, and the pointers must not be null.
    std::sort(units.begin(), units.end(),
              [](const KUnit* a, const KUnit* b) { return CompareUnitsByPointDistance(a, b) > 0; });
}

// Here 1 puts a after b, the reverse of CompareUnitsByPointDistance: squared distances 25 and 9
// give 1. Outside the game or without a player it returns 1 before measuring anything.
int32_t CompareUnitsByPlayerDistance(const BoothInfo& a, const BoothInfo& b)
{
    if (!IsClientState(CS_InGame))
        return 1;
    KUnit* player = GetInGameState().playerUnit;
    if (!player)
        return 1;
    float distanceA = 0, distanceB = 0;
    if (!LookupBoothOwnerDistance(a, *player, distanceA))
        return 1;
    if (!LookupBoothOwnerDistance(b, *player, distanceB))
        return -1;
    return distanceB <= distanceA ? 1 : -1;
}

bool TargetPickFilter::Skip(KActor* actor)
{
    const KUnit* unit = CastToUnit(actor);
    // True rejects the actor: one that is not a unit, the excluded unit, or a unit with id 0.
    return !unit || unit == m_excluded || unit->unitId == 0;
}
