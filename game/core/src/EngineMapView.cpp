/*
 * Answers what the map, the radar and the unit frames ask about the running game, reading the game
 * engine and the in-game state at the moment of each call. Two sources that hold no data of their
 * own sit behind the two accessor functions at the end. The list calls append to the caller's
 * array and leave what is already in it, so a caller that wants a fresh list passes an empty one.
 * Without an engine the answers fall back to null, false, an empty string or a default number, and
 * setters do nothing.
 */
#include "EngineMapView.h"

#include "ClientState.h"
#include "InGameState.h"
#include "KGameEngine.h"
#include "KUnit.h"
#include "MapMarks.h"
#include "RelationPolicy.h"
#include "UnitNames.h"
#include "UnitPropertyDef.h"

namespace {

// Both InPlay checks below compare the client state against this index, so the map and the unit
// frames agree on when play is running.
constexpr int32_t kMapViewPlayState = 4;

// Serves the group and the team, whose member records share these field names. Their online field
// is a number, and any nonzero value counts as online.
template <class Member>
void CopyMembers(const KArray<Member>& from, KArray<MapMember>& to)
{
    for (const Member& member : from)
        to.Push(MapMember { member.name, member.position, member.unitId, member.online != 0 });
}

// The radar's quest mark of an NPC from the quest lists message 289 left:
// a ready hand-in first, then a ready offer, then any hand-in, then offers.
int32_t QuestMarkOf(uint32_t unitId)
{
    // An NPC without an entry and one whose two lists are both empty get the same answer, no mark.
    const NpcQuestOffers* lists = GetInGameState().npcQuestOffers.Find(unitId);
    if (!lists || (lists->offered.IsEmpty() && lists->submittable.IsEmpty()))
        return RQM_None;
    // One entry with a nonzero flag makes the whole list count as ready.
    const auto anyReady = [](const KArray<QuestOfferEntry>& entries) {
        for (const QuestOfferEntry& entry : entries)
            if (entry.flag != 0)
                return true;
        return false;
    };
    // The order of the two tests sets the priority. With one hand-in of flag 0 and one offer of
    // flag 1, this test fails and the next gives RQM_GiveReady.
    if (anyReady(lists->submittable))
        return RQM_TakeReady;
    if (anyReady(lists->offered))
        return RQM_GiveReady;
    // Nothing is ready here, but at least one list has entries, so an empty hand-in list means
    // there are offers.
    return lists->submittable.IsEmpty() ? RQM_Give : RQM_Take;
}

class EngineMapViewSource final : public MapViewSource {
public:
    // The state index alone is not enough: there must also be a current state object.
    bool InPlay() const override { return IsClientState(kMapViewPlayState) && GetCurrentClientState(); }
    bool FindUnitPlace(uint32_t unitId, KVector& location, int32_t& yaw) const override
    {
        KGameEngine* engine = GetGameEngine();
        const KUnit* unit = engine ? engine->FindUnit(unitId) : nullptr;
        if (!unit)
            return false;
        // Location and yaw are written only when the unit is found; on false the caller's values
        // stay as they were.
        location = unit->location;
        yaw = unit->rotation.yaw;
        return true;
    }
    const KRegionMap* RegionMap() const override { return &GetInGameState().regionMap; }
    KString MyUnitName() const override
    {
        KGameEngine* engine = GetGameEngine();
        return engine ? engine->myUnitName : KString();
    }
    bool GroupMembers(KArray<MapMember>& members) const override
    {
        const InGameState& state = GetInGameState();
        // False means there is no group at all, which the caller can tell from a group that has no
        // members.
        if (!state.group)
            return false;
        CopyMembers(state.group->members, members);
        return true;
    }
    bool TeamMembers(KArray<MapMember>& members) const override
    {
        const InGameState& state = GetInGameState();
        if (!state.team)
            return false;
        CopyMembers(state.team->members, members);
        return true;
    }
    // No online flag is kept for the corps.
    void CorpsMembers(KArray<MapMember>& members) const override
    {
        for (const CorpsMember& member : GetInGameState().corpsInstances)
            members.Push(MapMember { member.name, member.position, member.unitId, false });
    }
    void TransPoints(KArray<int32_t>& ids) const override
    {
        // The ids are stored as bytes and widened here, so the values handed out lie between 0 and
        // 255.
        for (uint8_t id : GetInGameState().transPoints)
            ids.Push(int32_t(id));
    }
    bool BountyTarget(KVector& location) const override
    {
        const XuanShangEntry* bounty = GetInGameState().bountyMine.get();
        if (!bounty)
            return false;
        location = bounty->location;
        return true;
    }
    void MapMarks(KArray<MapMarkPlace>& marks) const override
    {
        for (const MapMarkEntry& mark : MapMarkList)
            marks.Push(MapMarkPlace { mark.markId, mark.iconId });
    }
    void RadarUnits(KArray<RadarUnit>& units) const override
    {
        KGameEngine* engine = GetGameEngine();
        if (!engine)
            return;
        // The player's unit may be null; the units are still listed then, in white.
        const KUnit* player = GetInGameState().playerUnit;
        // Each value in the map is used without a null test, so a unit has to leave the map before
        // it is destroyed.
        for (auto& node : engine->unitMap) {
            const KUnit* unit = node.value;
            RadarUnit entry;
            entry.id = unit->unitId;
            entry.location = unit->location;
            // The policy is looked up by the place where the unit stands, so the same unit can
            // change colour by moving.
            const RelationPolicy* policy = RelationPolicyTable::FindAt(unit->location);
            entry.relationColor = policy && player ? policy->NameColor(player, unit) : KColor { 1, 1, 1, 1 };
            entry.npcFlags = unit->GetInt(INPCFlags0);
            entry.force = unit->GetInt(IForce);
            entry.stateFlags = unit->GetInt(IPStateFlags);
            entry.displayName = GetUnitDisplayName({ unit->unitId, unit->GetInt(IEntry), unit->GetInt(INPCFlags1) });
            entry.questMark = QuestMarkOf(unit->unitId);
            units.Push(entry);
        }
    }
    uint32_t TargetUnitId() const override
    {
        // Unit id 0 stands for having no target.
        const KUnit* target = GetInGameState().targetUnit;
        return target ? target->unitId : 0;
    }
    int32_t MoveYaw() const override { return int32_t(GetInGameState().moveSync.yaw); }
    float RadarRadius() const override
    {
        KGameEngine* engine = GetGameEngine();
        // With no engine the base class supplies its own default radius.
        return engine ? engine->radarRadius : MapViewSource::RadarRadius();
    }
    void SetRadarRadius(float radius) override
    {
        if (KGameEngine* engine = GetGameEngine())
            engine->radarRadius = radius;
    }
};

class EngineUnitFrameSource final : public UnitFrameSource {
public:
    bool InPlay() const override { return IsClientState(kMapViewPlayState) && GetCurrentClientState(); }
    float CamRotScale() const override
    {
        KGameEngine* engine = GetGameEngine();
        return engine ? engine->camRotScale : 0.0f;
    }
    KUnit* FindUnit(uint32_t guid) const override
    {
        KGameEngine* engine = GetGameEngine();
        return engine ? engine->FindUnit(guid) : nullptr;
    }
    // The stored pointer is handed out only during play; in other states the caller gets null even
    // if the pointer is still set.
    KUnit* PlayerUnit() const override { return InPlay() ? GetInGameState().playerUnit : nullptr; }
};

} // namespace

UnitFrameSource& GetEngineUnitFrameSource()
{
    static EngineUnitFrameSource source;
    return source;
}

MapViewSource& GetEngineMapViewSource()
{
    static EngineMapViewSource source;
    return source;
}
