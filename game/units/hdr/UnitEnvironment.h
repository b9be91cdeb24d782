#pragma once
// What the units need of the play state, the actor viewer and the game
// engine, which live above this module. The owners fill it in (the play
// state while it is current, the game engine at start-up); tests set it
// directly. A default environment is "no play state, no viewer, no engine".
// The game's fill copies what exists of its owners on each read.
// Only what the unit code reads is here.

#include "KArray.h"
#include "KVector.h"

#include <cstdint>
#include <functional>

class KGeom;
class KTexture;
class KUnit;
class KUnitAction;

// A camera shake request: strength, duration and wait before it starts.
struct CameraShake {
    float intensity { 0 };
    float life { 0 };
    float wait { 0 };
};

// A talisman row's particle: typeKnown false when no row has the type;
// particle null when the level has no row or the row no particle.
struct TalismanParticle {
    bool typeKnown { false };
    KGeom* particle { nullptr };
};

struct UnitEnvironment {
    /// \name The play state
    bool playStateCurrent { false };
    KUnit* playerUnit { nullptr };
    bool inTianGong { false };
    KVector playCameraLocation {};
    // Gives the play camera the shake.
    std::function<void(const CameraShake& shake)> playCameraShake;
    // Clears the play state's record of the player's jump.
    std::function<void()> clearPlayerJump;

    /// \name The actor viewer, when it is the current state and exists
    CameraShake* viewerShake { nullptr };

    /// \name The game engine
    KUnitAction* attackLoopAction { nullptr };
    // The level effect geometries of held tools by item level; null for
    // none.
    const KArray<KGeom*>* itemLevelEffects { nullptr };
    KGeom* toolTailEffect { nullptr };
    KTexture* toolTailDefTex { nullptr };
    // serverFloats[GSF_LandDmgSpeed].
    float landDamageSpeed { 0 };
    // How far a ground move may stray from its expected position.
    float forceValidDist { 0 };
    // Sends message 299 on the game connection with its one u16 field.
    std::function<void(uint16_t speed)> sendLandDamage;
    // Sends message 1213 on the game connection with the unit id as a u32.
    std::function<void(uint32_t unitId)> sendBoothQuery;
    // Drops the play state's booth record of the unit, if it has one.
    std::function<void(uint32_t unitId)> removeBooth;
    // The marker geometries; null shows an effect without geometry.
    KGeom* lootEffect { nullptr };
    KGeom* vipEffect { nullptr };
    KGeom* questGiverEffect { nullptr };
    KGeom* questInvGiverEffect { nullptr };
    KGeom* questRewardEffect { nullptr };
    KGeom* questInvRewardEffect { nullptr };
    KGeom* questDirectEffect { nullptr };
    // The talisman table's particle of (type, level).
    std::function<TalismanParticle(int32_t type, int32_t level)> findTalismanParticle;
};

// The environment, refreshed by the installed fill first when there is one.
UnitEnvironment& GetUnitEnvironment();

// Copies the owners' current values into the environment; the game installs
// it at start-up. Returns the fill it replaces; null installs none.
using UnitEnvironmentFill = void (*)(UnitEnvironment& environment);
UnitEnvironmentFill InstallUnitEnvironmentFill(UnitEnvironmentFill fill);
