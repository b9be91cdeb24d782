/*
 * Checks who may attack, help or interact with whom, and the colour of a unit's name, under the
 * region rules 0 to 9. Most of it is a table: a row names a policy, a builder that alters a scene
 * of two players, and one question with its expected answer, and AnswersAsItsRuleSays builds,
 * looks up the policy and asks. Builders write to units, server settings and the global play
 * state, so the fixture sets these up again for each row. The other tests go through the play
 * state and the region map, which find a policy by position, refuse missing units and judge totems
 * by their owner.
 */
#include "RelationPolicy.h"

#include "CatapultTables.h"
#include "EnumNameTable.h"
#include "GameCoreTestSupport.h"
#include "InGameState.h"
#include "KLevel.h"
#include "KRegionMap.h"

#include <cctype>
#include <limits>
#include <memory>
#include <ostream>

namespace {

// Protection includes this level: a unit at exactly 10 may not be attacked by another player under
// the rules that know protection, while the scene's usual level 50 is well outside it.
constexpr int32_t kProtectLevel = 10;
constexpr uint32_t kSelfId = 1;
constexpr uint32_t kOtherId = 2;
constexpr uint32_t kOwnerId = 3;
// No unit is spawned with this id, so an owner or party member that carries it stands for one out
// of view.
constexpr uint32_t kAbsentId = 99;

// The units and settings a case judges. By default: the player and another
// living player, both of force 1 at level 50, protection up to level 10,
// PVP off, the play state current with no group or team.
struct Scene {
    KGameEngine* engine { nullptr };
    KUnit* self { nullptr };
    KUnit* other { nullptr };
    // Handed to MayAttack alone; 0 unless a builder sets it.
    int32_t regionForce { 0 };

    // The engine must be set first. Health starts above 0 because several policies treat a unit
    // without health as dead and refuse the attack.
    KUnit* Spawn(uint32_t id)
    {
        KUnit* unit = engine->SpawnUnit(id, 0, 0, 0, 0, 0);
        unit->SetFloat(FHP, 100);
        unit->SetInt(ILevel, 50);
        unit->SetInt(IForce, 1);
        return unit;
    }
    // PVP is a setting of the server and not of a unit, so it holds for both players of the scene.
    void Pvp(bool on) { engine->serverInts[GSI_EnablePVP] = on ? 1 : 0; }
    // Takes a bit number, not a mask, and keeps the flags already set.
    static void Flag(KUnit* unit, int32_t bit) { unit->SetInt(IPStateFlags, unit->GetInt(IPStateFlags) | (1 << bit)); }
    // Turns other into an NPC of the force.
    void Npc(int32_t force)
    {
        // Apart from the force this is the only value that changes, so a nonzero entry is what
        // makes the policies see an NPC instead of a player.
        other->SetInt(IEntry, 500);
        other->SetInt(IForce, force);
    }
};

using Build = void (*)(Scene&);

// The values index kOperationNames, so both lists must keep the same order and length.
enum Operation { Attack, Help, Interact, Test1, Test2, Test3, Flag1, Flag2, Color };

// One row of the table. The answer is ignored for Color, and the colour for the other operations.
// Build is a plain function pointer, so a lambda in a row may not capture anything.
struct Case {
    int32_t policy;
    const char* scenario;
    Build build;
    Operation operation;
    bool answer;     // the yes-or-no operations
    KColor color {}; // NameColor
};

/// \name Scenarios
void Plain(Scene&) { }
// The builders set the mode on self, the acting unit, as it is the attacker's mode that decides
// here.
void PkKill(Scene& s) { s.self->SetInt(IPKState, EPK_Kill); }
void PkProtected(Scene& s) { s.self->SetInt(IPKState, EPK_Propected); }
// Only the low 8 bits are the mode: 0x105 is the unknown mode 5.
void PkUnknown(Scene& s) { s.self->SetInt(IPKState, 0x105); }
// The low byte of 0x7003 is 3, and the row expects this to act just as the kill mode does.
void PkKillHighBits(Scene& s) { s.self->SetInt(IPKState, 0x7003); }
// With the next builder this brackets the limit of the defence mode: at 0.1 the other is still
// spared, at 0.11 she may be attacked.
void DefencePk01(Scene& s)
{
    s.self->SetInt(IPKState, EPK_Defence);
    s.other->SetFloat(FPK, 0.1f);
}
void DefencePk011(Scene& s)
{
    s.self->SetInt(IPKState, EPK_Defence);
    s.other->SetFloat(FPK, 0.11f);
}
void DefenceIllegal(Scene& s)
{
    s.self->SetInt(IPKState, EPK_Defence);
    // Kept at zero so that only the illegal flag can allow the attack.
    s.other->SetFloat(FPK, 0.0f);
    Scene::Flag(s.other, UPSF_Illegal);
}
void GuildModeSameGuild(Scene& s)
{
    s.self->SetInt(IPKState, EPK_Guild);
    s.self->SetInt(IGuildGUID, 40);
    s.other->SetInt(IGuildGUID, 40);
}
void GuildModeOtherGuild(Scene& s)
{
    s.self->SetInt(IPKState, EPK_Guild);
    s.self->SetInt(IGuildGUID, 40);
    s.other->SetInt(IGuildGUID, 41);
}
// The guilds differ, 40 and 41, but the shared union 8 makes the two friends again: no attack, and
// help is allowed.
void GuildModeSameUnion(Scene& s)
{
    GuildModeOtherGuild(s);
    s.self->SetInt(IGuildUnionGUID, 8);
    s.other->SetInt(IGuildUnionGUID, 8);
}
// Self's guild id is left unset while the other has 41. Having no guild makes nobody a friend, so
// the attack is allowed and help refused.
void GuildModeNoGuild(Scene& s)
{
    s.self->SetInt(IPKState, EPK_Guild);
    s.other->SetInt(IGuildGUID, 41);
}
// The owner's id leads to no unit, and the policies part ways here: policy 0 allows both attack
// and help, policy 5 refuses both.
void OwnerlessPet(Scene& s) { s.other->SetInt(ICurPetOwnerGUID, kAbsentId); }
// A pet whose owner, a player of force 2, is in view.
void ForeignOwnersPet(Scene& s)
{
    // The pet itself has the player's force, so under policy 0 the allowed attack and the refused
    // help can only come from the owner's force 2. Policy 2 goes by the pet's own force and allows
    // the help.
    KUnit* owner = s.Spawn(kOwnerId);
    owner->SetInt(IForce, 2);
    s.other->SetInt(ICurPetOwnerGUID, kOwnerId);
    s.other->SetInt(IForce, 1);
    s.Pvp(true);
}
void OwnPet(Scene& s) { s.other->SetInt(ICurPetOwnerGUID, kSelfId); }
// Force, PVP and kill mode would all allow the attack, so a refusal is due to the missing health
// alone. Policy 5 does not look at health and still answers yes.
void Dead(Scene& s)
{
    s.other->SetFloat(FHP, 0);
    s.other->SetInt(IForce, 2);
    s.self->SetInt(IPKState, EPK_Kill);
    s.Pvp(true);
}
void DeadNpc(Scene& s)
{
    s.Npc(2);
    // Negative zero compares equal to zero and has to count as dead too.
    s.other->SetFloat(FHP, -0.0f);
}
// An NPC of force 2 could otherwise be attacked under policy 0, so the flag alone makes the
// refusal. Policy 5 ignores the flag.
void InvalidTarget(Scene& s)
{
    s.Npc(2);
    Scene::Flag(s.other, UPSF_InvalidTarget);
}
// Swaps the scene's pointer instead of changing a unit, so the test has to read self and other
// after the build.
void Himself(Scene& s) { s.other = s.self; }
void Foreign(Scene& s) { s.other->SetInt(IForce, 2); }
void ForeignPvp(Scene& s)
{
    Foreign(s);
    s.Pvp(true);
}
// Same players as in the next builder, with only the region's force different. Under policy 1 a
// region of force 2 spares the other player, who is of force 2, and a region of force 1 does not.
void ForeignPvpRegionHers(Scene& s)
{
    ForeignPvp(s);
    s.regionForce = 2;
}
void ForeignPvpRegionMine(Scene& s)
{
    ForeignPvp(s);
    s.regionForce = 1;
}
void ForeignPvpProtected(Scene& s)
{
    ForeignPvp(s);
    s.other->SetInt(ILevel, kProtectLevel);
}
// Adds a member with the unit id to the player's group, respectively team,
// making the party when there is none.
void JoinGroup(uint32_t unitId)
{
    // A reference to the play state's own pointer, so a party made here is the one the policies
    // see. It belongs to the play state and not to the scene.
    std::unique_ptr<GroupInfo>& group = GetInGameState().group;
    if (!group)
        group = std::make_unique<GroupInfo>();
    group->members.Push(GroupMember {})->unitId = unitId;
}
void JoinTeam(uint32_t unitId)
{
    // Separate from the group: a unit put in one is not in the other. Policy 7 depends on the
    // difference, since it spares group members but lets team members be attacked.
    std::unique_ptr<TeamInfo>& team = GetInGameState().team;
    if (!team)
        team = std::make_unique<TeamInfo>();
    team->members.Push(TeamMember {})->unitId = unitId;
}

// Kill mode is set first so that only the level can refuse the attack. Here self is the protected
// one, in ForeignPvpProtected the other; one of the two is enough.
void Protected(Scene& s)
{
    PkKill(s);
    s.self->SetInt(ILevel, kProtectLevel);
}
// Kill mode would allow the attack between players of one force, so the refusal comes from the
// membership.
void GroupMember(Scene& s)
{
    PkKill(s);
    JoinGroup(kOtherId);
}
void TeamMember(Scene& s)
{
    PkKill(s);
    JoinTeam(kOtherId);
}
// The state changes after the join. Outside play the group no longer counts, and the kill mode
// decides again: the attack is allowed.
void GroupMemberOutsidePlay(Scene& s)
{
    GroupMember(s);
    SetClientState(CS_SelectChar, true);
}
// The protected mode refuses the attack on its own, so the yes comes from the link: one field of
// self and a different field of the other hold the same number, 7. BountyHunted swaps the two
// fields between the players, and the link must hold that way round too.
void Bounty(Scene& s)
{
    PkProtected(s);
    s.self->SetInt(IXuanshangJieBang, 7);
    s.other->SetInt(IXuanshangTarget, 7);
}
void BountyHunted(Scene& s)
{
    PkProtected(s);
    s.self->SetInt(IXuanshangTarget, 6);
    s.other->SetInt(IXuanshangJieBang, 6);
}
// Linked like the bounty, through a source on one side and a destination on the other that hold
// the same number, with the protected mode again ruling out another reason.
void GuildWar(Scene& s)
{
    PkProtected(s);
    s.self->SetInt(IGuildBattleSrc, 3);
    s.other->SetInt(IGuildBattleDest, 3);
}
void Duel(Scene& s) { s.self->SetInt(ICurDuelWith, int32_t(kOtherId)); }
// No unit in the scene has the id 77. The other being in a duel with anybody is enough to refuse
// help under policy 0.
void OtherDuels(Scene& s) { s.other->SetInt(ICurDuelWith, 77); }
void Pk31(Scene& s) { s.other->SetFloat(FPK, 31); }
void Pk30(Scene& s) { s.other->SetFloat(FPK, 30.1f); }
void Pk3(Scene& s) { s.other->SetFloat(FPK, 3.1f); }
void Pk6(Scene& s) { s.other->SetFloat(FPK, 6); }
void Illegal(Scene& s) { Scene::Flag(s.other, UPSF_Illegal); }
// Policy 0 colours by the other's flag, so this one stays pale there. Policy 1 is the reverse: an
// illegal self gives orange, an illegal other pale.
void SelfIllegal(Scene& s) { Scene::Flag(s.self, UPSF_Illegal); }
void ProtectedHelperOfWanted(Scene& s)
{
    s.self->SetInt(ILevel, kProtectLevel);
    Pk6(s);
}
// The forces differ, so only the guild can make the two friends.
void SameGuild(Scene& s)
{
    Foreign(s);
    s.self->SetInt(IGuildGUID, 40);
    s.other->SetInt(IGuildGUID, 40);
}
void SameUnion(Scene& s)
{
    Foreign(s);
    s.self->SetInt(IGuildGUID, 40);
    s.other->SetInt(IGuildGUID, 41);
    s.self->SetInt(IGuildUnionGUID, 8);
    s.other->SetInt(IGuildUnionGUID, 8);
}
void OtherUnion(Scene& s)
{
    SameUnion(s);
    s.other->SetInt(IGuildUnionGUID, 9);
}
// Does the same as Foreign, under a name that suits the rows about guilds.
void NoGuild(Scene& s) { Foreign(s); }
void OtherTroops(Scene& s)
{
    s.self->SetInt(ITroops, 1);
    s.other->SetInt(ITroops, 2);
}
void SameTroops(Scene& s)
{
    s.self->SetInt(ITroops, 1);
    s.other->SetInt(ITroops, 1);
}
// PVP between forces and the difference in troops both apply. With PVP off, the row of policy 9
// refuses the attack although the troops still differ.
void ForeignPvpOtherTroops(Scene& s)
{
    ForeignPvp(s);
    OtherTroops(s);
}
void NpcFriend(Scene& s) { s.Npc(1); }
void NpcEnemy(Scene& s) { s.Npc(3); }
void NpcForce2(Scene& s) { s.Npc(2); }
void NpcNeutral(Scene& s) { s.Npc(0); }
// The flag makes an NPC red only together with a force: under policy 0, force 3 gives red while
// force 0 with the same flag stays pale.
void NpcAggressive(Scene& s)
{
    s.Npc(3);
    s.other->SetInt(INPCFlags0, 1 << NPCAggressive);
}
void NpcNeutralAggressive(Scene& s)
{
    NpcAggressive(s);
    s.other->SetInt(IForce, 0);
}
void NpcAggressiveForce4(Scene& s)
{
    NpcAggressive(s);
    s.other->SetInt(IForce, 4);
}
void Resource(Scene& s)
{
    s.Npc(1);
    // The upper 16 bits hold the class kind and the lower ones a further number, here 5. The shift
    // is done unsigned so that it cannot overflow a signed value. The NPC is of the player's force
    // and would be green; the resource kind has to win with ochre.
    s.other->SetInt(IClass, int32_t(uint32_t(UC_Resource) << 16 | 5));
}
void NpcSameGuild(Scene& s)
{
    NpcEnemy(s);
    s.self->SetInt(IGuildGUID, 40);
    s.other->SetInt(IGuildGUID, 40);
}
// The NPC gets no guild of its own, only the union 8, and that is enough to be spared under policy
// 3.
void NpcSameUnion(Scene& s)
{
    NpcEnemy(s);
    s.self->SetInt(IGuildGUID, 40);
    s.self->SetInt(IGuildUnionGUID, 8);
    s.other->SetInt(IGuildUnionGUID, 8);
}
// The NPC's troops stay unset while the player has 7. Under policy 9 its force 2 still makes it
// open to attack; NpcTroops0Neutral, the same with force 0, is refused.
void NpcTroops0(Scene& s)
{
    s.Npc(2);
    s.self->SetInt(ITroops, 7);
}
void NpcSameTroops(Scene& s)
{
    s.Npc(2);
    SameTroops(s);
}
void NpcTroops0Neutral(Scene& s)
{
    s.Npc(0);
    s.self->SetInt(ITroops, 7);
}
void TeamColour(Scene& s) { s.other->SetInt(ITeamColor, int32_t(0xFF000000u)); }
// Four different bytes show which one goes where. From the top they are red 0x33, green 0x66 and
// blue 0xCC; the lowest, 0x99, is ignored and alpha is 1.
void TeamColourMixed(Scene& s) { s.other->SetInt(ITeamColor, int32_t(0x3366CC99u)); }
// Catapult types: 3 (group 1, force 1) and 2 (group 1, force 2) are enemies.
void Catapults(Scene& s, float selfType, float otherType)
{
    // The other needs a force, or policy 8 refuses before the types matter, as CatapultsNoForce
    // shows.
    s.other->SetInt(IForce, 2);
    s.self->SetFloat(FCatapultType_C, selfType);
    s.other->SetFloat(FCatapultType_C, otherType);
}
void CatapultsRounded(Scene& s) { Catapults(s, 2.5f, 2.49f); }
void CatapultsOneType(Scene& s) { Catapults(s, 2.49f, 1.5f); }
void CatapultsNoForce(Scene& s)
{
    CatapultsRounded(s);
    s.other->SetInt(IForce, 0);
}
// Not a number cannot be turned into a type, so it must match no entry and refuse the attack.
void CatapultsNotANumber(Scene& s) { Catapults(s, std::numeric_limits<float>::quiet_NaN(), 2.0f); }
// The player's pet drives a type-3 catapult against a type-2 one.
void CatapultFromPet(Scene& s)
{
    // Only the player gets a catapult type, 2.5. The pet that acts has none, so the allowed attack
    // shows that the policy reads the type from the pet's owner.
    CatapultsRounded(s);
    KUnit* pet = s.Spawn(kOwnerId);
    pet->SetInt(ICurPetOwnerGUID, kSelfId);
    s.self = pet;
}
// With the owner out of view there is no type to read, and the same attack is refused.
void CatapultFromOwnerlessPet(Scene& s)
{
    CatapultFromPet(s);
    s.self->SetInt(ICurPetOwnerGUID, kAbsentId);
}

// clang-format off
const Case kRelationCases[] = {
    // Policy 0: PK modes between players of one force.
    { 0, "same force, kill mode", PkKill, Attack, true },
    { 0, "same force, kill mode in the high bits", PkKillHighBits, Attack, true },
    { 0, "same force, protected mode", PkProtected, Attack, false },
    { 0, "same force, unknown mode", PkUnknown, Attack, false },
    { 0, "same force, unknown mode", PkUnknown, Help, true },
    { 0, "defence, FPK 0.1", DefencePk01, Attack, false },
    { 0, "defence, FPK 0.11", DefencePk011, Attack, true },
    { 0, "defence, illegal", DefenceIllegal, Attack, true },
    { 0, "guild mode, same guild", GuildModeSameGuild, Attack, false },
    { 0, "guild mode, other guild", GuildModeOtherGuild, Attack, true },
    { 0, "guild mode, same union", GuildModeSameUnion, Attack, false },
    { 0, "guild mode, no guild", GuildModeNoGuild, Attack, true },
    { 0, "guild mode, same guild", GuildModeSameGuild, Help, true },
    { 0, "guild mode, other guild", GuildModeOtherGuild, Help, false },
    { 0, "guild mode, same union", GuildModeSameUnion, Help, true },
    { 0, "guild mode, no guild", GuildModeNoGuild, Help, false },
    { 0, "protected mode, wanted", [](Scene& s) { PkProtected(s); Pk6(s); }, Help, false },
    { 0, "protected mode", PkProtected, Help, true },
    { 0, "ownerless pet", OwnerlessPet, Attack, true },
    { 0, "ownerless pet", OwnerlessPet, Help, true },
    { 0, "pet of a foreign player with PVP", ForeignOwnersPet, Attack, true },
    { 0, "pet of a foreign player with PVP", ForeignOwnersPet, Help, false },
    { 0, "own pet", OwnPet, Attack, false },
    { 0, "own pet", OwnPet, Help, true },
    { 0, "own pet", OwnPet, Color, false, kNameGreen },
    { 0, "dead foreign player", Dead, Attack, false },
    { 0, "dead NPC", DeadNpc, Attack, false },
    { 0, "invalid target", InvalidTarget, Attack, false },
    { 0, "himself", Himself, Attack, false },
    { 0, "himself", Himself, Help, true },
    { 0, "foreign player, PVP off", Foreign, Attack, false },
    { 0, "foreign player, PVP on", ForeignPvp, Attack, true },
    { 0, "foreign player, PVP on, protected", ForeignPvpProtected, Attack, false },
    { 0, "foreign player", Foreign, Help, false },
    { 0, "protected pair", Protected, Attack, false },
    { 0, "group member", GroupMember, Attack, false },
    { 0, "team member", TeamMember, Attack, false },
    { 0, "group member outside play", GroupMemberOutsidePlay, Attack, true },
    { 0, "bounty link", Bounty, Attack, true },
    { 0, "bounty link the other way", BountyHunted, Attack, true },
    { 0, "guild-war link", GuildWar, Attack, true },
    { 0, "bounty link", Bounty, Help, false },
    { 0, "guild-war link", GuildWar, Help, false },
    { 0, "duel", Duel, Help, false },
    { 0, "other in a duel", OtherDuels, Help, false },
    { 0, "protected helper, wanted other", ProtectedHelperOfWanted, Help, false },
    { 0, "NPC of one force", NpcFriend, Attack, false },
    { 0, "NPC of another force", NpcEnemy, Attack, true },
    { 0, "NPC without force", NpcNeutral, Attack, false },
    { 0, "NPC of one force", NpcFriend, Interact, true },
    { 0, "NPC without force", NpcNeutral, Interact, true },
    { 0, "NPC of another force", NpcEnemy, Interact, false },
    { 0, "player", Plain, Interact, false },
    { 0, "dead foreign player", Dead, Color, false, kNameGrey },
    { 0, "dead NPC", DeadNpc, Color, false, kNameGrey },
    { 0, "protected pair", Protected, Color, false, kNameWhite },
    { 0, "foreign player, PVP on", ForeignPvp, Color, false, kNameOrange },
    { 0, "foreign player, PVP off", Foreign, Color, false, kNamePale },
    { 0, "bounty link", Bounty, Color, false, kNameOrange },
    { 0, "guild-war link", GuildWar, Color, false, kNameRed },
    { 0, "FPK 31", Pk31, Color, false, kNameBlack },
    { 0, "FPK 30.1", Pk30, Color, false, kNameRed },
    { 0, "FPK 3.1", Pk3, Color, false, kNamePale },
    { 0, "illegal", Illegal, Color, false, kNameOrange },
    { 0, "illegal self", SelfIllegal, Color, false, kNamePale },
    { 0, "resource", Resource, Color, false, kNameOchre },
    { 0, "NPC of one force", NpcFriend, Color, false, kNameGreen },
    { 0, "aggressive NPC without force", NpcNeutralAggressive, Color, false, kNamePale },
    { 0, "aggressive NPC", NpcAggressive, Color, false, kNameRed },
    { 0, "NPC of another force", NpcEnemy, Color, false, kNamePale },
    { 0, "foreign player", Foreign, Test1, false },
    { 0, "same force", Plain, Test2, true },
    { 0, "same force", Plain, Test3, false },
    { 0, "any", Plain, Flag1, true },
    { 0, "any", Plain, Flag2, false },

    // Policy 1: force war with duels; the region's own force is spared.
    { 1, "foreign player, PVP on, region of her force", ForeignPvpRegionHers, Attack, false },
    { 1, "foreign player, PVP on, region of my force", ForeignPvpRegionMine, Attack, true },
    { 1, "foreign player, PVP off", Foreign, Attack, false },
    { 1, "foreign player, PVP on, protected", ForeignPvpProtected, Attack, false },
    { 1, "same force, kill mode", PkKill, Attack, false },
    { 1, "duel", Duel, Attack, true },
    { 1, "bounty link", Bounty, Attack, true },
    { 1, "NPC of another force", NpcEnemy, Attack, true },
    { 1, "dead foreign player", Dead, Attack, false },
    { 1, "duel", Duel, Help, false },
    { 1, "wanted", Pk6, Help, false },
    { 1, "illegal", Illegal, Help, false },
    { 1, "same force", Plain, Help, true },
    { 1, "ownerless pet", OwnerlessPet, Help, true },
    { 1, "player", Plain, Interact, false },
    { 1, "NPC of one force", NpcFriend, Interact, true },
    { 1, "illegal self", SelfIllegal, Color, false, kNameOrange },
    { 1, "illegal", Illegal, Color, false, kNamePale },
    { 1, "NPC of force 2", NpcForce2, Color, false, kNameRed },
    { 1, "aggressive NPC of force 4", NpcAggressiveForce4, Color, false, kNameRed },
    { 1, "NPC without force", NpcNeutral, Color, false, kNamePale },
    { 1, "dead NPC", DeadNpc, Color, false, kNameGrey },
    { 1, "foreign player", Foreign, Test3, false },
    { 1, "same force", Plain, Test3, true },
    { 1, "any", Plain, Flag1, true },
    { 1, "any", Plain, Flag2, true },

    // Policy 2: teams by force, coloured by team.
    { 2, "foreign player, PVP off", Foreign, Attack, true },
    { 2, "same force", Plain, Attack, false },
    { 2, "foreign player, protected", ForeignPvpProtected, Attack, false },
    { 2, "dead foreign player", Dead, Attack, false },
    { 2, "pet of a foreign player", ForeignOwnersPet, Help, true },
    { 2, "foreign player", Foreign, Help, false },
    { 2, "NPC of another force", NpcEnemy, Interact, true },
    { 2, "player", Plain, Interact, false },
    { 2, "team colour 0xFF000000", TeamColour, Color, false, { 1, 0, 0, 1 } },
    { 2, "team colour 0x3366CC99", TeamColourMixed, Color, false, { 0x33 / 255.0f, 0x66 / 255.0f, 0xCC / 255.0f, 1 } },
    { 2, "dead foreign player", Dead, Color, false, kNameGrey },
    { 2, "any", Plain, Flag1, false },

    // Policy 3: guilds and unions against everyone.
    { 3, "foreign player, same guild", SameGuild, Attack, false },
    { 3, "foreign player, same union", SameUnion, Attack, false },
    { 3, "foreign player, other union", OtherUnion, Attack, true },
    { 3, "foreign player, no guild", NoGuild, Attack, true },
    { 3, "group member", GroupMember, Attack, false },
    { 3, "NPC of my guild", NpcSameGuild, Attack, false },
    { 3, "NPC of my union", NpcSameUnion, Attack, false },
    { 3, "NPC of another force", NpcEnemy, Attack, true },
    { 3, "same union", SameUnion, Help, true },
    { 3, "other union", OtherUnion, Help, false },
    { 3, "team member", TeamMember, Help, true },
    { 3, "NPC of my guild", NpcSameGuild, Interact, true },
    { 3, "NPC of another force", NpcEnemy, Interact, false },
    { 3, "himself", Himself, Color, false, kNameBlue },
    { 3, "group member", GroupMember, Color, false, kNameBlue },
    { 3, "same guild", SameGuild, Color, false, kNamePale },
    { 3, "no guild", NoGuild, Color, false, kNameOrange },
    { 3, "same union", SameUnion, Color, false, kNamePale },
    { 3, "other union", OtherUnion, Color, false, kNameOrange },
    { 3, "NPC of one force", NpcFriend, Color, false, kNameGreen },
    { 3, "same union", SameUnion, Test1, true },
    { 3, "other union", OtherUnion, Test2, false },

    // Policy 4: policy 0 without bounty or guild war, and forces 0 and 2
    // are spared.
    { 4, "bounty link", Bounty, Attack, false },
    { 4, "guild-war link", GuildWar, Attack, false },
    { 4, "same force, kill mode", PkKill, Attack, true },
    { 4, "defence, FPK 0.11", DefencePk011, Attack, true },
    { 4, "NPC of force 2", NpcForce2, Attack, false },
    { 4, "NPC of force 3", NpcEnemy, Attack, true },
    { 4, "foreign player, PVP on", ForeignPvp, Attack, true },
    { 4, "ownerless pet", OwnerlessPet, Help, true },
    { 4, "FPK 31", Pk31, Color, false, kNameBlack },
    { 4, "any", Plain, Flag1, true },

    // Policy 5: anything with a force, dead or alive.
    { 5, "ownerless pet", OwnerlessPet, Attack, false },
    { 5, "ownerless pet", OwnerlessPet, Help, false },
    { 5, "dead foreign player", Dead, Attack, true },
    { 5, "invalid target", InvalidTarget, Attack, true },
    { 5, "same force", Plain, Attack, true },
    { 5, "NPC without force", NpcNeutral, Attack, false },
    { 5, "himself", Himself, Attack, false },
    { 5, "own pet", OwnPet, Help, true },
    { 5, "same force", Plain, Help, false },
    { 5, "NPC of another force", NpcEnemy, Interact, true },
    { 5, "himself", Himself, Color, false, kNamePale },
    { 5, "same force", Plain, Color, false, kNameRed },
    { 5, "dead foreign player", Dead, Color, false, kNameGrey },
    { 5, "same force", Plain, Test1, false },

    // Policy 6: forces fight; group and team stay friends.
    { 6, "foreign player", Foreign, Attack, true },
    { 6, "same force", Plain, Attack, false },
    { 6, "foreign group member", [](Scene& s) { GroupMember(s); Foreign(s); }, Attack, false },
    { 6, "NPC of my guild", NpcSameGuild, Attack, false },
    { 6, "NPC of another force", NpcEnemy, Attack, true },
    { 6, "foreign team member", [](Scene& s) { TeamMember(s); Foreign(s); }, Help, true },
    { 6, "foreign player", Foreign, Help, false },
    { 6, "foreign player", Foreign, Color, false, kNameOrange },
    { 6, "same force", Plain, Color, false, kNamePale },
    { 6, "himself", Himself, Color, false, kNameBlue },
    { 6, "same force", Plain, Test1, true },
    { 6, "same force", Plain, Test2, false },

    // Policy 7: everyone outside the group.
    { 7, "same force", Plain, Attack, true },
    { 7, "group member", GroupMember, Attack, false },
    { 7, "team member", TeamMember, Attack, true },
    { 7, "NPC of one force", NpcFriend, Attack, true },
    { 7, "NPC without force", NpcNeutral, Attack, false },
    { 7, "team member", TeamMember, Help, false },
    { 7, "group member", GroupMember, Help, true },
    { 7, "team member", TeamMember, Color, false, kNameBlue },
    { 7, "same guild", SameGuild, Color, false, kNamePale },
    { 7, "foreign player", Foreign, Color, false, kNameOrange },
    { 7, "foreign player", Foreign, Test1, true },

    // Policy 8: siege battles by catapult type.
    { 8, "catapult types 2.5 and 2.49", CatapultsRounded, Attack, true },
    { 8, "catapult types 2.49 and 1.5", CatapultsOneType, Attack, false },
    { 8, "catapults, other without force", CatapultsNoForce, Attack, false },
    { 8, "catapult type not a number", CatapultsNotANumber, Attack, false },
    { 8, "catapult of my pet", CatapultFromPet, Attack, true },
    { 8, "catapult of an ownerless pet", CatapultFromOwnerlessPet, Attack, false },
    { 8, "dead catapult", [](Scene& s) { CatapultsRounded(s); s.other->SetFloat(FHP, 0); }, Attack, true },
    { 8, "ownerless pet", OwnerlessPet, Attack, false },
    { 8, "own pet", OwnPet, Help, true },
    { 8, "same force", Plain, Help, false },
    { 8, "own pet", OwnPet, Color, false, kNameRed },
    { 8, "NPC without force", NpcNeutral, Interact, true },

    // Policy 9: troops inside the forces.
    { 9, "NPC with troops 0", NpcTroops0, Attack, true },
    { 9, "NPC with troops 0 and no force", NpcTroops0Neutral, Attack, false },
    { 9, "NPC of my troops", NpcSameTroops, Attack, false },
    { 9, "same force, other troops", OtherTroops, Attack, true },
    { 9, "same force, same troops", SameTroops, Attack, false },
    { 9, "same force, bounty link", Bounty, Attack, true },
    { 9, "foreign player, PVP on, other troops", ForeignPvpOtherTroops, Attack, true },
    { 9, "foreign player, PVP off, other troops", [](Scene& s) { Foreign(s); OtherTroops(s); }, Attack, false },
    { 9, "group member, other troops", [](Scene& s) { GroupMember(s); OtherTroops(s); }, Attack, false },
    { 9, "same troops", SameTroops, Help, true },
    { 9, "other troops", OtherTroops, Help, false },
    { 9, "ownerless pet", OwnerlessPet, Help, true },
    { 9, "NPC of my troops", NpcSameTroops, Interact, true },
    { 9, "NPC with troops 0", NpcTroops0, Interact, false },
    { 9, "other troops", OtherTroops, Color, false, kNameRed },
    { 9, "bounty link", Bounty, Color, false, kNameOrange },
    { 9, "NPC of my troops", NpcSameTroops, Color, false, kNamePale },
    { 9, "NPC with troops 0", NpcTroops0, Color, false, kNameRed },
    { 9, "resource", Resource, Color, false, kNameOchre },
    { 9, "same force, other troops", OtherTroops, Test1, false },
    { 9, "same force, same troops", SameTroops, Test2, true },
};
// clang-format on

const char* const kOperationNames[] = {
    "MayAttack", "MayHelp", "MayInteract", "RelationTest1", "RelationTest2", "RelationTest3",
    "RuleFlag1", "RuleFlag2", "NameColor",
};

// A live engine with two players in play, shared by the table's rows and by the plain tests
// further down. Units, play state and catapult table depend on each other, so the order of setting
// up and taking down matters.
class RelationPolicies : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        engine = std::make_unique<KGameEngine>();
        ASSERT_TRUE(engine->Init());
        // The level goes into the engine's server settings, which is where the policies find it.
        engine->serverInts[GSI_PlayerProtectLvl] = kProtectLevel;
        scene.engine = engine.get();
        scene.self = scene.Spawn(kSelfId);
        scene.other = scene.Spawn(kOtherId);
        // Entering play empties the model, so the player's unit comes after.
        SetClientState(CS_InGame, true);
        // Group and team count only for this unit. Builders that swap scene.self leave it alone,
        // so the player stays the player even when his pet acts.
        GetInGameState().playerUnit = scene.self;
        // Catapult types 2 and 3 share group 1 but not their force.
        catapultTypes[0].type = 2;
        catapultTypes[0].group = 1;
        catapultTypes[0].force = 2;
        catapultTypes[1].type = 3;
        catapultTypes[1].group = 1;
        catapultTypes[1].force = 1;
        // The table is global and keeps pointers to the entries of this fixture, found by type
        // number.
        catapultTypeByType.setLastWins(2, &catapultTypes[0]);
        catapultTypeByType.setLastWins(3, &catapultTypes[1]);
    }
    void TearDown() override
    {
        // The table's pointers lead into this object, so they have to go before it does. The play
        // state in turn refers to the engine's units and is emptied before the engine shuts down;
        // the base class comes last, as it came first in SetUp.
        FreeCatapultTypeTable();
        GetInGameState().ResetModel();
        engine->Shutdown();
        engine.reset();
        GameCoreTest::TearDown();
    }

    std::unique_ptr<KGameEngine> engine;
    Scene scene;
    CatapultTypeInfo catapultTypes[2];
};

// The parameter is added here and not in RelationPolicies, so that the plain tests can share the
// fixture without needing a row.
class RelationPolicyCases : public RelationPolicies, public ::testing::WithParamInterface<Case> { };

// GoogleTest finds this through the namespace of Case, so the two must stay together. Without it a
// failing row would be printed as raw bytes.
void PrintTo(const Case& row, std::ostream* out)
{
    *out << "policy " << row.policy << ", " << row.scenario << ", " << kOperationNames[row.operation];
}

// Compares exactly. This works for the team colours because the rows divide the same bytes by
// 255.0f, so a policy has to compute them the same way.
bool SameColor(const KColor& a, const KColor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

TEST_P(RelationPolicyCases, AnswersAsItsRuleSays)
{
    const Case& row = GetParam();
    // Must come before self and other are read, as some builders replace the scene's pointers.
    row.build(scene);
    const RelationPolicy* policy = RelationPolicyTable::Find(row.policy);
    ASSERT_NE(policy, nullptr);
    const KUnit* self = scene.self;
    const KUnit* other = scene.other;
    bool answer = false;
    switch (row.operation) {
    // The one question that takes the region's force; the builders for policy 1 set it.
    case Attack: answer = policy->MayAttack(self, other, scene.regionForce); break;
    case Help: answer = policy->MayHelp(self, other); break;
    case Interact: answer = policy->MayInteract(self, other); break;
    case Test1: answer = policy->RelationTest1(self, other); break;
    case Test2: answer = policy->RelationTest2(self, other); break;
    case Test3: answer = policy->RelationTest3(self, other); break;
    case Flag1: answer = policy->RuleFlag1(other); break;
    case Flag2: answer = policy->RuleFlag2(); break;
    // Compares the colour itself and returns, since the row's yes-or-no answer means nothing here.
    case Color: {
        const KColor color = policy->NameColor(self, other);
        EXPECT_TRUE(SameColor(color, row.color)) << color.r << ' ' << color.g << ' ' << color.b << ' ' << color.a;
        return;
    }
    }
    EXPECT_EQ(answer, row.answer);
}

INSTANTIATE_TEST_SUITE_P(Rows, RelationPolicyCases, ::testing::ValuesIn(kRelationCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest takes only letters, digits and underscores in a name and
                             // wants names to be unique, so other characters become underscores
                             // and the index is added at the end. The first row becomes
                             // P0_MayAttack_same_force__kill_mode_0.
                             std::string name = "P" + std::to_string(info.param.policy) + "_"
                                 + kOperationNames[info.param.operation] + "_";
                             // The cast matters because isalnum is undefined for a negative char.
                             for (const char* c = info.param.scenario; *c; ++c)
                                 name += std::isalnum(uint8_t(*c)) ? *c : '_';
                             return name + "_" + std::to_string(info.index);
                         });

// The mend: region files are outside data, and their rule is passed on
// unchecked.
TEST(RelationPolicyTable, OnlyRulesZeroToNineNameAPolicy)
{
    // The values next to the table and the two extremes of the type must all give null instead of
    // reading beyond it.
    for (int32_t rule : { -1, 10, 11, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max() })
        EXPECT_EQ(RelationPolicyTable::Find(rule), nullptr) << rule;
    for (int32_t rule = 0; rule < RelationPolicyTable::kCount; ++rule) {
        ASSERT_NE(RelationPolicyTable::Find(rule), nullptr) << rule;
        // Compares with the earlier rules, so two rules that share one policy object would be
        // noticed.
        for (int32_t earlier = 0; earlier < rule; ++earlier)
            EXPECT_NE(RelationPolicyTable::Find(rule), RelationPolicyTable::Find(earlier)) << rule;
    }
}

namespace {

// The play state's region map on a 2 x 2 level of 100-unit sectors: one
// region over x 0 to 100 (rule 5, force 2) and the given rule elsewhere;
// emptied again afterwards.
class PlayRegions {
public:
    explicit PlayRegions(int32_t outsideRule)
    {
        map.defaultPlayerRule = outsideRule;
        MapRegion east;
        east.name = "East";
        east.player_rule = 5;
        east.force = 2;
        east.min = { 0, -100, 0 };
        east.max = { 100, 100, 0 };
        map.regions.Push(east);
        level.width = 2;
        level.length = 2;
        level.zoneSize = 100;
        // Comes last, since it works from the regions, the default rule and the level's size set
        // above.
        map.Build(&level);
    }
    // The map belongs to the play state and outlives this object, so the region and the default
    // rule are taken back out.
    ~PlayRegions()
    {
        map.Clear();
        map.defaultPlayerRule = 0;
    }

    KRegionMap& map { GetInGameState().regionMap };
    KLevel level;
};

} // namespace

TEST_F(RelationPolicies, ThePolicyIsTheRuleAtTheUnitsPositionAndARuleOutsideTheTableRefuses)
{
    // At x 10 the region's rule 5 applies. At x -10 no region does, so the default rule 12 is
    // used, which has no policy, and CanAttack answers no for the null policy.
    PlayRegions regions(12);
    EXPECT_EQ(RelationPolicyTable::FindAt({ 10, 0, 0 }), RelationPolicyTable::Find(5));
    scene.other->location = { -10, 0, 0 };
    const RelationPolicy* policy = RelationPolicyTable::FindAt(scene.other->location);
    EXPECT_EQ(policy, nullptr);
    EXPECT_FALSE(GetInGameState().CanAttack(policy, scene.self, scene.other, regions.map.ForceAt({ 10, 0, 0 })));
    // Takes effect without another Build, so the default rule is read at each lookup.
    regions.map.defaultPlayerRule = 0;
    EXPECT_EQ(RelationPolicyTable::FindAt({ -10, 0, 0 }), RelationPolicyTable::Find(0));
}

TEST_F(RelationPolicies, CanAttackRefusesWhatIsMissing)
{
    const RelationPolicy* policy = RelationPolicyTable::Find(5);
    const InGameState& play = GetInGameState();
    scene.other->SetInt(IForce, 2);
    // The same call with nothing missing is allowed, so each refusal below is due to the one null
    // it passes.
    EXPECT_TRUE(play.CanAttack(policy, scene.self, scene.other, 0));
    EXPECT_FALSE(play.CanAttack(nullptr, scene.self, scene.other, 0));
    EXPECT_FALSE(play.CanAttack(policy, nullptr, scene.other, 0));
    EXPECT_FALSE(play.CanAttack(policy, scene.self, nullptr, 0));
}

TEST_F(RelationPolicies, CanAttackJudgesATotemByItsOwner)
{
    // Policy 5 refuses an absent pet owner, so the true below is the totem rule's.
    const RelationPolicy* policy = RelationPolicyTable::Find(5);
    const InGameState& play = GetInGameState();
    scene.other->SetInt(ICurTotemOwnerGUID, kAbsentId);
    // A totem whose owner is out of view may be attacked, unlike a pet in the same position.
    EXPECT_TRUE(play.CanAttack(policy, scene.self, scene.other, 0));

    KUnit* owner = scene.Spawn(kOwnerId);
    // Policy 5 attacks only what has a force. The totem itself still has force 1, so the refusal
    // shows that the owner is judged in its place; with the owner at force 3 the attack is allowed
    // again.
    owner->SetInt(IForce, 0);
    scene.other->SetInt(ICurTotemOwnerGUID, kOwnerId);
    EXPECT_FALSE(play.CanAttack(policy, scene.self, scene.other, 0));
    owner->SetInt(IForce, 3);
    EXPECT_TRUE(play.CanAttack(policy, scene.self, scene.other, 0));
    // The player's own totem.
    scene.other->SetInt(ICurTotemOwnerGUID, kSelfId);
    // The owner is now the attacker himself, whom policy 5 never lets him attack.
    EXPECT_FALSE(play.CanAttack(policy, scene.self, scene.other, 0));
}

TEST_F(RelationPolicies, CanAttackPassesTheRegionForceOn)
{
    const RelationPolicy* policy = RelationPolicyTable::Find(1);
    scene.other->SetInt(IForce, 2);
    scene.Pvp(true);
    // The other player is of force 2, so policy 1 spares her in a region of force 2 but not in one
    // of force 3. A region force lost on the way would make both answers the same.
    EXPECT_FALSE(GetInGameState().CanAttack(policy, scene.self, scene.other, 2));
    EXPECT_TRUE(GetInGameState().CanAttack(policy, scene.self, scene.other, 3));
}

TEST_F(RelationPolicies, GroupAndTeamCountOnlyForThePlayersOwnUnit)
{
    InGameState& play = GetInGameState();
    KUnit* third = scene.Spawn(kOwnerId);
    // One unit joins the group and a different one the team, so a mix-up of the two parties would
    // show in the checks below.
    JoinGroup(kOtherId);
    JoinTeam(kOwnerId);
    EXPECT_TRUE(play.IsInMyGroup(scene.self, scene.other));
    EXPECT_FALSE(play.IsInMyGroup(scene.self, third));
    EXPECT_TRUE(play.IsInMyTeam(scene.self, third));
    EXPECT_FALSE(play.IsInMyTeam(scene.self, scene.other));
    // The other is in the group, but the asking unit is not the player's, and the group is the
    // player's alone.
    EXPECT_FALSE(play.IsInMyGroup(third, scene.other));
    EXPECT_FALSE(play.IsInMyGroup(scene.self, nullptr));
    // A member out of view is nobody, not a null unit.
    JoinGroup(kAbsentId);
    EXPECT_FALSE(play.IsInMyGroup(scene.self, nullptr));
    // Without a player unit nobody's group can be meant, even for a pair that was accepted above.
    play.playerUnit = nullptr;
    EXPECT_FALSE(play.IsInMyGroup(scene.self, scene.other));
}

// Constants in the code and values in the registry are kept separately, so they could drift apart.
// Names are looked up as text and must be spelled as the registry spells them, "EPK_Propected"
// included.
TEST(RelationPolicyNames, TheConstantsAreTheEnumRegistrysValues)
{
    struct Name {
        const char* name;
        int32_t value;
    };
    for (Name name : { Name { "GSI_PlayerProtectLvl", GSI_PlayerProtectLvl }, Name { "GSI_EnablePVP", GSI_EnablePVP },
                       Name { "EPK_Propected", EPK_Propected }, Name { "EPK_Defence", EPK_Defence },
                       Name { "EPK_Kill", EPK_Kill }, Name { "EPK_Guild", EPK_Guild },
                       Name { "UC_Resource", UC_Resource }, Name { "NPCAggressive", NPCAggressive } })
        EXPECT_EQ(FindEnumValue(name.name), name.value) << name.name;
}
