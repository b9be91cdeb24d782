// Unit and Arena.isDarkDragonArena: the units the client holds, looked up
// by unit id through the game engine's unit map; their properties, flags,
// positions and display; the player's own identity, target and pet; and the
// unit-related requests (selection, towing, face and hair, renaming,
// property points, rewards).
#include "UnitGuideScriptApi.h"

#include "ChatLog.h"
#include "ClientGameEvents.h"
#include "EntryTable.h"
#include "EnumNameTable.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "KClient.h"
#include "KEngine.h"
#include "KTexture.h"
#include "KUnit.h"
#include "MountTable.h"
#include "FaceAndGrowthTables.h"
#include "PerLevelTables.h"
#include "PlayServices.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"
#include "ServerFeatureScriptApi.h"
#include "SystemScriptApi.h"
#include "UnitDispTable.h"
#include "UnitNames.h"
#include "UnitPropertyDescs.h"
#include "UnitSideTables.h"

#include <cmath>

// Height is left out, so a unit straight above another is at distance 0. Offsets of 3 and 4 give
// 5, and offsets of 1 and 1 give 1, as the fraction is dropped.
int32_t HorizontalDistance(const KVector& a, const KVector& b)
{
    const long double dx = (long double)a.x - b.x;
    const long double dy = (long double)a.y - b.y;
    return TruncI32(double(std::sqrt(dx * dx + dy * dy)));
}

int32_t SpatialDistance(const KVector& a, const KVector& b)
{
    const long double dx = (long double)a.x - b.x;
    const long double dy = (long double)a.y - b.y;
    const long double dz = (long double)a.z - b.z;
    return TruncI32(double(std::sqrt(dx * dx + dy * dy + dz * dz)));
}

// Rounds towards the larger number: 2.1 gives 3 and -2.5 gives -2.
int32_t RoundUpToInt(float value)
{
    return TruncI32(std::ceil(double(value)));
}

namespace unit_info_rows {

// INPCFlags0 to INPCFlags2.
constexpr int32_t kNpcFlagWords = 3;

using namespace script_rows;

InGameState& Play()
{
    return GetInGameState();
}

// Null for an id the client does not hold, which is an ordinary case as scripts can keep ids of
// units that are gone. The callers test the result and mostly answer nothing then.
KUnit* UnitOf(int32_t id)
{
    return CurrentPlayServices().FindUnit(uint32_t(id));
}

// A property a unit has a slot for; any other reads 0.
int32_t IntProperty(const KUnit& unit, int32_t property)
{
    return property >= 0 && property < kUnitPropertyDescCount - 1 ? unit.GetInt(property) : 0;
}

float FloatProperty(const KUnit& unit, int32_t property)
{
    return property >= 0 && property < kUnitPropertyDescCount - 1 ? unit.GetFloat(property) : 0.0f;
}

// A bit outside 0 to 31 reads as false, which also keeps the shift defined. The property is not
// checked here, unlike in IntProperty, so callers must pass one that has a slot.
bool FlagBit(const KUnit& unit, int32_t property, int32_t bit)
{
    return bit >= 0 && bit < 32 && (uint32_t(unit.GetInt(property)) >> bit & 1u) != 0;
}

/// \name Identity, names and selection
int Find(ScriptCall& c)
{
    // Answers true or false for any id and needs no guard, so scripts can use it as the test
    // before the other functions, which answer nothing for an unknown unit.
    return c.ret(UnitOf(c.i(1)) != nullptr);
}

int MyId(ScriptCall& c)
{
    const KUnit* player = c.need(Need::Guard) ? Play().playerUnit : nullptr;
    return player ? c.ret(int32_t(player->unitId)) : 0;
}

int MyPetId(ScriptCall& c)
{
    // -1 in the play state stands for no pet. The script then gets no value, so it never sees the
    // -1.
    if (!c.need(Need::Guard) || Play().myPetUnitId == -1)
        return 0;
    return c.ret(Play().myPetUnitId);
}

int MyName(ScriptCall& c)
{
    return c.ret(CurrentScriptServices().MyUnitName());
}

int UnitName(ScriptCall& c)
{
    const KUnit* unit = c.need(Need::Guard) ? UnitOf(c.i(1)) : nullptr;
    if (!unit)
        return 0;
    if (unit->HasPStateFlag(UPSF_Anonymity))
        return c.ret("???");
    return c.ret(GetUnitDisplayName({ unit->unitId, unit->GetInt(IEntry), unit->GetInt(INPCFlags1) }));
}

int NpcName(ScriptCall& c)
{
    return c.ret(GetNpcName(c.i(1)));
}

int IconName(ScriptCall& c)
{
    const KUnit* unit = c.need(Need::Guard) ? UnitOf(c.i(1)) : nullptr;
    if (!unit)
        return 0;
    // A known unit whose class has no icon answers an empty string, while an unknown unit answers
    // nothing, so a script can tell the two apart.
    const UnitClassInfo* info = FindUnitClassIcon(unit->GetInt(IClass));
    return c.ret(info && info->icon ? info->icon->GetLocalName() : "");
}

int CharacterCount(ScriptCall& c)
{
    return c.ret(CurrentSystemScriptServices().CharacterCount());
}

int SelectedUnit(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // No target answers 0. No value at all means that the guard failed.
    const KUnit* target = Play().targetUnit;
    return c.ret(int32_t(target ? target->unitId : 0));
}

int TargetOf(ScriptCall& c)
{
    const KUnit* unit = UnitOf(c.i(1));
    // Read from the unit's own property, so it gives what that unit has selected, not what the
    // player has.
    return unit ? c.ret(unit->GetInt(ICurSel)) : 0;
}

// Answers the id of the boss unit, or 0 if there is none; it takes no unit to test, whatever its
// script name suggests.
int BossUnit(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* boss = Play().bossUnit;
    return c.ret(int32_t(boss ? boss->unitId : 0));
}

int IsPet(ScriptCall& c)
{
    const KUnit* unit = UnitOf(c.i(1));
    // A unit counts as a pet when its property for the owner's id is not 0.
    return unit ? c.ret(unit->GetInt(ICurPetOwnerGUID) != 0) : 0;
}

int Select(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    InGameState& play = Play();
    // An id the client does not hold clears the selection, which is how a script deselects.
    // Clearing is skipped while there is no player unit.
    if (KUnit* unit = UnitOf(c.i(1)))
        play.SelectTarget(unit, 0);
    else if (play.playerUnit)
        play.SelectTarget(nullptr, 0);
    return 0;
}

int AutoSelect(ScriptCall& c)
{
    if (c.need(Need::Budget, Need::Guard))
        Play().AutoSelectTarget();
    return 0;
}

int RoundCount(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Play().nearbyPlayers.Count()) : 0;
}

int RoundUnit(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Indexes start at 0. The check is repeated on each call because the list belongs to the play
    // state and may have changed since the script asked for its count.
    const KArray<uint32_t>& list = Play().nearbyPlayers;
    const int32_t index = c.i(1);
    return index >= 0 && index < list.Count() ? c.ret(int32_t(list[index])) : 0;
}

/// \name Properties and flags
int PropertyInt(ScriptCall& c)
{
    const KUnit* unit = c.need(Need::Guard) ? UnitOf(c.i(1)) : nullptr;
    return unit ? c.ret(IntProperty(*unit, c.i(2))) : 0;
}

int PropertyFloat(ScriptCall& c)
{
    const KUnit* unit = c.need(Need::Guard) ? UnitOf(c.i(1)) : nullptr;
    return unit ? c.ret(FloatProperty(*unit, c.i(2))) : 0;
}

// Together with PropertyHigh this unpacks a property that holds two 16-bit numbers: 196613 is 3 *
// 65536 + 5, so the low half is 5 and the high half 3. Neither function asks for the guard.
int PropertyLow(ScriptCall& c)
{
    const KUnit* unit = UnitOf(c.i(1));
    return unit ? c.ret(int32_t(Low16(IntProperty(*unit, c.i(2))))) : 0;
}

// Shifted with its sign: -65536 gives -1.
int PropertyHigh(ScriptCall& c)
{
    const KUnit* unit = UnitOf(c.i(1));
    return unit ? c.ret(IntProperty(*unit, c.i(2)) >> 16) : 0;
}

// The last property (804) has no slot and no descriptor to show.
int PropertyInfo(ScriptCall& c)
{
    const int32_t property = c.i(1);
    if (property < 0 || property >= kUnitPropertyDescCount - 1)
        return 0;
    const UnitPropertyDesc& d = UnitPropertyDescs()[size_t(property)];
    // Scripts take these eight values by position, so a new one belongs at the end and the order
    // must stay.
    return c.ret(d.cl_name, d.kind, d.per, d.positive, d.is_int, d.min, d.max, d.desc);
}

// The row table fixes which flag word is read, and the script picks the bit with its second
// argument. A bit outside 0 to 31 answers false.
template <int32_t Property>
int CheckFlag(ScriptCall& c)
{
    const KUnit* unit = c.need(Need::Guard) ? UnitOf(c.i(1)) : nullptr;
    return unit ? c.ret(FlagBit(*unit, Property, c.i(2))) : 0;
}

// Unguarded tests of one bit of a unit's flags.
template <int32_t Property, int32_t Bit>
int HasFlag(ScriptCall& c)
{
    const KUnit* unit = UnitOf(c.i(1));
    return unit ? c.ret(FlagBit(*unit, Property, Bit)) : 0;
}

int CatapultTarget(ScriptCall& c)
{
    const KUnit* unit = c.need(Need::Guard) ? UnitOf(c.i(1)) : nullptr;
    return unit ? c.ret(unit->HasPStateFlag(UPSF_Catapult)) : 0;
}

// A flag of the player's own unit; false without one.
template <int32_t Bit>
int PlayerHasFlag(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* player = Play().playerUnit;
    return c.ret(player && player->HasPStateFlag(Bit));
}

int CatapultType(ScriptCall& c)
{
    const int32_t id = c.i(1);
    const KUnit* unit = c.need(Need::Guard) ? UnitOf(id) : nullptr;
    // The property is a float but scripts compare whole types, so it is rounded up: 1.2 answers 2.
    return unit ? c.ret(RoundUpToInt(unit->GetFloat(FCatapultType_C))) : 0;
}

int IsVip(ScriptCall& c)
{
    const KUnit* unit = UnitOf(c.i(1));
    return unit ? c.ret(unit->GetInt(IVIPLvl) > 0) : 0;
}

// Functions beyond the three flag words are offered by no NPC.
int NpcOffers(ScriptCall& c)
{
    const KUnit* unit = UnitOf(c.i(1));
    if (!unit)
        return 0;
    const int32_t function = c.i(2);
    if (function < 0 || function >= kNpcFlagWords * 32)
        return c.ret(false);
    // The flag words are read as consecutive properties. Function 37 is bit 5 of the second word,
    // and 95 is the last one that fits.
    return c.ret(FlagBit(*unit, INPCFlags0 + function / 32, function % 32));
}

int OffersAll(ScriptCall& c)
{
    const KUnit* unit = UnitOf(c.i(1));
    if (!unit)
        return 0;
    bool all = true;
    // -1 is a word with all 32 bits set, so the answer is true only if all three words are full.
    // One missing function makes it false.
    for (int32_t word = 0; word < kNpcFlagWords; ++word)
        all = all && unit->GetInt(INPCFlags0 + word) == -1;
    return c.ret(all);
}

int PreparedSkill(ScriptCall& c)
{
    const KUnit* unit = c.need(Need::Guard) ? UnitOf(c.i(1)) : nullptr;
    return unit ? c.ret(int32_t(unit->prepSkillId)) : 0;
}

int PrepareStart(ScriptCall& c)
{
    const KUnit* unit = c.need(Need::Guard) ? UnitOf(c.i(1)) : nullptr;
    return unit ? c.ret(unit->prepStartTime) : 0;
}

int PrepareTime(ScriptCall& c)
{
    const KUnit* unit = c.need(Need::Guard) ? UnitOf(c.i(1)) : nullptr;
    return unit ? c.ret(unit->prepTime) : 0;
}

/// \name Position, distance and relation
int Location(ScriptCall& c)
{
    const KUnit* unit = UnitOf(c.i(1));
    if (!unit)
        return 0;
    // Each coordinate loses its fraction separately, so the answer can lie up to almost one unit
    // away from the real place on each axis.
    const KVector& at = unit->location;
    return c.ret(TruncI32(at.x), TruncI32(at.y), TruncI32(at.z));
}

int LocationAndRotation(ScriptCall& c)
{
    const KUnit* unit = UnitOf(c.i(1));
    if (!unit)
        return 0;
    const KVector& at = unit->location;
    const KRotator& turn = unit->rotation;
    // The rotation is answered as roll, pitch, yaw. Scripts rely on the position of each value, so
    // the order must stay.
    return c.ret(TruncI32(at.x), TruncI32(at.y), TruncI32(at.z), turn.roll, turn.pitch, turn.yaw);
}

int NameLocation(ScriptCall& c)
{
    const KUnit* unit = c.need(Need::Guard) ? UnitOf(c.i(1)) : nullptr;
    // The lookups are chained so that a missing unit skips the display search. Without a unit, a
    // display entry or a client the script gets nothing, and should then draw no name.
    const UnitDispInfo* display = unit ? FindUnitDispInfo(unit->GetInt(IDisplayID)) : nullptr;
    const KClient* client = TheEngine ? TheEngine->client : nullptr;
    if (!display || !client)
        return 0;
    // A copy, so that raising the point does not move the unit itself.
    KVector head = unit->location;
    // The display height grows with the unit's scale: a height of 80 at scale 1.5 lifts the point
    // by 120 before it is projected to the screen.
    head.z += unit->GetDeltaScale() * display->height;
    const KVector screen = client->WorldToScreen(head);
    return c.ret(screen.x, screen.y, screen.z);
}

int Distance(ScriptCall& c)
{
    const KUnit* a = UnitOf(c.i(1));
    const KUnit* b = UnitOf(c.i(2));
    // -1 cannot be a real distance, so scripts can recognise a unit that is not there.
    if (!a || !b)
        return c.ret(-1);
    return c.ret(HorizontalDistance(a->location, b->location));
}

int Distance3D(ScriptCall& c)
{
    const KUnit* a = UnitOf(c.i(1));
    const KUnit* b = UnitOf(c.i(2));
    // A missing unit answers 0 here and not -1 as in Distance, which looks the same as two units
    // on one spot. Scripts that must tell these apart can ask Unit.find first.
    if (!a || !b)
        return c.ret(0);
    // Only the second unit's flying mount counts, so swapping the two ids can change the answer.
    // With offsets of 3, 4 and 12 the result is 13 if that unit flies and 5 if it does not.
    if (b->HasPStateFlag(UPSF_FlyMount))
        return c.ret(SpatialDistance(a->location, b->location));
    return c.ret(HorizontalDistance(a->location, b->location));
}

// 16 stands for "no rule" before the player's unit is there.
int PlayerRule(ScriptCall& c)
{
    const KVector at { c.f(1), c.f(2), c.f(3) };
    if (!c.need(Need::Guard))
        return 0;
    InGameState& play = Play();
    return c.ret(play.playerUnit ? play.regionMap.PlayerRuleAt(at) : 16);
}

// The relation policy of the unit's region decides; a region whose rule
// has no policy lets nobody attack.
int MayAttack(ScriptCall& c)
{
    const KUnit* player = c.need(Need::Guard) ? Play().playerUnit : nullptr;
    // Looked up only when there is a player, since the relation needs both sides; the script gets
    // no value if either is missing.
    const KUnit* unit = player ? UnitOf(c.i(1)) : nullptr;
    if (!unit)
        return 0;
    return c.ret(CurrentPlayServices().MayAttack(player, unit));
}

/// \name Mounts, appearance and renaming
int MountDisplay(ScriptCall& c)
{
    return c.ret(GetMountDisplayId(c.i(1)));
}

int IsFlyMount(ScriptCall& c)
{
    MountInfo info;
    CopyMountInfo(info, c.i(1));
    return c.ret(info.flymount);
}

int TowOn(ScriptCall& c)
{
    const int32_t id = c.i(1);
    const KUnit* mount = c.need(Need::Guard) ? UnitOf(id) : nullptr;
    if (!mount)
        return 0;
    // Picks the first free seat of the mount: 1 if IMount1 is 0, otherwise 2 if IMount2 is 0. With
    // both taken the seat stays 0 and no request is sent.
    const int32_t seat = mount->GetInt(IMount1) == 0 ? 1 : mount->GetInt(IMount2) == 0 ? 2 : 0;
    if (seat != 0)
        Request(797).u32(mount->unitId).u8(seat).send();
    return 0;
}

int TowKick(ScriptCall& c)
{
    // Reduced to a byte before the test, so 256 counts as 0 and is turned away just as 0 is.
    // Testing the full number would let it through and send seat 0.
    const uint8_t seat = Low8(c.i(1));
    if (seat == 0 || !c.need(Need::Guard))
        return 0;
    Request(699).u8(seat).send();
    return 0;
}

int TalismanEffect(ScriptCall& c)
{
    // Changes the unit held by the client and sends no request. An unknown unit is ignored.
    if (KUnit* unit = UnitOf(c.i(1)))
        unit->SetTalismanEffect(c.i(2), c.i(3));
    return 0;
}

int SwitchFashion(ScriptCall& c)
{
    if (c.need(Need::Guard))
        Play().RequestSwitchFashionShow();
    return 0;
}

int FlashRate(ScriptCall& c)
{
    const int32_t rate = c.i(1);
    if (c.need(Need::Guard))
        Play().flashRate = rate;
    return 0;
}

int RandomFace(ScriptCall& c)
{
    // ServingNpcId gives 0 when no NPC serves this function, and the call then ends without an
    // event. The id is sent along in the request.
    const uint32_t npc = c.need(Need::Guard) ? ServingNpcId("NPCHairFace") : 0;
    if (npc == 0)
        return 0;
    // The price comes from the server's integer table. A player with less money gets the event and
    // no request; exactly the price is enough.
    if (Play().GetMoney() < CurrentPlayServices().ServerInt(FindEnumValue("GSI_ChangeHairFaceMoney")))
        return c.refuse(CLGE_MoneyNotEnough);
    Request(974).u32(npc).send();
    return 0;
}

// Face and hair by credit: the player's remaining credit pays.
template <uint16_t Id, int32_t (*Credit)(int32_t)>
int ChooseLook(ScriptCall& c)
{
    const int32_t look = c.i(1);
    const uint32_t npc = c.need(Need::Guard) ? ServingNpcId("NPCHairFace") : 0;
    const KUnit* player = Play().playerUnit;
    if (npc == 0 || !player)
        return 0;
    // The price is looked up by the low 16 bits because the request carries the look in a 16-bit
    // field. Both then speak of the same look: 65537 is priced as look 1.
    if (player->GetInt(IRemainCredit) < Credit(Low16(look)))
        return c.refuse(CLGE_CreditNotEnough);
    Request(Id).u32(npc).u16(look).send();
    return 0;
}

int RandomHair(ScriptCall& c)
{
    const uint32_t npc = c.need(Need::Guard) ? ServingNpcId("NPCHairFace") : 0;
    // Unlike RandomFace, this sends the request without comparing the player's money with a price
    // first.
    if (npc != 0)
        Request(991).u32(npc).send();
    return 0;
}

int Rename(ScriptCall& c)
{
    // InTianGong blocks renaming altogether, even with a valid name and target.
    if (!c.need(Need::Guard) || InTianGong)
        return 0;
    const KString name = c.s(1);
    // The new name is meant for the selected unit, not for one passed by the script, so the
    // selection at the moment of the call decides. Without a target, or with an empty name,
    // nothing is sent.
    const KUnit* target = Play().targetUnit;
    if (name.Length() == 0 || !target)
        return 0;
    Request(707).u32(target->unitId).str(name).send();
    return 0;
}

/// \name Online time, rewards and other requests
int ChatTime(ScriptCall& c)
{
    return c.ret(CurrentSystemScriptServices().ChatLife());
}

int LunarTime(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const uint8_t* time = Play().lunarTime;
    // The bytes are read as signed before widening, so a stored 255 reaches the script as -1.
    return c.ret(int32_t(int8_t(time[0])), int32_t(int8_t(time[1])));
}

int OnlineStart(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(Play().onlineStartTime, Play().onlineStartExp);
}

int OnlineCounts(ScriptCall& c)
{
    const OnlineInfo* info = GetOnlineInfo(c.i(1));
    // Answers how many entries each of the two lists has; these are the limits for the index given
    // to getOnlineRegion and getOnlineGameInst.
    return info ? c.ret(info->region.Count(), info->gameInst.Count()) : 0;
}

// One body reads either list of the entry; the row table picks the list through the member
// pointer. An unknown entry or an index outside the list answers nothing.
template <KArray<KString> OnlineInfo::*List>
int OnlineEntry(ScriptCall& c)
{
    const OnlineInfo* info = GetOnlineInfo(c.i(1));
    if (!info)
        return 0;
    const KArray<KString>& list = info->*List;
    const int32_t index = c.i(2);
    return index >= 0 && index < list.Count() ? c.ret(list[index]) : 0;
}

int PlayerMoney(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Play().GetMoney()) : 0;
}

int IsTianGong(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(InTianGong) : 0;
}

int IsMyLoot(ScriptCall& c)
{
    const KUnit* unit = c.need(Need::Guard) ? UnitOf(c.i(1)) : nullptr;
    if (!unit)
        return 0;
    // A unit without an entry and one whose mark is 0 both answer false, so scripts need not tell
    // them apart.
    const uint8_t* mark = Play().npcLootB.Find(unit->unitId);
    return c.ret(mark && *mark != 0);
}

int Relation(ScriptCall& c)
{
    if (c.need(Need::Guard))
        (void)c.s(1);
    return 0;
}

int SetAmmo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t item = c.i(1);
    const ItemInfo* info = GetItemInfo(item);
    const KUnit* player = Play().playerUnit;
    // An unknown item or a missing player ends the call silently, without the event that a level
    // too low raises.
    if (!info || !player)
        return 0;
    // A player at exactly the item's level may use it. The check comes before the request, so a
    // refused item causes no traffic.
    if (player->GetInt(ILevel) < info->level)
        return c.refuse(CLGE_SetAmmoFailed);
    Request(793).u16(item).send();
    return 0;
}

int DeclineReward(ScriptCall& c)
{
    // Sent whether or not the guard holds; only the reward id kept in the play state needs it. The
    // order lets the refusal reach the server even when there is no local id to clear.
    Request(1149).u32(c.i(1)).send();
    if (c.need(Need::Guard))
        Play().onlineRewardId = 0;
    return 0;
}

int DarkDragonArena(ScriptCall& c)
{
    // Sends request 1323 to the NPC that serves the arena and gives the script no value, though
    // the script name reads like a yes or no question.
    const uint32_t npc = c.need(Need::Guard) ? ServingNpcId("NPCDarkDragonArena") : 0;
    if (npc != 0)
        Request(1323).u32(npc).send();
    return 0;
}

} // namespace unit_info_rows

// Binds the Unit names and one Arena name to the functions above; find and isValid are the same
// test. The Send rows marked NoSteps go out without a guard or budget check, so for these the
// script decides when to call. Their arguments are packed in the order listed, which has to match
// the layout of the request.
ScriptModule UnitInfoScriptRows()
{
    using namespace unit_info_rows;
    static const ScriptRow rows[] = {
        { "Unit.find", Body<Find> },
        { "Unit.isValid", Body<Find> },
        { "Unit.getMyID", Body<MyId> },
        { "Unit.getMyPetID", Body<MyPetId> },
        { "Unit.getMyName", Body<MyName> },
        { "Unit.getUnitName", Body<UnitName> },
        { "Unit.getNPCName", Body<NpcName> },
        { "Unit.getIconName", Body<IconName> },
        { "Unit.getUnitCharNum", Body<CharacterCount> },
        { "Unit.getSelUnit", Body<SelectedUnit> },
        { "Unit.getTarget", Body<TargetOf> },
        { "Unit.IsBossUnit", Body<BossUnit> },
        { "Unit.isPet", Body<IsPet> },
        { "Unit.sel", Body<Select> },
        { "Unit.autoSel", Body<AutoSelect> },
        { "Unit.getRoundNum", Body<RoundCount> },
        { "Unit.getRoundGuid", Body<RoundUnit> },

        { "Unit.getPI", Body<PropertyInt> },
        { "Unit.getPF", Body<PropertyFloat> },
        { "Unit.getPIL", Body<PropertyLow> },
        { "Unit.getPIH", Body<PropertyHigh> },
        { "Unit.getPropInfo", Body<PropertyInfo> },
        { "Unit.CheckState", Body<CheckFlag<IStateFlags>> },
        { "Unit.CheckPState", Body<CheckFlag<IPStateFlags>> },
        { "Unit.isSitting", Body<HasFlag<IStateFlags, USF_Sitting>> },
        { "Unit.isAttacking", Body<HasFlag<IStateFlags, USF_Attacking>> },
        { "Unit.isLoot", Body<HasFlag<IStateFlags, USF_LootAssigned>> },
        { "Unit.isShowFashion", Body<HasFlag<IStateFlags, USF_Fashion>> },
        { "Unit.isAnonym", Body<HasFlag<IPStateFlags, UPSF_Anonymity>> },
        { "Unit.IsCatapultTarget", Body<CatapultTarget> },
        { "Unit.IsTrust", Body<PlayerHasFlag<UPSF_Trusteeship>> },
        { "Unit.IsEvil", Body<PlayerHasFlag<UPSF_Evil>> },
        { "Unit.IsCatapult", Body<PlayerHasFlag<UPSF_Catapult>> },
        { "Unit.catapultType", Body<CatapultType> },
        { "Unit.IsVIPVIP", Body<IsVip> },
        { "Unit.checkFlag", Body<NpcOffers> },
        { "Unit.isDlgAll", Body<OffersAll> },
        { "Unit.getPreSkillGuid", Body<PreparedSkill> },
        { "Unit.getPreStarTime", Body<PrepareStart> },
        { "Unit.getPreTime", Body<PrepareTime> },

        { "Unit.getLoc", Body<Location> },
        { "Unit.getLocRot", Body<LocationAndRotation> },
        { "Unit.getNameLoc", Body<NameLocation> },
        { "Unit.distance", Body<Distance> },
        { "Unit.distance3D", Body<Distance3D> },
        { "Unit.getPlayerRule", Body<PlayerRule> },
        { "Unit.isAttack", Body<MayAttack> },

        { "Unit.getMountID", Body<MountDisplay> },
        { "Unit.isFlyMount", Body<IsFlyMount> },
        { "Unit.TowMountOn", Body<TowOn> },
        { "Unit.TowMountOff", Send<Guarded, 488> },
        { "Unit.TowMountKick", Body<TowKick> },
        { "Unit.setTalismanEff", Body<TalismanEffect> },
        { "Unit.switchFashionShow", Body<SwitchFashion> },
        { "Unit.setFlashRate", Body<FlashRate> },
        { "Unit.setRandFace", Body<RandomFace> },
        { "Unit.setFace", Body<ChooseLook<1, GetFaceCredit>> },
        { "Unit.setRandHair", Body<RandomHair> },
        { "Unit.setHair", Body<ChooseLook<1104, GetHairCredit>> },
        { "Unit.reName", Body<Rename> },

        { "Unit.getChatTime", Body<ChatTime> },
        { "Unit.getLunarTime", Body<LunarTime> },
        { "Unit.getOnlineInfo", Body<OnlineStart> },
        { "Unit.getOnlineInfoByLvl", Body<OnlineCounts> },
        { "Unit.getOnlineRegion", Body<OnlineEntry<&OnlineInfo::region>> },
        { "Unit.getOnlineGameInst", Body<OnlineEntry<&OnlineInfo::gameInst>> },
        { "Unit.getPlayerMoney", Body<PlayerMoney> },
        { "Unit.IsTianGong", Body<IsTianGong> },
        { "Unit.isMyLoot", Body<IsMyLoot> },
        { "Unit.getRelation", Body<Relation> },
        { "Unit.setAmmo", Body<SetAmmo> },
        { "Unit.propPointAdd", Send<NoSteps, 26, U32<Arg<1>>, U32<Arg<2>>, U32<Arg<3>>, U32<Arg<4>>, U32<Arg<5>>> },
        { "Unit.resetPropPoint", Send<NoSteps, 1146, U32<Arg<1>>, U8<Arg<2>>> },
        { "Unit.GetReward", Send<NoSteps, 137, U32<Arg<1>>> },
        { "Unit.GetOnlineReward", Send<NoSteps, 157> },
        { "Unit.DeclineReward", Body<DeclineReward> },
        { "Unit.handleLevelUp", Send<NoSteps, 395> },
        { "Arena.isDarkDragonArena", Body<DarkDragonArena> },
    };
    return rows;
}
