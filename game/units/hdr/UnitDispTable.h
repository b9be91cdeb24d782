#pragma once
// The unit display table: what a display id (unit property IDisplayID)
// stands for. One UnitDispInfo per row of the file named by the game
// engine's unitDispIdTable, with its nine part tables, and the evil table
// (evilTable) whose rows replace a unit's own appearance for a while.
//
// Rules for users:
// - Look records up only through the Find... functions; they never insert,
//   and an unknown id gives null. There is no fallback inside the table:
//   callers that must show something ask again for display 0.
// - Pointers handed out stay valid until FreeUnitDispIdTable.
// - A display's geometry is not loaded with the table (unless its row says
//   geomLoad). Call RequestLoad for a display that is not `loaded`, keep the
//   record and apply it once `loaded` reads true; the game engine's tick runs
//   SweepUnitDispLoads, which marks finished loads and releases a geometry
//   nobody else has referenced for ten minutes (one per sweep).
//
// Everything here runs on the main thread, except UnitDispLoadJob::Run on
// the worker thread, which touches only the geometry's reference count.

#include "KArray.h"
#include "KMap.h"
#include "KName.h"
#include "KPawn.h"
#include "KString.h"
#include "KVector.h"
#include "KWorker.h"
#include "RecordContainers.h"

#include <cstdint>

class KGeom;
class KMaterial;
class KObject;
class KUnitAction;
struct UnitDispInfo;

/// \name Part records (keyed by their part id in the display's maps)
// A name of index 0 means "no part"; a null material means none.
struct HairPartInfo {
    int32_t id { 0 };
    KName sec_name0;
    KMaterial* sec_mat0 { nullptr };
    int32_t validCreateChar { 0 };      // 2: offered by character creation
    bool quickdraw { false };
    KString hair_Icon;
};
struct HeadPartInfo {
    int32_t id { 0 };
    KName sec_name;
    KMaterial* sec_mat { nullptr };
    KString head_Icon;
    int32_t validCreateChar { 0 };      // 2: offered by character creation
    bool quickdraw { false };
};
struct HatPartInfo {
    int32_t id { 0 };
    KName sec_name;
    KMaterial* sec_mat { nullptr };
    bool show_h0 { false };
    bool show_h1 { false };
};
struct BodyPartInfo {
    int32_t id { 0 };
    KName sec_name;
    KMaterial* sec_mat { nullptr };
    bool show_cuff { false };
    bool show_leg { false };
};
struct HandPartInfo {
    int32_t id { 0 };
    KName sec_name;
    KMaterial* sec_mat { nullptr };
    KName sec_name_cuff;
    KMaterial* sec_mat_cuff { nullptr };
};
struct FootPartInfo {
    int32_t id { 0 };
    KName sec_name;
    KMaterial* sec_mat { nullptr };
    KName sec_name_leg;
    KMaterial* sec_mat_leg { nullptr };
};
// Glass (columns sec_name0, sec_mat0), mouth and back (sec_name, sec_mat).
struct FashionPartInfo {
    int32_t id { 0 };
    KName sec_name;
    KMaterial* sec_mat { nullptr };
};
K_RELOCATABLE(HairPartInfo);
K_RELOCATABLE(HeadPartInfo);

// A default part of body section 0, 1 or 2 (sec01..sec03): the cell's text
// names both the mesh part and its material, and the entry exists only when
// that text names a KMaterial.
struct DefaultSectionEntry {
    int32_t section { 0 };
    KName name;
    KMaterial* material { nullptr };
};
K_RELOCATABLE(DefaultSectionEntry);

// The background load of one display's geometry. A new job is done; queued
// only through UnitDispInfo::RequestLoad.
class UnitDispLoadJob : public KJob {
public:
    explicit UnitDispLoadJob(UnitDispInfo* display) : display(display) { }
    // On the worker thread: the table's reference on the geometry (the first
    // one loads it in the background).
    void Run() override;
    // Queues the job when it is done (not already queued or running) and
    // lists the display as pending; false when it was left alone.
    bool Queue();

    UnitDispInfo* display { nullptr };
};

// One display id. Made by LoadUnitDispIdTable, owned by the table.
struct UnitDispInfo {
    // Asks for the background load of the geometry; nothing when `loaded`
    // or when the load is already queued or running.
    void RequestLoad();

    int32_t id { 0 };
    KGeom* geom { nullptr };
    UnitDispLoadJob* loadJob { nullptr };      // owned
    bool loaded { false };                     // true while the table holds a reference on geom
    bool geomLoad { false };                   // loaded with the table, never released by the sweep
    float idleTime { 0 };                      // seconds with no reference but the table's
    bool static_ { false };                    // column "static"
    bool crawl { false };
    bool forRide { false };
    float height { 0 };
    float radius { 0 };
    float nh { 0 };                            // the cell times scale
    float walk_speed { 0 };
    float run_speed { 0 };
    float rush_speed { 0 };
    float scale { 0 };
    float zoomScale { 0 };
    float child_scale { 1 };                   // 0 or less in the file reads as 1
    float mount_scale { 1 };                   // 0 or less in the file reads as 1
    bool show_wp { false };
    KVector cameraLoc {};
    KRotator cameraRot {};                     // 16-bit angle units; roll always 0
    float portraitScale { 0 };
    float unitFrameScale { 0 };
    KName default_sec;
    KObject* default_mat { nullptr };
    KGeom* attach_geom[8] {};
    KName attach_bone[8] {};
    MoveAnim walkAnims {};
    MoveAnim swimAnims {};
    MoveAnim flyAnims {};
    KName walkFrontRun;
    KName walkBackRun;
    bool attackISDouble { false };
    KUnitAction* attackLoopAction { nullptr }; // null: the game engine's
    KUnitAction* sel_act { nullptr };
    KArray<HairPartInfo> createHairParts;      // validCreateChar 2, file order
    KArray<HeadPartInfo> createHeadParts;      // validCreateChar 2, file order
    KMap<int32_t, HairPartInfo> hairParts;
    KMap<int32_t, HeadPartInfo> headParts;
    KMap<int32_t, HatPartInfo> hatParts;
    KMap<int32_t, BodyPartInfo> bodyParts;
    KMap<int32_t, HandPartInfo> handParts;
    KMap<int32_t, FootPartInfo> footParts;
    KMap<int32_t, FashionPartInfo> glassParts;
    KMap<int32_t, FashionPartInfo> mouthParts;
    KMap<int32_t, FashionPartInfo> backParts;
    KArray<DefaultSectionEntry> defaultSections;
};

/// \name The table
// Reads the display table and its part tables. Reports loading progress per
// row (0.3 to 1.0) with one drawn and presented frame each. Records of ids
// already in the table are replaced; the ids are listed in row order and
// sorted at the end.
void LoadUnitDispIdTable(const char* path);
// Re-reads the plain values (flags, sizes, speeds, scales, view camera,
// default sections) of records already in the table; rows of unknown ids are
// skipped.
void ReloadUnitDispIdTable(const char* path);
// Waits for every display's load, drops the table's references and frees
// every record.
void FreeUnitDispIdTable();
// Once per second of frame time: marks finished loads and releases at most
// one geometry idle for more than kUnitDispIdleLimit seconds.
void SweepUnitDispLoads(float frameTime);

// The progress report of the loading screen (CLGE_Loading with one float),
// installed by the game; null reports nothing. Returns the one it replaces.
using UnitDispLoadingReport = void (*)(float progress);
UnitDispLoadingReport InstallUnitDispLoadingReport(UnitDispLoadingReport report);

constexpr float kUnitDispSweepInterval = 1.0f;
constexpr float kUnitDispIdleLimit = 600.0f;

/// \name Lookups (null when the display or the part is unknown)
UnitDispInfo* FindUnitDispInfo(int32_t displayId);
// The first default section entry of the section.
DefaultSectionEntry* FindDefaultPart(int32_t displayId, int32_t section);
HairPartInfo* FindHairPart(int32_t displayId, int32_t partId);
HeadPartInfo* FindHeadPart(int32_t displayId, int32_t partId);
HatPartInfo* FindHatPart(int32_t displayId, int32_t partId);
BodyPartInfo* FindBodyPart(int32_t displayId, int32_t partId);
HandPartInfo* FindHandPart(int32_t displayId, int32_t partId);
FootPartInfo* FindFootPart(int32_t displayId, int32_t partId);
FashionPartInfo* FindGlassPart(int32_t displayId, int32_t partId);
FashionPartInfo* FindMouthPart(int32_t displayId, int32_t partId);
FashionPartInfo* FindBackPart(int32_t displayId, int32_t partId);

/// \name The table's globals
extern KMap<int32_t, UnitDispInfo*> UnitDispMap;   // not owning: FreeUnitDispIdTable frees
extern KArray<uint32_t> UnitDispIdList;            // ascending after a load; may repeat an id
extern KArray<UnitDispInfo*> PendingDispLoads;     // queued, not yet seen done
extern float UnitDispSweepClock;

/// \name The evil table
// The appearance a unit shows while in a catapult form: part ids of the
// unit's own display, tool item ids and levels, and attachments.
struct EvilInfo {
    int32_t id { 0 };
    int32_t hair { 0 };
    int32_t head { 0 };
    int32_t foot { 0 };
    int32_t body { 0 };
    int32_t hand { 0 };
    int32_t hat { 0 };
    int32_t glass { 0 };
    int32_t back { 0 };
    int32_t rtool_guid { 0 };
    int32_t rtool_lvl { 0 };
    int32_t ltool_guid { 0 };
    int32_t ltool_lvl { 0 };
    KGeom* attach_geom[8] {};
    KName attach_bone[8] {};
};
// Empties EvilMap, then files every row under its id (a later row wins).
void LoadEvilTable(const char* path);
// The row of an id; null when none.
EvilInfo* FindEvilInfo(int32_t id);
extern IntMap<EvilInfo*> EvilMap;
