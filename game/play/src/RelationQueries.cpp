// Small questions about the player's relations that requests, handlers and
// scripts ask of the play state, the hiding of the players around, and the
// money (501) and GAF flag (877) messages.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KClient.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KUnit.h"
#include "ListHelpers.h"
#include "UnitNames.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The server integer setting of the indulge (play time) limit.
constexpr int32_t kIndulgeFlagSetting = 165;
// INPCFlags1 bit of NPCs hidden with the players.
constexpr int32_t kHiddenWithPlayers = 0x40000;
// An NPC's functions fill three integer fields in a row from INPCFlags0 on, 32 to a field, so the
// function bits run from 0 to 95.
constexpr int32_t kNpcFunctionWords = 3;
constexpr int32_t kGafBitCount = kGafWords * 32;
// The automatic search's centre on every axis while it is the player's.
constexpr float kUnsetSearchCentre = -10000.0f;

// Index of the first member whose name matches byte for byte, letter case included; a negative
// result means there is none. The name is handed to strcmp, so it must not be null.
template <typename Members>
int32_t FindMemberNamed(const Members& members, const char* name)
{
    return findIndex(members, [&](const auto& member) { return std::strcmp(member.name.Text(), name) == 0; });
}

bool ListHoldsName(const KArray<KString>& names, const char* name)
{
    return findIndex(names, [&](const KString& entry) { return std::strcmp(entry.Text(), name) == 0; }) >= 0;
}

// UpdateNearbyPlayers applies its hide setting to a unit with entry 0 or a pet owner; any other
// keeps its flag unless group or team membership shows it.
bool HidesWithPlayers(const KUnit& unit)
{
    return unit.GetInt(IEntry) == 0 || unit.GetInt(ICurPetOwnerGUID) != 0;
}

// The tools in the unit's hands and its mount hide as it does.
void HideBelongings(KUnit& unit)
{
    for (KActor* tool : { unit.rightTool, unit.leftTool }) {
        if (tool)
            tool->_isHide = unit._isHide;
    }
    if (unit.riding && unit.mount)
        unit.mount->_isHide = unit._isHide;
}

/// \name 501 and 877
struct MoneyUpdate {
    uint64_t money { 0 };
    static constexpr auto kWire = wire::fields(&MoneyUpdate::money);
};

void ApplyMoneyUpdate(InGameState& play, const MoneyUpdate& message)
{
    // A value of 2^63 or more turns negative here, so the range check drops it along with amounts
    // above kMaxMoney. A dropped message leaves the old money and raises no event.
    const int64_t money = int64_t(message.money);
    if (money < 0 || money > kMaxMoney)
        return;
    play.money = money;
    Raise(CLGE_PlayerMoneyUpdate);
}

struct GafUpdate {
    uint32_t words[kGafWords] {};
    static constexpr auto kWire = wire::fields(&GafUpdate::words);
};

// The message replaces the whole set of flags, including bits that RequestSetGaf set locally
// before, and raises no event.
void ApplyGafUpdate(InGameState& play, const GafUpdate& message)
{
    std::memcpy(play.gafBits, message.words, sizeof play.gafBits);
}

} // namespace

std::span<const MessageBinding> RelationBindings()
{
    static const MessageBinding bindings[] = {
        Bind<ApplyMoneyUpdate>(501),
        Bind<ApplyGafUpdate>(877),
    };
    return bindings;
}

int32_t GroupInfo::FindMemberByName(const char* name) const
{
    return FindMemberNamed(members, name);
}

int32_t TeamInfo::FindMemberByName(const char* name) const
{
    return FindMemberNamed(members, name);
}

bool InGameState::IsBlocked(const char* name) const
{
    return ListHoldsName(blockList, name);
}

bool InGameState::HasImChat(KString name) const
{
    return ListHoldsName(imChatPartners, name.Text());
}

KUnit* InGameState::GetServiceNpc(int32_t functionBit) const
{
    if (functionBit < 0 || functionBit >= kNpcFunctionWords * 32)
        return nullptr;
    KUnit* npc = dialogNpcId ? CurrentPlayServices().FindUnit(dialogNpcId) : nullptr;
    if (!npc)
        return nullptr;
    // Function bit 37, for example, is bit 5 of the second word: 37 / 32 is 1 and 37 % 32 is 5.
    const uint32_t word = uint32_t(npc->GetInt(INPCFlags0 + functionBit / 32));
    return (word >> (functionBit % 32)) & 1u ? npc : nullptr;
}

// A call that returns true starts a new interval, so ask once for each message about to be sent. A
// refused call leaves lastChatTime alone, so repeated tries do not lengthen the wait.
bool InGameState::CanSendChat()
{
    const PlayServices& services = CurrentPlayServices();
    const float now = services.RunningTime();
    if (now - lastChatTime > services.ChatInterval()) {
        lastChatTime = now;
        return true;
    }
    Raise(CLGE_ChatTooFast);
    return false;
}

// Money outside 0..kMaxMoney reads as 0, which makes HasMoneyFor refuse any positive fee.
int64_t InGameState::GetMoney() const
{
    return money >= 0 && money <= kMaxMoney ? money : 0;
}

bool InGameState::GetGafBit(int32_t bit) const
{
    if (bit < 0 || bit >= kGafBitCount)
        return false;
    return (gafBits[bit / 32] >> (bit % 32)) & 1u;
}

int32_t InGameState::GetGuildTechnicLevel(int32_t technic) const
{
    if (technic < 0 || technic >= kGuildTechnicCount)
        return 0;
    return myGuild.technicLevels[technic];
}

bool IsIndulgeModeOn()
{
    return CurrentPlayServices().ServerInt(kIndulgeFlagSetting) == 1;
}

void InGameState::AutoSelectUnit()
{
    autoSelectUnits.Empty();
    if (!playerUnit)
        return;
    const KVector here = playerUnit->location;
    float* info = autoSelectInfo;
    // Only when all three axes hold the marker is the player's position used; a centre with a
    // single axis at -10000 is taken as given.
    if (info[0] == kUnsetSearchCentre && info[1] == kUnsetSearchCentre && info[2] == kUnsetSearchCentre) {
        info[0] = here.x;
        info[1] = here.y;
        info[2] = here.z;
    }
    KLevel* level = playerUnit->level;
    if (!level)
        return;
    KArray<KActor*> actors;
    level->GetActorsInSphere({ info[0], info[1], info[2] }, info[3], playerUnit, nullptr, &actors);
    std::vector<std::pair<float, KUnit*>> near;
    for (KActor* actor : actors)
        if (KUnit* unit = Cast<KUnit>(actor)) {
            const float dx = unit->location.x - here.x;
            const float dy = unit->location.y - here.y;
            const float dz = unit->location.z - here.z;
            near.emplace_back(dx * dx + dy * dy + dz * dz, unit);
        }
    // Squared distances order the units just as real ones would. They are measured from the
    // player, even when the search sphere has its centre elsewhere, and ties keep the order in
    // which the search found them.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    PlayServices& services = CurrentPlayServices();
    for (const auto& [distance, unit] : near)
        if (unit->GetFloat(FHP) > 0 && services.MayAttack(playerUnit, unit))
            autoSelectUnits.Push(unit->unitId);
}

void InGameState::UpdateNearbyPlayers()
{
    // Without an engine or client nothing is hidden, and the passes below then show units an
    // earlier call hid.
    const bool hide = TheEngine && TheEngine->client && TheEngine->client->hidePlayers;
    PlayServices& services = CurrentPlayServices();
    for (uint32_t unitId : nearbyPlayers) {
        KUnit* unit = services.FindUnit(unitId);
        if (!unit)
            continue;
        const KString& name = GetUnitDisplayName({ unitId, unit->GetInt(IEntry), unit->GetInt(INPCFlags1) });
        const bool member = (group && group->FindMemberByName(name.Text()) >= 0)
                            || (team && team->FindMemberByName(name.Text()) >= 0);
        // Group and team members, matched by display name, stay visible while the setting hides
        // others.
        if (member)
            unit->_isHide = false;
        else if (HidesWithPlayers(*unit))
            unit->_isHide = hide;
        // Runs last, since tools and mount copy the flag just settled for the unit.
        HideBelongings(*unit);
    }
    for (uint32_t unitId : nearbyNpcs) {
        KUnit* unit = services.FindUnit(unitId);
        if (unit && (unit->GetInt(INPCFlags1) & kHiddenWithPlayers))
            unit->_isHide = hide;
    }
    for (uint32_t unitId : nearbyPets) {
        KUnit* unit = services.FindUnit(unitId);
        if (!unit)
            continue;
        if (HidesWithPlayers(*unit))
            unit->_isHide = hide;
        HideBelongings(*unit);
    }
}
