#pragma once
// RelationPolicy: who may attack, help or talk to whom, and in which colour
// a unit's name, target marker, radar dot and mouse-over highlight appear.
// Every map region carries a PK rule (the region file's "player_rule"); the
// rule at the judged unit's position chooses one of ten policies from
// RelationPolicyTable. For attacks the caller also passes the region's force
// at that position.
//
// The policies hold no state: each answer is computed afresh from the two
// units' properties, the server settings GSI_EnablePVP and
// GSI_PlayerProtectLvl and, for the group and team tests, the play state.
// `self` is the local player's unit when the client asks, `other` the unit
// judged; neither may be null. The answers only steer the client's own
// choices (cursors, targets, colours, whether a request is sent at all).
//
// MayAttack is meant to be reached through InGameState::CanAttack, which
// judges a totem by its owner. RelationTest1..3 and RuleFlag1..2 have no
// caller in the client; they are kept so that every policy answers all nine.

#include "KVector.h"

#include <cstdint>

class KUnit;

// The server integer settings the policies read (indices of serverInts).
constexpr int32_t GSI_PlayerProtectLvl = 44;
constexpr int32_t GSI_EnablePVP = 133;

// The player's PK mode: the low 8 bits of IPKState. Other values are
// handled as each rule says.
enum KPKState : int32_t {
    EPK_Propected = 1,
    EPK_Defence = 2,
    EPK_Kill = 3,
    EPK_Guild = 4,
};

// The high 16 bits of IClass for gatherable resources.
constexpr int32_t UC_Resource = 2;
// The INPCFlags0 bit of NPCs that attack on sight.
constexpr int32_t NPCAggressive = 22;

/// \name Name colours
constexpr KColor kNameGrey { 0.5f, 0.5f, 0.5f, 1.0f };
constexpr KColor kNameWhite { 1.0f, 1.0f, 1.0f, 1.0f };
constexpr KColor kNamePale { 1.0f, 1.0f, 0.8f, 1.0f };
constexpr KColor kNameBlue { 0.5f, 0.5f, 1.0f, 1.0f };
constexpr KColor kNameGreen { 0.5f, 1.0f, 0.8f, 1.0f };
constexpr KColor kNameOrange { 0.96f, 0.58f, 0.11f, 1.0f };
constexpr KColor kNameRed { 0.95f, 0.4f, 0.37f, 1.0f };
constexpr KColor kNameBlack { 0.0f, 0.0f, 0.0f, 1.0f };
constexpr KColor kNameOchre { 0.941f, 0.816f, 0.5f, 1.0f };

class RelationPolicy {
public:
    virtual ~RelationPolicy() = default;

    /// \name Questions the client asks (operations in slot order)
    // Whether self may attack other; regionForce is the force of the region
    // at other's position (0 outside every region).
    virtual bool MayAttack(const KUnit* self, const KUnit* other, int32_t regionForce) const = 0;
    // Whether self may heal other or cast a helpful skill on it.
    virtual bool MayHelp(const KUnit* self, const KUnit* other) const = 0;
    // Whether self may open other's NPC services; always false for a player.
    virtual bool MayInteract(const KUnit* self, const KUnit* other) const = 0;

    /// \name Answers without a caller
    virtual bool RelationTest1(const KUnit* a, const KUnit* b) const = 0;
    virtual bool RelationTest2(const KUnit* a, const KUnit* b) const = 0;
    virtual bool RelationTest3(const KUnit* a, const KUnit* b) const = 0;
    // The unit is ignored; the answer is the policy's constant.
    virtual bool RuleFlag1(const KUnit* unit) const = 0;
    virtual bool RuleFlag2() const = 0;

    /// \name Colour
    // The colour of other's name as self sees it; grey for a dead unit.
    virtual KColor NameColor(const KUnit* self, const KUnit* other) const = 0;
};

// The ten policies, one per PK rule 0..9, made at static initialisation and
// never changed.
class RelationPolicyTable {
public:
    static constexpr int32_t kCount = 10;

    // The policy of a PK rule; null for a rule outside 0..9. Rules come from
    // region files unchecked, and callers treat null as a refusal.
    [[nodiscard]] static const RelationPolicy* Find(int32_t playerRule);
    // The policy of the PK rule at a world position on the current region
    // map; null when that rule names none.
    [[nodiscard]] static const RelationPolicy* FindAt(const KVector& position);
};
