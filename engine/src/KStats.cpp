/*
 * Keeps the engine's performance figures as plain fields of one KStats object and draws them as
 * text. RegisterCounters ties each row of kCounters to its field through a counter object stored
 * in a named group. Toggle switches the whole display, a group or a single counter, and DrawGroup
 * prints what is switched on and then resets every registered counter. Toggling a group or counter
 * has an effect only once the counters are registered, and after Clear they must be registered
 * again.
 */
#include "KStats.h"

#include "KCanvas.h"

#include "KParse.h"

namespace {

KStats gStats;

// Tells RegisterCounters which of a row's three member pointers is set.
enum class CounterKind { Int, Float, Double };

// One counter of the fixed set: its group, name, indent and value field.
struct CounterRow {
    const char* group;
    const char* name;
    int32_t indent;
    CounterKind kind;
    // Each constructor sets exactly one of these three and the matching kind; the other two stay
    // null and must not be followed.
    int32_t KStats::*intField { nullptr };
    float KStats::*floatField { nullptr };
    double KStats::*doubleField { nullptr };

    // The type of the field picks the constructor, so a table row cannot state the wrong kind. If
    // a field changes from int32_t to float, its row needs no edit and the counter is printed with
    // three decimals.
    constexpr CounterRow(const char* g, const char* n, int32_t i, int32_t KStats::*field)
        : group(g), name(n), indent(i), kind(CounterKind::Int), intField(field) {}
    constexpr CounterRow(const char* g, const char* n, int32_t i, float KStats::*field)
        : group(g), name(n), indent(i), kind(CounterKind::Float), floatField(field) {}
    constexpr CounterRow(const char* g, const char* n, int32_t i, double KStats::*field)
        : group(g), name(n), indent(i), kind(CounterKind::Double), doubleField(field) {}
};

// In registration order; groups are made in the order they first appear.
constexpr CounterRow kCounters[] = {
    { "Global", "frame", 1, &KStats::frame },
    { "Global", "fps", 1, &KStats::fps },
    { "Level", "cycles", 1, &KStats::levelCycles },
    { "Level", "validateZoneCycles", 1, &KStats::validateZoneCycles },
    { "Level", "actorTickCycles", 1, &KStats::actorTickCycles },
    { "Level", "dayUpdateCycles", 1, &KStats::dayUpdateCycles },
    { "Client", "cycles", 1, &KStats::clientCycles },
    { "Client", "controllerTickCycles", 1, &KStats::controllerTickCycles },
    { "Client", "curStateTickCycles", 2, &KStats::curStateTickCycles },
    { "Client", "interactionTickCycles", 1, &KStats::interactionTickCycles },
    { "Client", "presentCycles", 1, &KStats::presentCycles },
    { "Client", "draw", 1, &KStats::draw },
    { "Client", "drawBeginCycles", 2, &KStats::drawBeginCycles },
    { "Client", "drawSceneCycles", 2, &KStats::drawSceneCycles },
    { "Client", "drawGUICycles", 2, &KStats::drawGUICycles },
    { "Client", "drawRenderState", 3, &KStats::drawRenderState },
    { "Client", "drawStateCanvas", 3, &KStats::drawStateCanvas },
    { "Client", "GUITick", 3, &KStats::GUITick },
    { "Client", "drawStateGUI", 3, &KStats::drawStateGUI },
    { "Client", "drawStateGUITexture", 4, &KStats::drawStateGUITexture },
    { "Client", "drawStateGUIText", 4, &KStats::drawStateGUIText },
    { "Client", "drawEndCycles", 2, &KStats::drawEndCycles },
    { "Client", "rdevTickCycles", 1, &KStats::rdevTickCycles },
    { "Client", "adevTickCycles", 1, &KStats::adevTickCycles },
    { "Client", "inputProcCycles", 1, &KStats::inputProcCycles },
    { "LevelRender", "cycles", 1, &KStats::levelRenderCycles },
    { "LevelRender", "visCheckcycles", 1, &KStats::visCheckcycles },
    { "LevelRender", "validZoneNum", 1, &KStats::validZoneNum },
    { "LevelRender", "visZoneNum", 1, &KStats::visZoneNum },
    { "LevelRender", "visTerrainNum", 1, &KStats::visTerrainNum },
    { "LevelRender", "visOpaqueActorNum", 1, &KStats::visOpaqueActorNum },
    { "LevelRender", "visTransActorNum", 1, &KStats::visTransActorNum },
    { "LevelRender", "visParticleNum", 1, &KStats::visParticleNum },
    { "LevelRender", "visAntiportalNum", 1, &KStats::visAntiportalNum },
    { "LevelRender", "visLightNum", 1, &KStats::visLightNum },
    { "LevelRender", "visMtlNum", 1, &KStats::visMtlNum },
    { "LevelRender", "visTriNum", 1, &KStats::visTriNum },
    { "LevelRender", "ambPassCycles", 1, &KStats::ambPassCycles },
    { "LevelRender", "underWaterPassCycles", 1, &KStats::underWaterPassCycles },
    { "LevelRender", "sunPassCycles", 1, &KStats::sunPassCycles },
    { "LevelRender", "dynLightPassCycles", 1, &KStats::dynLightPassCycles },
    { "LevelRender", "staticMeshCycles", 1, &KStats::staticMeshCycles },
    { "LevelRender", "skelMeshCycles", 1, &KStats::skelMeshCycles },
    { "LevelRender", "particleCycles", 1, &KStats::particleCycles },
    { "LevelRender", "terrainCycles", 1, &KStats::terrainCycles },
    { "LevelRender", "terrainDecoCycles", 1, &KStats::terrainDecoCycles },
    { "LevelRender", "skyCycles", 1, &KStats::skyCycles },
    { "LevelRender", "waterCycles", 1, &KStats::waterCycles },
    { "LevelRender", "shadowCycles", 1, &KStats::shadowCycles },
    { "LevelRender", "postImgCycles", 1, &KStats::postImgCycles },
    { "Physics", "cycles", 1, &KStats::physicsCycles },
};

// Font entries of the display.
constexpr int32_t kGroupFont = 2;
constexpr int32_t kCounterFont = 1;

} // namespace

KStats* TheStats = &gStats;

// ---------------------------------------------------------------------------
// Counters and groups

KStatCounter::KStatCounter(const char* counterName, int32_t counterIndent)
    : name(counterName)
    , indent(counterIndent)
{
}

KString KStatIntCounter::Format() const
{
    KString text;
    return KString::Format(text, "%s %d", name.Text(), value);
}

// A negative value is shown as 0.000; the stored value is left alone.
KString KStatFloatCounter::Format() const
{
    KString text;
    return KString::Format(text, "%s %.3f", name.Text(), value < 0 ? 0.0 : double(value));
}

KString KStatDoubleCounter::Format() const
{
    KString text;
    return KString::Format(text, "%s %.6f", name.Text(), value);
}

// The group owns its counters: whatever is pushed into it must come from new and be deleted
// nowhere else.
KStatGroup::~KStatGroup()
{
    for (KStatCounter* counter : counters)
        delete counter;
}

// Names are unique only within a group: "cycles" exists in Level, Client, LevelRender and Physics,
// so a counter is looked up through its group.
KStatCounter* KStatGroup::FindCounter(const char* counterName) const
{
    for (KStatCounter* counter : counters) {
        if (counter->name.Equals(counterName))
            return counter;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Registry

void KStats::RegisterCounters()
{
    // Row order is display order. The "frame" row creates the group "Global" at the end of the
    // list, and the "fps" row then finds it and joins it.
    for (const CounterRow& row : kCounters) {
        KStatGroup* group = FindGroup(row.group);
        if (!group) {
            // The group is looked up afresh for each row, so no pointer into the array is used
            // after a later insertion.
            group = groups.InsertOne(groups.Count());
            group->name = row.group;
        }
        // NOTE: A nested main loop runs this again; it must not bind the
        // same fields twice.
        if (group->FindCounter(row.name))
            continue;
        KStatCounter* counter = nullptr;
        switch (row.kind) {
        case CounterKind::Int:
            // Selects this object's own field through the row's member pointer.
            counter = new KStatIntCounter(row.name, row.indent, this->*row.intField);
            break;
        case CounterKind::Float:
            counter = new KStatFloatCounter(row.name, row.indent, this->*row.floatField);
            break;
        case CounterKind::Double:
            counter = new KStatDoubleCounter(row.name, row.indent, this->*row.doubleField);
            break;
        }
        group->counters.Push(counter);
    }
}

// The result points into the groups array, so it should not be kept across an insertion or Clear.
// An unknown name gives null.
KStatGroup* KStats::FindGroup(const char* groupName)
{
    for (KStatGroup& group : groups) {
        if (group.name.Equals(groupName))
            return &group;
    }
    return nullptr;
}

// Discarding the groups also loses which groups and counters were switched on or off.
void KStats::Clear()
{
    groups.Destroy();
    display = false;
}

// ---------------------------------------------------------------------------
// Display

int32_t KStats::Toggle(const char* text)
{
    // Null counts as empty text, which flips the whole display. "Client" flips that group, "Client
    // draw" one counter in it. An unknown name changes nothing, and the result is 0 in every case.
    const char* cursor = text ? text : "";
    KString groupName;
    if (!ParseToken(&cursor, groupName)) {
        display = !display;
        return 0;
    }
    KStatGroup* group = FindGroup(groupName.Text());
    if (!group)
        return 0;
    KString counterName;
    if (!ParseToken(&cursor, counterName)) {
        group->shown = !group->shown;
        return 0;
    }
    if (KStatCounter* counter = group->FindCounter(counterName.Text()))
        counter->shown = !counter->shown;
    return 0;
}

// A counter appears only if the display, its group and the counter itself are all switched on.
void KStats::DrawGroup(KCanvas& canvas)
{
    if (display) {
        const KColor green { 0, 1, 0, 1 };
        const KColor yellow { 1, 1, 0, 1 };
        int32_t unused = 0;
        int32_t line = 0;
        // Only the height matters here. The group font's height spaces the counter lines too,
        // although they use another font.
        canvas.MeasureText("", kGroupFont, unused, line);
        int32_t y = 0;
        for (const KStatGroup& group : groups) {
            if (!group.shown)
                continue;
            canvas.DrawText(group.name.Text(), 0, y, kGroupFont, green, yellow, 0, false);
            y += line;
            for (const KStatCounter* counter : group.counters) {
                if (!counter->shown)
                    continue;
                KString text = counter->Format();
                // Each indent level moves the text right by two line heights: indent 2 with a
                // height of 10 starts at x 40.
                canvas.DrawText(text.Text(), counter->indent * line * 2, y, kCounterFont, green, yellow, 0, false);
                y += line;
            }
        }
    }
    // Stands outside the display test, so counters are reset on each call even when nothing is
    // drawn. Inside it, figures that add up would keep growing while the display is off and be
    // wrong when it is switched on.
    ResetAll();
    canvas.Flush();
}

// Takes in hidden groups and counters as well, so one switched on later starts from the same reset
// as the others.
void KStats::ResetAll()
{
    for (KStatGroup& group : groups) {
        for (KStatCounter* counter : group.counters)
            counter->Reset();
    }
}
