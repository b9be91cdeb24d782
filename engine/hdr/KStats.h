#pragma once
// KStats: the frame statistics. A fixed set of named counters in five groups
// (Global, Level, Client, LevelRender, Physics) that the main loop, the
// level, the client, the scene renderer and the game fill during a frame by
// writing the matching value field below. The client's 2D pass draws the
// counters that are shown as text lines in the top left corner and then
// zeroes every value, so each line shows what one frame added up. The
// command "stat" switches the display, a group or one counter.
//
// Times are seconds from GetHighResTime added up over the frame; counters
// named ...Num are counts. Names compare case-sensitively.

#include "KArray.h"
#include "KString.h"

#include <cstdint>

class KCanvas;

// One named value of a group. Shown when made.
class KStatCounter {
public:
    KStatCounter(const char* name, int32_t indent);
    virtual ~KStatCounter() = default;

    // The value := 0.
    virtual void Reset() = 0;
    // The name, a blank and the value.
    virtual KString Format() const = 0;

    KString name;
    bool shown { true };
    // In units of two line heights.
    int32_t indent { 0 };
};

// A counter bound to a value field of KStats; each kind below only formats.
template <typename Value>
class KStatFieldCounter : public KStatCounter {
public:
    KStatFieldCounter(const char* counterName, int32_t counterIndent, Value& field)
        : KStatCounter(counterName, counterIndent)
        , value(field)
    {
    }
    void Reset() override { value = 0; }
    Value& value;
};

// Shown as "%s %d".
class KStatIntCounter final : public KStatFieldCounter<int32_t> {
public:
    using KStatFieldCounter::KStatFieldCounter;
    KString Format() const override;
};

// Shown as "%s %.3f", a negative value as 0.
class KStatFloatCounter final : public KStatFieldCounter<float> {
public:
    using KStatFieldCounter::KStatFieldCounter;
    KString Format() const override;
};

// Shown as "%s %.6f".
class KStatDoubleCounter final : public KStatFieldCounter<double> {
public:
    using KStatFieldCounter::KStatFieldCounter;
    KString Format() const override;
};

// A named list of counters that owns them. Shown when made.
class KStatGroup {
public:
    KStatGroup() = default;
    ~KStatGroup();
    // NOTE: A group owns its counters, so it is never copied: a copy would
    // delete them a second time.
    KStatGroup(const KStatGroup&) = delete;
    KStatGroup& operator=(const KStatGroup&) = delete;

    // The first counter of that exact name, null when none.
    KStatCounter* FindCounter(const char* counterName) const;

    KString name;
    KArray<KStatCounter*> counters;
    bool shown { true };
};
K_RELOCATABLE(KStatGroup);

class KStats {
public:
    KStats() = default;
    ~KStats() { Clear(); }
    // Counters refer to the value fields of their own registry.
    KStats(const KStats&) = delete;
    KStats& operator=(const KStats&) = delete;

    /// \name Registry
    // Makes the groups and binds every counter to its field, in the fixed
    // order. Counters already registered are left as they are, so running
    // it again (a nested main loop) adds nothing.
    void RegisterCounters();
    // The first group of that exact name, null when none.
    KStatGroup* FindGroup(const char* groupName);
    // Removes every group and counter; the display is hidden again.
    void Clear();

    /// \name Display
    // The command "stat": no token flips the display, a group's name flips
    // that group, a group and one of its counters flip the counter; names
    // that are not registered change nothing. Always answers 0.
    int32_t Toggle(const char* text);
    // Draws the shown lines when the display is on (group names in font 2,
    // counters in font 1, green over yellow), then zeroes every counter and
    // draws the canvas's pending batches.
    void DrawGroup(KCanvas& canvas);
    // Zeroes every counter, shown or not.
    void ResetAll();

    KArray<KStatGroup> groups;
    // Nothing is drawn until "stat" turns it on.
    bool display { false };

    /// \name Values
    // Global
    float frame { 0 };
    int32_t fps { 0 };
    // Level
    double levelCycles { 0 };
    double validateZoneCycles { 0 };
    double actorTickCycles { 0 };
    double dayUpdateCycles { 0 };
    // Client
    double clientCycles { 0 };
    double controllerTickCycles { 0 };
    double curStateTickCycles { 0 };
    double interactionTickCycles { 0 };
    double presentCycles { 0 };
    double draw { 0 };
    double drawBeginCycles { 0 };
    double drawSceneCycles { 0 };
    double drawGUICycles { 0 };
    double drawRenderState { 0 };
    double drawStateCanvas { 0 };
    double GUITick { 0 };
    double drawStateGUI { 0 };
    double drawStateGUITexture { 0 };
    double drawStateGUIText { 0 };
    double drawEndCycles { 0 };
    double rdevTickCycles { 0 };
    double adevTickCycles { 0 };
    double inputProcCycles { 0 };
    // LevelRender
    double levelRenderCycles { 0 };
    double visCheckcycles { 0 };
    int32_t validZoneNum { 0 };
    int32_t visZoneNum { 0 };
    int32_t visTerrainNum { 0 };
    int32_t visOpaqueActorNum { 0 };
    int32_t visTransActorNum { 0 };
    int32_t visParticleNum { 0 };
    int32_t visAntiportalNum { 0 };
    int32_t visLightNum { 0 };
    int32_t visMtlNum { 0 };
    int32_t visTriNum { 0 };
    double ambPassCycles { 0 };
    double underWaterPassCycles { 0 };
    double sunPassCycles { 0 };
    double dynLightPassCycles { 0 };
    double staticMeshCycles { 0 };
    double skelMeshCycles { 0 };
    double particleCycles { 0 };
    double terrainCycles { 0 };
    double terrainDecoCycles { 0 };
    double skyCycles { 0 };
    double waterCycles { 0 };
    double shadowCycles { 0 };
    double postImgCycles { 0 };
    // Physics
    double physicsCycles { 0 };
};

// The program's one registry: empty and hidden until the main loop
// registers its counters.
extern KStats* TheStats;
