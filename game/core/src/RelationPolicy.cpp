/*
 * Answers, for a pair of units, whether one may attack, help or interact with the other and which
 * colour the other's name gets. A player rule number selects one of ten policy objects, and a
 * position can be turned into that number through the region map. Most attack rules first run a
 * common prelude that filters targets and swaps a pet for its owner, then treat NPCs and players
 * separately. Small predicates over unit fields, server settings and group membership supply the
 * terms. The policies add no data of their own, so an answer depends on the units, the engine and
 * the in-game state at the time of the call.
 */
#include "RelationPolicy.h"

#include "CatapultTables.h"
#include "ClientStates.h"
#include "GameSeams.h"
#include "InGameState.h"
#include "KGameEngine.h"
#include "KUnit.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Thresholds of FPK. They are compared as floats, so that a stored 0.1
// is not above 0.1.
constexpr float kDefencePK = 0.1f;
// Tested with a strict greater-than, so a PK value of exactly 5.1 still counts as below the limit.
constexpr float kHelpRefusedPK = 5.1f;
constexpr float kRedNamePK = 3.1f;
constexpr float kBlackNamePK = 30.1f;

/// \name Terms of the rules
int32_t ServerInt(int32_t index)
{
    // Without an engine every setting reads as 0, which turns PVP off and puts the protection
    // level at 0.
    const KGameEngine* engine = GetGameEngine();
    return engine ? engine->serverInts[index] : 0;
}

int32_t Force(const KUnit* unit) { return unit->GetInt(IForce); }
int32_t Troops(const KUnit* unit) { return unit->GetInt(ITroops); }
int32_t Guild(const KUnit* unit) { return unit->GetInt(IGuildGUID); }
int32_t Union(const KUnit* unit) { return unit->GetInt(IGuildUnionGUID); }

bool PvpOn() { return ServerInt(GSI_EnablePVP) > 0; }

// One protected unit is enough, and the limit is inclusive: with a protection level of 20, a level
// 20 unit makes the pair protected, while two units of level 21 do not.
bool ProtectedPair(const KUnit* self, const KUnit* other)
{
    const int32_t protectLevel = ServerInt(GSI_PlayerProtectLvl);
    return self->GetInt(ILevel) <= protectLevel || other->GetInt(ILevel) <= protectLevel;
}

bool SelfProtected(const KUnit* self) { return self->GetInt(ILevel) <= ServerInt(GSI_PlayerProtectLvl); }

// One is hunting the other for a bounty.
bool BountyLink(const KUnit* self, const KUnit* other)
{
    // Both directions are tried, so swapping the arguments gives the same answer. The tests for
    // values above 0 keep two units without a bounty, both holding 0, from matching each other.
    const int32_t selfHelper = self->GetInt(IXuanshangJieBang);
    const int32_t selfTarget = self->GetInt(IXuanshangTarget);
    return (selfHelper > 0 && selfHelper == other->GetInt(IXuanshangTarget))
        || (selfTarget > 0 && selfTarget == other->GetInt(IXuanshangJieBang));
}

bool GuildWarLink(const KUnit* self, const KUnit* other)
{
    // Only self's source is compared with the other's destination, so the argument order matters.
    // A source of 0 or less never matches.
    const int32_t source = self->GetInt(IGuildBattleSrc);
    return source > 0 && source == other->GetInt(IGuildBattleDest);
}

bool InMyGroup(const KUnit* self, const KUnit* other)
{
    // The state test has to come first: the in-game state is touched only while the client is in
    // game, and outside it nobody counts as a group member.
    return IsClientState(CS_InGame) && GetInGameState().IsInMyGroup(self, other);
}

bool InMyTeam(const KUnit* self, const KUnit* other)
{
    return IsClientState(CS_InGame) && GetInGameState().IsInMyTeam(self, other);
}

bool InMyGroupOrTeam(const KUnit* self, const KUnit* other) { return InMyGroup(self, other) || InMyTeam(self, other); }

// A union of 0 means no match, so two units without a union are not allies. Testing self for 0 is
// enough, because equality then rules out 0 on the other side. Self must also have a guild.
bool SameUnion(const KUnit* self, const KUnit* other)
{
    return Guild(self) != 0 && Union(self) != 0 && Union(self) == Union(other);
}

// Two units without a guild are not in the same guild, unlike the force and troops comparisons
// below, where 0 equals 0.
bool SameGuild(const KUnit* self, const KUnit* other) { return Guild(self) != 0 && Guild(self) == Guild(other); }
bool SameForce(const KUnit* self, const KUnit* other) { return Force(self) == Force(other); }
// There is no test for 0 here; rules that must not match two units without troops add that test
// themselves.
bool SameTroops(const KUnit* self, const KUnit* other) { return Troops(self) == Troops(other); }

// NPCs, monsters and pets; everything else is a player.
bool IsNpcSide(const KUnit* other) { return other->GetInt(IEntry) != 0 || other->GetInt(ICurPetOwnerGUID) != 0; }

bool IsInvalidTarget(const KUnit* other) { return other->HasPStateFlag(UPSF_InvalidTarget); }
bool IsIllegal(const KUnit* unit) { return unit->HasPStateFlag(UPSF_Illegal); }
// The class kind sits in the upper 16 bits: 0x00050003 gives 5. The unsigned cast keeps a set top
// bit from being smeared over the result by the shift.
bool IsResource(const KUnit* other) { return (uint32_t(other->GetInt(IClass)) >> 16) == UC_Resource; }
// NPCAggressive is a bit position, not a mask, hence the shift before the test.
bool IsAggressiveNpc(const KUnit* other) { return (uint32_t(other->GetInt(INPCFlags0)) >> NPCAggressive) & 1; }
bool IsDuelling(const KUnit* unit) { return unit->GetInt(ICurDuelWith) != 0; }
// Only the low byte holds the mode, so 0x0102 reads as 2; the higher bits must be cut off before
// comparing with the EPK values.
int32_t PkState(const KUnit* self) { return self->GetInt(IPKState) & 0xFF; }

// Replaces a pet by its owner. False when the owner is not in the unit map,
// which ends the question with the rule's answer for an absent owner.
[[nodiscard]] bool SubstituteOwner(const KUnit*& unit)
{
    // An owner id of 0 means the unit is not a pet; it stays as it is and the call still succeeds.
    const uint32_t ownerId = uint32_t(unit->GetInt(ICurPetOwnerGUID));
    if (ownerId == 0)
        return true;
    const KGameEngine* engine = GetGameEngine();
    const KUnit* owner = engine ? engine->FindUnit(ownerId) : nullptr;
    if (!owner)
        return false;
    // The parameter is a reference to the caller's pointer, so the rest of the rule now sees the
    // owner: a player's pet is then judged by its owner's level, guild and PK value. On failure
    // the pointer is left alone. The lookup goes one step only.
    unit = owner;
    return true;
}

// The steps most attack rules open with; an answer when they decide.
std::optional<bool> AttackPrelude(const KUnit* self, const KUnit*& other)
{
    // This runs before the owner is substituted, so it concerns the pet itself: a dead pet is
    // refused even when its owner is alive.
    if (IsInvalidTarget(other) || other->IsDead())
        return false;
    // A pet whose owner is not found may be attacked, without any further test of force or
    // protection.
    if (!SubstituteOwner(other))
        return true;
    // Comparing after the substitution also covers self's own pet, which has become self by now.
    if (self == other)
        return false;
    // No decision yet. The caller carries on with a pointer that may now name the owner instead of
    // the unit it was given.
    return std::nullopt;
}

/// \name Shared parts of the rules
// An NPC of another force, unless it has none.
bool MayAttackNpcByForce(const KUnit* self, const KUnit* other) { return !SameForce(self, other) && Force(other) != 0; }

// A player of another force outside protection, while PVP is on.
bool MayAttackForeignPlayer(const KUnit* self, const KUnit* other) { return !ProtectedPair(self, other) && PvpOn(); }

// The last word between players once the harder rules have passed. Only self's mode is read; the
// other's mode plays no part.
bool MayAttackByPkState(const KUnit* self, const KUnit* other)
{
    switch (PkState(self)) {
    case EPK_Defence:
        return other->GetFloat(FPK) > kDefencePK || IsIllegal(other);
    case EPK_Kill:
        return true;
    case EPK_Guild:
        // The union is tested before the guild because allied guilds have different guild ids and
        // would otherwise pass as enemies. A self without a guild may attack anyone in this mode.
        if (SameUnion(self, other))
            return false;
        return Guild(self) == 0 || !SameGuild(self, other);
    default: // EPK_Propected and unknown modes
        return false;
    }
}

// A protected player does not help wanted or illegal units.
bool HelpRefusedByProtection(const KUnit* self, const KUnit* other)
{
    // Holds only while self is protected. Such a player still helps a unit at 5.1 but refuses one
    // at 5.2, and refuses an illegal unit at any PK value.
    return SelfProtected(self) && (other->GetFloat(FPK) > kHelpRefusedPK || IsIllegal(other));
}

bool MayInteractByForce(const KUnit* self, const KUnit* other)
{
    // Players are excluded outright, even those of the same force. An NPC with force 0 is open to
    // everybody.
    return IsNpcSide(other) && (Force(other) == 0 || SameForce(self, other));
}

KColor NpcNameColor(const KUnit* self, const KUnit* other)
{
    // Resources are settled before force is looked at, so they keep their colour whichever side
    // they belong to.
    if (IsResource(other))
        return kNameOchre;
    // Since this precedes the test for force 0, a viewer of force 0 sees NPCs of force 0 in green,
    // not pale.
    if (SameForce(self, other))
        return kNameGreen;
    if (Force(other) == 0)
        return kNamePale;
    return IsAggressiveNpc(other) ? kNameRed : kNamePale;
}

/// \name The slots without a caller, as one table
enum SlotAnswer : uint8_t { SA_No, SA_Yes, SA_SameForce, SA_GuildOrUnion, SA_SameForceAndTroops };

struct SlotRow {
    SlotAnswer test1, test2, test3;
    bool flag1, flag2;
};

// The row number is the policy's Rule argument, so the order is part of the meaning. Row 3, for
// example, makes policy 3 answer its first two tests by guild or union, and row 9 asks for equal
// force and equal troops.
constexpr SlotRow kSlotRows[RelationPolicyTable::kCount] = {
    { SA_SameForce, SA_SameForce, SA_No, true, false },
    { SA_SameForce, SA_SameForce, SA_SameForce, true, true },
    { SA_SameForce, SA_SameForce, SA_No, false, false },
    { SA_GuildOrUnion, SA_GuildOrUnion, SA_No, false, false },
    { SA_SameForce, SA_SameForce, SA_No, true, false },
    { SA_No, SA_No, SA_No, false, false },
    { SA_SameForce, SA_No, SA_No, false, false },
    { SA_Yes, SA_No, SA_No, false, false },
    { SA_No, SA_No, SA_No, false, false },
    { SA_SameForceAndTroops, SA_SameForceAndTroops, SA_No, false, false },
};

bool AnswerSlot(SlotAnswer answer, const KUnit* a, const KUnit* b)
{
    switch (answer) {
    case SA_Yes:
        return true;
    case SA_SameForce:
        return SameForce(a, b);
    case SA_GuildOrUnion:
        return SameGuild(a, b) || SameUnion(a, b);
    case SA_SameForceAndTroops:
        return SameForce(a, b) && SameTroops(a, b);
    default:
        return false;
    }
}

// Answers the three tests and two flags from one row of the table, leaving attack, help,
// interaction and colour to the derived policies.
template <int32_t Rule>
class TabledPolicy : public RelationPolicy {
public:
    bool RelationTest1(const KUnit* a, const KUnit* b) const override { return AnswerSlot(kSlotRows[Rule].test1, a, b); }
    bool RelationTest2(const KUnit* a, const KUnit* b) const override { return AnswerSlot(kSlotRows[Rule].test2, a, b); }
    bool RelationTest3(const KUnit* a, const KUnit* b) const override { return AnswerSlot(kSlotRows[Rule].test3, a, b); }
    bool RuleFlag1(const KUnit*) const override { return kSlotRows[Rule].flag1; }
    bool RuleFlag2() const override { return kSlotRows[Rule].flag2; }
};

/// \name The ten policies

// Policies 0 and 4: PK modes decide between players of one force. They
// differ only in MayAttack.
template <int32_t Rule>
class PkModePolicy : public TabledPolicy<Rule> {
public:
    bool MayHelp(const KUnit* self, const KUnit* other) const override
    {
        // A pet whose owner cannot be found is helped, mirroring the attack prelude, which lets it
        // be attacked.
        if (!SubstituteOwner(other))
            return true;
        // Must stay ahead of the duel and PK tests, so that a duelling or wanted player can still
        // help themselves and their own pet.
        if (self == other)
            return true;
        // A duel on either side stops help, whoever the opponent is.
        if (!SameForce(self, other) || IsDuelling(other) || IsDuelling(self))
            return false;
        if (HelpRefusedByProtection(self, other) || BountyLink(self, other) || GuildWarLink(self, other))
            return false;
        switch (PkState(self)) {
        case EPK_Propected:
            // In this mode the PK limit applies at every level, whereas the protection test above
            // covers only low-level players.
            return !(other->GetFloat(FPK) > kHelpRefusedPK || IsIllegal(other));
        case EPK_Guild:
            if (SameUnion(self, other))
                return true;
            return Guild(self) != 0 && SameGuild(self, other);
        default: // EPK_Defence, EPK_Kill and unknown modes
            return true;
        }
    }
    bool MayInteract(const KUnit* self, const KUnit* other) const override { return MayInteractByForce(self, other); }
    KColor NameColor(const KUnit* self, const KUnit* other) const override
    {
        // The unit is taken as given, with no owner substituted, so a pet is coloured by the NPC
        // rules below and not like its owner.
        if (other->IsDead())
            return kNameGrey;
        if (IsNpcSide(other))
            return NpcNameColor(self, other);
        // Protection hides the later colours: a protected viewer sees living players in white
        // whatever their force or PK value.
        if (ProtectedPair(self, other))
            return kNameWhite;
        if (!SameForce(self, other))
            return PvpOn() ? kNameOrange : kNamePale;
        if (BountyLink(self, other))
            return kNameOrange;
        if (GuildWarLink(self, other))
            return kNameRed;
        // The higher limit has to be tested first. A value of 31 gives black and 10 gives red; 3.1
        // exactly passes both and leaves the illegal flag to decide.
        const float pk = other->GetFloat(FPK);
        if (pk > kBlackNamePK)
            return kNameBlack;
        if (pk > kRedNamePK)
            return kNameRed;
        return IsIllegal(other) ? kNameOrange : kNamePale;
    }
};

class Policy0 final : public PkModePolicy<0> {
public:
    bool MayAttack(const KUnit* self, const KUnit* other, int32_t) const override
    {
        if (std::optional<bool> answer = AttackPrelude(self, other))
            return *answer;
        if (IsNpcSide(other))
            return MayAttackNpcByForce(self, other);
        if (!SameForce(self, other))
            return MayAttackForeignPlayer(self, other);
        // Placed before the bounty and guild war tests, so neither link opens an attack on a group
        // or team member or on a protected player.
        if (InMyGroupOrTeam(self, other) || ProtectedPair(self, other))
            return false;
        // These links allow the attack whatever self's PK mode is, including modes that would
        // refuse it below.
        if (BountyLink(self, other) || GuildWarLink(self, other))
            return true;
        return MayAttackByPkState(self, other);
    }
};

// Force-based PVP with duels; the region's own force is off limits.
class Policy1 final : public TabledPolicy<1> {
public:
    bool MayAttack(const KUnit* self, const KUnit* other, int32_t regionForce) const override
    {
        if (std::optional<bool> answer = AttackPrelude(self, other))
            return *answer;
        if (IsNpcSide(other))
            return MayAttackNpcByForce(self, other);
        // Within one force only the duel opponent or a bounty link opens an attack. The opponent's
        // pet counts too, because the prelude has already replaced it by its owner.
        if (SameForce(self, other))
            return uint32_t(self->GetInt(ICurDuelWith)) == other->unitId || BountyLink(self, other);
        if (!PvpOn() || ProtectedPair(self, other))
            return false;
        // The force that owns the region cannot be attacked there: with regionForce 1, a player of
        // force 2 is a valid target and one of force 1 is not.
        return Force(other) != regionForce;
    }
    bool MayHelp(const KUnit* self, const KUnit* other) const override
    {
        if (!SubstituteOwner(other))
            return true;
        if (self == other)
            return true;
        if (!SameForce(self, other) || IsDuelling(other) || IsDuelling(self) || BountyLink(self, other))
            return false;
        return !(other->GetFloat(FPK) > kHelpRefusedPK) && !IsIllegal(other);
    }
    bool MayInteract(const KUnit* self, const KUnit* other) const override { return MayInteractByForce(self, other); }
    KColor NameColor(const KUnit* self, const KUnit* other) const override
    {
        if (other->IsDead())
            return kNameGrey;
        if (IsNpcSide(other)) {
            // The resource and own-force tests are repeated ahead of the shared function because
            // forces 1 and 2 turn red next, aggressive or not, and would otherwise swallow both
            // cases.
            if (IsResource(other))
                return kNameOchre;
            if (SameForce(self, other))
                return kNameGreen;
            if (Force(other) == 1 || Force(other) == 2)
                return kNameRed;
            return NpcNameColor(self, other);
        }
        if (ProtectedPair(self, other))
            return kNameWhite;
        if (!SameForce(self, other))
            return PvpOn() ? kNameOrange : kNamePale;
        if (BountyLink(self, other))
            return kNameOrange;
        const float pk = other->GetFloat(FPK);
        if (pk > kBlackNamePK)
            return kNameBlack;
        if (pk > kRedNamePK)
            return kNameRed;
        // NOTE: the viewer's own flag, not the other's.
        return IsIllegal(self) ? kNameOrange : kNamePale;
    }
};

// Teams by force; names take the team's colour.
class Policy2 final : public TabledPolicy<2> {
public:
    bool MayAttack(const KUnit* self, const KUnit* other, int32_t) const override
    {
        if (std::optional<bool> answer = AttackPrelude(self, other))
            return *answer;
        if (IsNpcSide(other))
            return MayAttackNpcByForce(self, other);
        // The PVP switch is not consulted; differing force and level protection alone decide.
        return !ProtectedPair(self, other) && !SameForce(self, other);
    }
    // A pet is judged by its own force.
    bool MayHelp(const KUnit* self, const KUnit* other) const override { return SameForce(self, other); }
    bool MayInteract(const KUnit*, const KUnit* other) const override { return IsNpcSide(other); }
    KColor NameColor(const KUnit*, const KUnit* other) const override
    {
        if (other->IsDead())
            return kNameGrey;
        // The top three bytes become the first three components and the lowest byte is ignored:
        // 0xFF800000 gives 1.0, about 0.502, 0.0 and a fixed 1.0. NPCs take this path as well.
        const uint32_t packed = uint32_t(other->GetInt(ITeamColor));
        return { float((packed >> 24) & 0xFF) / 255.0f, float((packed >> 16) & 0xFF) / 255.0f,
                 float((packed >> 8) & 0xFF) / 255.0f, 1.0f };
    }
};

// Guilds and unions against everyone else.
class Policy3 final : public TabledPolicy<3> {
public:
    bool MayAttack(const KUnit* self, const KUnit* other, int32_t) const override
    {
        if (std::optional<bool> answer = AttackPrelude(self, other))
            return *answer;
        if (IsNpcSide(other)) {
            // NPCs can carry a guild too; those of self's guild or union are spared even when
            // their force differs.
            if (SameUnion(self, other) || SameGuild(self, other))
                return false;
            return MayAttackNpcByForce(self, other);
        }
        if (InMyGroupOrTeam(self, other))
            return false;
        // Comes after the group test and before the guild tests, so a bounty overrides a shared
        // guild or union but not a shared group or team.
        if (BountyLink(self, other))
            return true;
        if (SameUnion(self, other))
            return false;
        return Guild(self) == 0 || !SameGuild(self, other);
    }
    bool MayHelp(const KUnit* self, const KUnit* other) const override
    {
        if (!SubstituteOwner(other))
            return true;
        // Group membership is asked before the bounty, the same order as in MayAttack, so a linked
        // group member is helped and not attacked.
        if (self == other || InMyGroupOrTeam(self, other))
            return true;
        if (BountyLink(self, other))
            return false;
        return SameUnion(self, other) || SameGuild(self, other);
    }
    bool MayInteract(const KUnit* self, const KUnit* other) const override
    {
        if (!IsNpcSide(other))
            return false;
        if (Force(other) == 0)
            return true;
        // Lets a guild's own NPC be used by its members even when the forces differ.
        if (Guild(self) != 0 && Guild(other) != 0 && SameGuild(self, other))
            return true;
        return SameForce(self, other);
    }
    KColor NameColor(const KUnit* self, const KUnit* other) const override
    {
        if (other->IsDead())
            return kNameGrey;
        if (self == other)
            return kNameBlue;
        if (IsNpcSide(other))
            return NpcNameColor(self, other);
        if (InMyGroupOrTeam(self, other))
            return kNameBlue;
        if (BountyLink(self, other))
            return kNameOrange;
        if (SameGuild(self, other))
            return kNamePale;
        // Without this test the comparison below would treat two units with union 0 as allies.
        // Members of self's own guild have already been coloured above.
        if (Guild(self) == 0 || Union(self) == 0)
            return kNameOrange;
        return Union(self) == Union(other) ? kNamePale : kNameOrange;
    }
};

class Policy4 final : public PkModePolicy<4> {
public:
    bool MayAttack(const KUnit* self, const KUnit* other, int32_t) const override
    {
        if (std::optional<bool> answer = AttackPrelude(self, other))
            return *answer;
        // Force 2 is exempt along with force 0 and self's own force, which is the difference from
        // the shared NPC test.
        if (IsNpcSide(other))
            return !SameForce(self, other) && Force(other) != 0 && Force(other) != 2;
        if (!SameForce(self, other))
            return MayAttackForeignPlayer(self, other);
        // Bounty and guild war links are not consulted in this rule, so between players of one
        // force the PK mode decides directly after this.
        if (InMyGroupOrTeam(self, other) || ProtectedPair(self, other))
            return false;
        return MayAttackByPkState(self, other);
    }
};

// Everyone with a force is fair game, dead or alive; only oneself is
// helped.
class Policy5 final : public TabledPolicy<5> {
public:
    bool MayAttack(const KUnit* self, const KUnit* other, int32_t) const override
    {
        // The prelude is skipped because it would refuse dead and flagged targets. A missing owner
        // also means no attack here, where the prelude would allow it.
        if (!SubstituteOwner(other) || self == other)
            return false;
        return Force(other) != 0;
    }
    bool MayHelp(const KUnit* self, const KUnit* other) const override
    {
        // The substitution makes self's own pet equal to self, so the pet is helped too; a pet
        // without a known owner is not.
        return SubstituteOwner(other) && self == other;
    }
    bool MayInteract(const KUnit*, const KUnit* other) const override { return IsNpcSide(other); }
    KColor NameColor(const KUnit* self, const KUnit* other) const override
    {
        if (other->IsDead())
            return kNameGrey;
        return self == other ? kNamePale : kNameRed;
    }
};

// Forces fight; group and team stay friends.
class Policy6 final : public TabledPolicy<6> {
public:
    bool MayAttack(const KUnit* self, const KUnit* other, int32_t) const override
    {
        if (std::optional<bool> answer = AttackPrelude(self, other))
            return *answer;
        // Between players neither protection level nor the PVP switch matters; group and team
        // members are spared across forces.
        if (!IsNpcSide(other))
            return !SameForce(self, other) && !InMyGroupOrTeam(self, other);
        if (SameGuild(self, other))
            return false;
        return MayAttackNpcByForce(self, other);
    }
    bool MayHelp(const KUnit* self, const KUnit* other) const override
    {
        if (!SubstituteOwner(other))
            return true;
        // Any one of these is enough, so a group or team member of another force still gets help.
        return self == other || SameForce(self, other) || InMyGroupOrTeam(self, other);
    }
    bool MayInteract(const KUnit* self, const KUnit* other) const override { return MayInteractByForce(self, other); }
    KColor NameColor(const KUnit* self, const KUnit* other) const override
    {
        if (other->IsDead())
            return kNameGrey;
        if (self == other)
            return kNameBlue;
        if (IsNpcSide(other))
            return NpcNameColor(self, other);
        if (InMyGroupOrTeam(self, other))
            return kNameBlue;
        return SameForce(self, other) ? kNamePale : kNameOrange;
    }
};

// Everyone outside the group; the team is not asked.
class Policy7 final : public TabledPolicy<7> {
public:
    bool MayAttack(const KUnit* self, const KUnit* other, int32_t) const override
    {
        if (std::optional<bool> answer = AttackPrelude(self, other))
            return *answer;
        // Self's own force is not exempt: any NPC side target with a nonzero force may be
        // attacked.
        if (IsNpcSide(other))
            return Force(other) != 0;
        return !InMyGroup(self, other);
    }
    bool MayHelp(const KUnit* self, const KUnit* other) const override
    {
        if (!SubstituteOwner(other))
            return true;
        return self == other || InMyGroup(self, other);
    }
    bool MayInteract(const KUnit* self, const KUnit* other) const override { return MayInteractByForce(self, other); }
    KColor NameColor(const KUnit* self, const KUnit* other) const override
    {
        if (other->IsDead())
            return kNameGrey;
        if (self == other)
            return kNameBlue;
        if (IsNpcSide(other))
            return NpcNameColor(self, other);
        // Colour also asks about the team, so a team member outside the group appears blue
        // although MayAttack looks at the group alone.
        if (InMyGroupOrTeam(self, other))
            return kNameBlue;
        return SameGuild(self, other) ? kNamePale : kNameOrange;
    }
};

// A catapult type as the catapult table keys it: rounded half up. False
// when the value has no such type (not a number, or beyond int32).
bool RoundCatapultType(float value, int32_t& type)
{
    // Half values go towards positive infinity: 2.5 becomes 3 and -2.5 becomes -2. In double both
    // int32 limits are exact, which the next comparison relies on.
    const double rounded = std::floor(double(value) + 0.5);
    // Written as a negated range so that NaN, which fails both comparisons, is rejected as well.
    // The check must precede the cast, since converting an out-of-range value to int32 is
    // undefined.
    if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
        return false;
    type = int32_t(rounded);
    return true;
}

// Siege battles: the catapult tables decide, and pets act for their owners
// on both sides.
class Policy8 final : public TabledPolicy<8> {
public:
    bool MayAttack(const KUnit* self, const KUnit* other, int32_t) const override
    {
        // Both sides are replaced before the comparison, so a pet cannot attack its owner or
        // another pet of the same owner. An owner missing on either side refuses the attack, as
        // does a target of force 0.
        if (!SubstituteOwner(other) || !SubstituteOwner(self) || self == other || Force(other) == 0)
            return false;
        int32_t selfType = 0;
        int32_t otherType = 0;
        // Types are read after the substitution, so a pet fights with its owner's type. If either
        // value cannot be converted, the table is not asked.
        if (!RoundCatapultType(self->GetFloat(FCatapultType_C), selfType)
            || !RoundCatapultType(other->GetFloat(FCatapultType_C), otherType))
            return false;
        return IsCatapultEnemy(selfType, otherType);
    }
    bool MayHelp(const KUnit* self, const KUnit* other) const override
    {
        return SubstituteOwner(other) && SubstituteOwner(self) && self == other;
    }
    bool MayInteract(const KUnit*, const KUnit* other) const override { return IsNpcSide(other); }
    KColor NameColor(const KUnit* self, const KUnit* other) const override
    {
        if (other->IsDead())
            return kNameGrey;
        return self == other ? kNamePale : kNameRed;
    }
};

// Troops inside the forces.
class Policy9 final : public TabledPolicy<9> {
public:
    bool MayAttack(const KUnit* self, const KUnit* other, int32_t) const override
    {
        if (std::optional<bool> answer = AttackPrelude(self, other))
            return *answer;
        if (IsNpcSide(other)) {
            // The nonzero test is needed because SameTroops matches 0 with 0; without it, a self
            // without troops could not attack any NPC without troops.
            if (Troops(other) != 0 && SameTroops(self, other))
                return false;
            return Force(other) != 0;
        }
        if (!SameForce(self, other)) {
            if (ProtectedPair(self, other) || !PvpOn())
                return false;
            // Equal troops protect even across forces, after level protection and the PVP switch
            // have let the attack through.
            return !SameTroops(self, other);
        }
        if (InMyGroupOrTeam(self, other) || ProtectedPair(self, other))
            return false;
        // A bounty link opens an attack inside the same troops; otherwise only differing troops
        // do. Group, team and protection were ruled out just before.
        return BountyLink(self, other) || !SameTroops(self, other);
    }
    bool MayHelp(const KUnit* self, const KUnit* other) const override
    {
        if (!SubstituteOwner(other))
            return true;
        if (self == other)
            return true;
        if (!SameForce(self, other) || !SameTroops(self, other) || IsDuelling(other) || IsDuelling(self))
            return false;
        return !HelpRefusedByProtection(self, other) && !BountyLink(self, other);
    }
    bool MayInteract(const KUnit* self, const KUnit* other) const override
    {
        // Troops take the place of force for NPCs that have one, and here two troops values of 0
        // do count as equal.
        return IsNpcSide(other) && (Force(other) == 0 || SameTroops(self, other));
    }
    KColor NameColor(const KUnit* self, const KUnit* other) const override
    {
        if (other->IsDead())
            return kNameGrey;
        if (IsNpcSide(other)) {
            if (IsResource(other))
                return kNameOchre;
            // NPCs of self's own nonzero troops and those of force 0 look neutral; every other one
            // is red, without asking the aggressive flag.
            if ((Troops(other) != 0 && SameTroops(self, other)) || Force(other) == 0)
                return kNamePale;
            return kNameRed;
        }
        if (ProtectedPair(self, other))
            return kNameWhite;
        if (BountyLink(self, other))
            return kNameOrange;
        return SameTroops(self, other) ? kNamePale : kNameRed;
    }
};

// Find hands out the addresses of these static objects, so callers share them and must not delete
// them.
const Policy0 gPolicy0;
const Policy1 gPolicy1;
const Policy2 gPolicy2;
const Policy3 gPolicy3;
const Policy4 gPolicy4;
const Policy5 gPolicy5;
const Policy6 gPolicy6;
const Policy7 gPolicy7;
const Policy8 gPolicy8;
const Policy9 gPolicy9;

// The position is the player rule number and must agree with each class's Rule argument: entry 4
// points to a policy that reads row 4 of the slot table.
constexpr const RelationPolicy* kPolicies[RelationPolicyTable::kCount] = {
    &gPolicy0, &gPolicy1, &gPolicy2, &gPolicy3, &gPolicy4, &gPolicy5, &gPolicy6, &gPolicy7, &gPolicy8, &gPolicy9,
};

} // namespace

const RelationPolicy* RelationPolicyTable::Find(int32_t playerRule)
{
    // Negative numbers and numbers from kCount upwards yield null, so the result has to be checked
    // before use.
    if (playerRule < 0 || playerRule >= kCount)
        return nullptr;
    return kPolicies[playerRule];
}

const RelationPolicy* RelationPolicyTable::FindAt(const KVector& position)
{
    // The region's number passes through the same range check, so a rule outside the table gives
    // null here too.
    return Find(GetInGameState().regionMap.PlayerRuleAt(position));
}
