/*
 * Reads the display table into records found by id, each with its geometry, scales, animations and
 * part tables, and answers the lookups on them. Column lists tell LoadCsv which member a cell
 * fills; a derive step then completes the record and a filing object stores or merges it. A full
 * load adds new records, while a reload copies selected values into the existing ones so that
 * pointers to them stay good. The map, the id list and the pending loads are shared with the
 * background loading and its sweep, and must be released together. A second, smaller table of
 * EvilInfo records is loaded and searched the same way.
 */
#include "UnitDispTable.h"

#include "KClient.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KMaterial.h"
#include "KRenderDevice.h"
#include "KSkelMesh.h"
#include "KUnitAction.h"
#include "TableLoader.h"

#include <algorithm>

// Owns the current record of each id. Replaced records move to gDisplacedRecords, and both sets
// are destroyed in FreeUnitDispIdTable.
KMap<int32_t, UnitDispInfo*> UnitDispMap;
KArray<uint32_t> UnitDispIdList;
// Records whose load was queued and not yet collected by the sweep. DestroyDisplay also reads it
// to learn whether a finished load holds a reference that loaded does not show yet.
KArray<UnitDispInfo*> PendingDispLoads;
float UnitDispSweepClock = 0;
IntMap<EvilInfo*> EvilMap;

namespace {

UnitDispLoadingReport gLoadingReport = nullptr;

// Records displaced by a repeated id in a later load. Callers may still hold
// them, so they live until FreeUnitDispIdTable like the others.
KArray<UnitDispInfo*> gDisplacedRecords;

/// \name Column readers of the display table

// A column whose reader sees the whole record: for cells that fill more than
// their own member (offsets into the geometry, sections, part tables).
struct WholeRecordColumn {
    using Record = UnitDispInfo;
    // The number of column numbers that Resolve writes and Read uses, so it has to match both.
    static constexpr int32_t kWidth = 1;
    const char* name;
    void (*read)(const TableCell& cell, UnitDispInfo& record);

    void Resolve(KTableFile& table, int32_t* numbers) const { numbers[0] = table.ColumnNumber(name); }
    void Read(KTableFile& table, int32_t row, const int32_t* numbers, UnitDispInfo& record) const
    {
        read(TableCell { table, row, numbers[0], name }, record);
    }
};
// Lets the column lists name such a reader inline, next to the col entries, and still be built at
// compile time.
constexpr WholeRecordColumn whole(const char* name, void (*read)(const TableCell&, UnitDispInfo&))
{
    return { name, read };
}

// The nine columns "<prefix>front" .. "<prefix>jumpEnd" of one movement set;
// the three standjump names stay none.
struct MoveAnimColumns {
    using Record = UnitDispInfo;
    // Entry i here belongs to entry i of kFields, and kWidth is the length of both. A suffix
    // added, removed or moved in one list alone would read animations into the wrong members.
    static constexpr const char* kSuffixes[] = { "front", "back", "tRight", "tLeft", "stand",
                                                 "standAction", "jumpStart", "jumping", "jumpEnd" };
    static constexpr KName MoveAnim::*kFields[] = { &MoveAnim::front, &MoveAnim::back, &MoveAnim::tRight,
                                                    &MoveAnim::tLeft, &MoveAnim::stand, &MoveAnim::standAction,
                                                    &MoveAnim::jumpStart, &MoveAnim::jumping, &MoveAnim::jumpEnd };
    static constexpr int32_t kWidth = 9;
    const char* prefix;
    MoveAnim UnitDispInfo::*member;

    // Builds each heading from prefix and suffix: "moveAnimWalk_" with index 2 asks for
    // "moveAnimWalk_tRight", which Read then stores in walkAnims.tRight.
    void Resolve(KTableFile& table, int32_t* numbers) const
    {
        for (int32_t i = 0; i < kWidth; ++i)
            numbers[i] = table.ColumnNumber((KString(prefix) + kSuffixes[i]).Text());
    }
    void Read(KTableFile& table, int32_t row, const int32_t* numbers, UnitDispInfo& record) const
    {
        for (int32_t i = 0; i < kWidth; ++i)
            record.*member.*kFields[i] = table.GetNameAt(row, numbers[i]);
    }
};

// Offsets go into a skeletal mesh's offset property; the record keeps none.
template <float KVector::*axis>
void ReadOffset(const TableCell& cell, UnitDispInfo& record)
{
    float value = float(cell.Real());
    // Needs record.geom to be set already, so the geometry column stands ahead of the offsets in
    // the display list, as the id column does in the reload list. Without a skeletal mesh the
    // value is dropped. Displays that share a mesh also share its offset.
    if (KSkelMesh* mesh = record.geom ? record.geom->AsSkelMesh() : nullptr)
        mesh->offset.*axis = value;
}

// Three columns fill one vector, each through its own instance of this reader, so a cell touches a
// single axis and leaves the others alone.
template <float KVector::*axis>
void ReadCameraLoc(const TableCell& cell, KVector& location)
{
    location.*axis = float(cell.Real());
}

template <int32_t KRotator::*angle>
void ReadCameraRot(const TableCell& cell, KRotator& rotation)
{
    rotation.*angle = cell.Int();
}

// sec01..sec03: an entry only when the text also names a material.
template <int32_t section>
void ReadDefaultSection(const TableCell& cell, UnitDispInfo& record)
{
    // The cell is read twice, as a material here and as a name below. The stored section counts
    // from 0, so sec01 becomes section 0 and sec03 section 2.
    KMaterial* material = static_cast<KMaterial*>(cell.Object(&KMaterial::StaticClass()));
    if (!material)
        return;
    record.defaultSections.Push(DefaultSectionEntry { section, cell.Name(), material });
}

/// \name Part tables

constexpr auto kHairColumns = columns<HairPartInfo>(
    col("id", &HairPartInfo::id),
    col("sec_name0", &HairPartInfo::sec_name0),
    col("sec_mat0", &HairPartInfo::sec_mat0, object<KMaterial>),
    col("validCreateChar", &HairPartInfo::validCreateChar),
    col("quickdraw", &HairPartInfo::quickdraw),
    col("hair_Icon", &HairPartInfo::hair_Icon));
constexpr auto kHeadColumns = columns<HeadPartInfo>(
    col("id", &HeadPartInfo::id),
    col("sec_name", &HeadPartInfo::sec_name),
    col("sec_mat", &HeadPartInfo::sec_mat, object<KMaterial>),
    col("head_Icon", &HeadPartInfo::head_Icon),
    col("validCreateChar", &HeadPartInfo::validCreateChar),
    col("quickdraw", &HeadPartInfo::quickdraw));
constexpr auto kHatColumns = columns<HatPartInfo>(
    col("id", &HatPartInfo::id),
    col("sec_name", &HatPartInfo::sec_name),
    col("sec_mat", &HatPartInfo::sec_mat, object<KMaterial>),
    col("show_h0", &HatPartInfo::show_h0),
    col("show_h1", &HatPartInfo::show_h1));
constexpr auto kBodyColumns = columns<BodyPartInfo>(
    col("id", &BodyPartInfo::id),
    col("sec_name", &BodyPartInfo::sec_name),
    col("sec_mat", &BodyPartInfo::sec_mat, object<KMaterial>),
    col("show_cuff", &BodyPartInfo::show_cuff),
    col("show_leg", &BodyPartInfo::show_leg));
constexpr auto kHandColumns = columns<HandPartInfo>(
    col("id", &HandPartInfo::id),
    col("sec_name", &HandPartInfo::sec_name),
    col("sec_mat", &HandPartInfo::sec_mat, object<KMaterial>),
    col("sec_name_cuff", &HandPartInfo::sec_name_cuff),
    col("sec_mat_cuff", &HandPartInfo::sec_mat_cuff, object<KMaterial>));
constexpr auto kFootColumns = columns<FootPartInfo>(
    col("id", &FootPartInfo::id),
    col("sec_name", &FootPartInfo::sec_name),
    col("sec_mat", &FootPartInfo::sec_mat, object<KMaterial>),
    col("sec_name_leg", &FootPartInfo::sec_name_leg),
    col("sec_mat_leg", &FootPartInfo::sec_mat_leg, object<KMaterial>));
// Fills the same record type as kFashionColumns, but the glass files head their columns sec_name0
// and sec_mat0, so they need a list of their own.
constexpr auto kGlassColumns = columns<FashionPartInfo>(
    col("id", &FashionPartInfo::id),
    col("sec_name0", &FashionPartInfo::sec_name),
    col("sec_mat0", &FashionPartInfo::sec_mat, object<KMaterial>));
constexpr auto kFashionColumns = columns<FashionPartInfo>(
    col("id", &FashionPartInfo::id),
    col("sec_name", &FashionPartInfo::sec_name),
    col("sec_mat", &FashionPartInfo::sec_mat, object<KMaterial>));

// A part row overwrites the map node of its id; with a creation list, a row
// of validCreateChar 2 is also appended to it (a repeated id adds again).
template <typename T>
struct PartFiling {
    KMap<int32_t, T>& parts;
    KArray<T>* createList;
    // Nothing is cleared, because the maps belong to the display record being filled and a row
    // replaces just the entry of its own id.
    void Clear() { }
    void Begin(int32_t) { }
    bool File(T* record, int32_t)
    {
        parts.FindOrAdd(record->id) = *record;
        // Decided at compile time: for part types without a validCreateChar member this block is
        // not compiled at all, which lets one template serve every part table.
        if constexpr (requires { record->validCreateChar; }) {
            if (createList && record->validCreateChar == 2)
                createList->Push(*record);
        }
        // The map and the creation list hold copies, so the row's own record has no further use
        // once it is filed.
        DeleteRecord(record);
        return true;
    }
};

// A part table column: the cell is the table's path; empty means none. A
// file named by several displays is read once for each.
template <typename T, auto& tableColumns, KMap<int32_t, T> UnitDispInfo::*parts>
void ReadPartTable(const TableCell& cell, UnitDispInfo& record)
{
    // This is a load within a load: the part file is read while the display row is still being
    // filled, and its rows go straight into that record's map. The null creation list turns off
    // the appending in PartFiling.
    if (*cell.Text())
        LoadCsv(cell.Text(), tableColumns, PartFiling<T> { record.*parts, nullptr });
}
// The same for the hair and head tables, which also fill a creation list.
template <typename T, auto& tableColumns, KMap<int32_t, T> UnitDispInfo::*parts, KArray<T> UnitDispInfo::*createList>
void ReadCreatablePartTable(const TableCell& cell, UnitDispInfo& record)
{
    // Hands over the address of the record's own creation list, so rows with validCreateChar 2 end
    // up both in the map and in that list.
    if (*cell.Text())
        LoadCsv(cell.Text(), tableColumns, PartFiling<T> { record.*parts, &(record.*createList) });
}

/// \name The display table

constexpr auto kDisplayColumns = columns<UnitDispInfo>(
    col("id", &UnitDispInfo::id),
    col("geom", &UnitDispInfo::geom, object<KGeom>),
    col("geomLoad", &UnitDispInfo::geomLoad),
    col("static", &UnitDispInfo::static_),
    col("crawl", &UnitDispInfo::crawl),
    col("forRide", &UnitDispInfo::forRide),
    col("height", &UnitDispInfo::height),
    col("radius", &UnitDispInfo::radius),
    col("nh", &UnitDispInfo::nh),
    whole("offset_x", ReadOffset<&KVector::x>),
    whole("offset_y", ReadOffset<&KVector::y>),
    whole("offset_z", ReadOffset<&KVector::z>),
    col("walk_speed", &UnitDispInfo::walk_speed),
    col("run_speed", &UnitDispInfo::run_speed),
    col("rush_speed", &UnitDispInfo::rush_speed),
    col("scale", &UnitDispInfo::scale),
    col("zoomScale", &UnitDispInfo::zoomScale),
    col("show_wp", &UnitDispInfo::show_wp),
    col("child_scale", &UnitDispInfo::child_scale),
    col("mount_scale", &UnitDispInfo::mount_scale),
    col("cameraLoc_x", &UnitDispInfo::cameraLoc, custom(ReadCameraLoc<&KVector::x>)),
    col("cameraLoc_y", &UnitDispInfo::cameraLoc, custom(ReadCameraLoc<&KVector::y>)),
    col("cameraLoc_z", &UnitDispInfo::cameraLoc, custom(ReadCameraLoc<&KVector::z>)),
    col("cameraRot_pitch", &UnitDispInfo::cameraRot, custom(ReadCameraRot<&KRotator::pitch>)),
    col("cameraRot_yaw", &UnitDispInfo::cameraRot, custom(ReadCameraRot<&KRotator::yaw>)),
    col("portraitScale", &UnitDispInfo::portraitScale),
    col("unitFrameScale", &UnitDispInfo::unitFrameScale),
    col("default_sec", &UnitDispInfo::default_sec),
    col("default_mat", &UnitDispInfo::default_mat, object<KObject>),
    numbered("attach_geom%d", 1, &UnitDispInfo::attach_geom, object<KGeom>),
    numbered("attach_bone%d", 1, &UnitDispInfo::attach_bone),
    MoveAnimColumns { "moveAnimWalk_", &UnitDispInfo::walkAnims },
    MoveAnimColumns { "moveAnimSwim_", &UnitDispInfo::swimAnims },
    MoveAnimColumns { "moveAnimFly_", &UnitDispInfo::flyAnims },
    col("walkFrontRun", &UnitDispInfo::walkFrontRun),
    col("walkBackRun", &UnitDispInfo::walkBackRun),
    col("attackISDouble", &UnitDispInfo::attackISDouble),
    col("attackLoopAction", &UnitDispInfo::attackLoopAction, object<KUnitAction>),
    col("sel_act", &UnitDispInfo::sel_act, object<KUnitAction>),
    whole("sec01", ReadDefaultSection<0>),
    whole("sec02", ReadDefaultSection<1>),
    whole("sec03", ReadDefaultSection<2>),
    whole("hair_table", ReadCreatablePartTable<HairPartInfo, kHairColumns, &UnitDispInfo::hairParts,
                                               &UnitDispInfo::createHairParts>),
    whole("head_table", ReadCreatablePartTable<HeadPartInfo, kHeadColumns, &UnitDispInfo::headParts,
                                               &UnitDispInfo::createHeadParts>),
    whole("hat_table", ReadPartTable<HatPartInfo, kHatColumns, &UnitDispInfo::hatParts>),
    whole("body_table", ReadPartTable<BodyPartInfo, kBodyColumns, &UnitDispInfo::bodyParts>),
    whole("hand_table", ReadPartTable<HandPartInfo, kHandColumns, &UnitDispInfo::handParts>),
    whole("foot_table", ReadPartTable<FootPartInfo, kFootColumns, &UnitDispInfo::footParts>),
    whole("fmouth_table", ReadPartTable<FashionPartInfo, kFashionColumns, &UnitDispInfo::mouthParts>),
    whole("fback_table", ReadPartTable<FashionPartInfo, kFashionColumns, &UnitDispInfo::backParts>),
    whole("fglass_table", ReadPartTable<FashionPartInfo, kGlassColumns, &UnitDispInfo::glassParts>));

// The values a reload reads again; the id column also lends the existing
// record's geometry, so that the offsets reach its mesh.
void ReadReloadId(const TableCell& cell, UnitDispInfo& record)
{
    // Sets the id first, since the lookup uses it. The geometry pointer is borrowed without taking
    // a reference, so ReloadFiling must clear it before the temporary record is deleted.
    record.id = cell.Int();
    if (UnitDispInfo* existing = FindUnitDispInfo(record.id))
        record.geom = existing->geom;
}

// Goes hand in hand with ReloadFiling::File: a column added here has no effect on the live record
// until File copies its member too. The offsets are the exception, as they are written directly to
// the shared mesh. Geometry, animations and part tables are not in the list and keep their loaded
// values.
constexpr auto kReloadColumns = columns<UnitDispInfo>(
    whole("id", ReadReloadId),
    col("static", &UnitDispInfo::static_),
    col("crawl", &UnitDispInfo::crawl),
    col("forRide", &UnitDispInfo::forRide),
    col("height", &UnitDispInfo::height),
    col("radius", &UnitDispInfo::radius),
    col("nh", &UnitDispInfo::nh),
    whole("offset_x", ReadOffset<&KVector::x>),
    whole("offset_y", ReadOffset<&KVector::y>),
    whole("offset_z", ReadOffset<&KVector::z>),
    col("walk_speed", &UnitDispInfo::walk_speed),
    col("run_speed", &UnitDispInfo::run_speed),
    col("rush_speed", &UnitDispInfo::rush_speed),
    col("scale", &UnitDispInfo::scale),
    col("show_wp", &UnitDispInfo::show_wp),
    col("child_scale", &UnitDispInfo::child_scale),
    col("mount_scale", &UnitDispInfo::mount_scale),
    col("cameraLoc_x", &UnitDispInfo::cameraLoc, custom(ReadCameraLoc<&KVector::x>)),
    col("cameraLoc_y", &UnitDispInfo::cameraLoc, custom(ReadCameraLoc<&KVector::y>)),
    col("cameraLoc_z", &UnitDispInfo::cameraLoc, custom(ReadCameraLoc<&KVector::z>)),
    col("cameraRot_pitch", &UnitDispInfo::cameraRot, custom(ReadCameraRot<&KRotator::pitch>)),
    col("cameraRot_yaw", &UnitDispInfo::cameraRot, custom(ReadCameraRot<&KRotator::yaw>)),
    col("portraitScale", &UnitDispInfo::portraitScale),
    col("unitFrameScale", &UnitDispInfo::unitFrameScale),
    whole("sec01", ReadDefaultSection<0>),
    whole("sec02", ReadDefaultSection<1>),
    whole("sec03", ReadDefaultSection<2>));

// Values the file gives in its own units: scales of 0 or less mean 1, the
// label height follows the model scale, the view camera never rolls.
void DeriveScales(UnitDispInfo& record)
{
    // Only the child and mount scales get this default; scale itself is used as the file gives it.
    if (record.child_scale <= 0)
        record.child_scale = 1;
    if (record.mount_scale <= 0)
        record.mount_scale = 1;
    record.cameraRot.roll = 0;
    // Must run once for each row read, as it multiplies in place: a height of 2 at scale 1.5
    // becomes 3, and a second pass would make it 4.5. A reload is fine because it derives on a
    // fresh temporary record and then copies the result.
    record.nh *= record.scale;
}

// Has to run before DisplayFiling files the record, because filing may turn loaded on and this
// would turn it off again. The record owns the new job, and DestroyDisplay deletes it.
void DeriveNewDisplay(UnitDispInfo& record)
{
    DeriveScales(record);
    record.loaded = false;
    record.loadJob = new UnitDispLoadJob(&record);
    record.idleTime = 0;
}

// One loading screen step per row: the event, then one drawn and presented
// frame, since the main loop does not run while the table loads.
void ReportRow(int32_t row, int32_t rowCount)
{
    // Progress runs from 0.3 toward 1. With 200 rows, row 0 reports 0.3, row 100 reports 0.65, and
    // the last row, 199, stays just below 1.
    if (gLoadingReport)
        gLoadingReport(0.3f + 0.7f * float(row) / float(rowCount));
    KClient* client = TheEngine ? TheEngine->client : nullptr;
    // Without an engine or client the row is still reported, but nothing can be drawn.
    if (!client)
        return;
    client->DrawFrame();
    if (client->renderDevice)
        client->renderDevice->Present();
}

struct DisplayFiling {
    void Clear() { }
    void Begin(int32_t rowCount)
    {
        // Only the id list starts afresh. The map keeps its records, so a second load replaces
        // them id by id in File.
        UnitDispIdList.Empty();
        UnitDispIdList.EnsureCapacity(rowCount);
    }
    bool File(UnitDispInfo* record, int32_t)
    {
        // The slot is a reference into the map and is null for a new id. A record found there is
        // set aside instead of deleted, and the new one takes its place. Unlike the other filings
        // in these tables, this one keeps the row's record itself.
        UnitDispInfo*& slot = UnitDispMap.FindOrAdd(record->id);
        if (slot)
            gDisplacedRecords.Push(slot);
        slot = record;
        UnitDispIdList.Push(uint32_t(record->id));
        // Displays marked geomLoad take their reference at once instead of waiting for a job. The
        // sweep passes over them, so their geometry is held until DestroyDisplay releases it.
        if (record->geomLoad && record->geom) {
            record->geom->AddRef(false);
            record->loaded = true;
        }
        return true;
    }
};

// A reload row updates the record of its id; the default sections are
// replaced, so that a section's first entry is the file's current one.
struct ReloadFiling {
    void Clear() { }
    void Begin(int32_t) { }
    bool File(UnitDispInfo* values, int32_t)
    {
        // An id that is not in the map is not added: its row is deleted and File returns false.
        // For a known id the members are copied one by one, so the live record keeps its address,
        // load job, loading state and everything the reload list leaves out.
        UnitDispInfo* record = FindUnitDispInfo(values->id);
        if (record) {
            record->static_ = values->static_;
            record->crawl = values->crawl;
            record->forRide = values->forRide;
            record->height = values->height;
            record->radius = values->radius;
            record->nh = values->nh;
            record->walk_speed = values->walk_speed;
            record->run_speed = values->run_speed;
            record->rush_speed = values->rush_speed;
            record->scale = values->scale;
            record->show_wp = values->show_wp;
            record->child_scale = values->child_scale;
            record->mount_scale = values->mount_scale;
            record->cameraLoc = values->cameraLoc;
            record->cameraRot = values->cameraRot;
            record->portraitScale = values->portraitScale;
            record->unitFrameScale = values->unitFrameScale;
            record->defaultSections = values->defaultSections;
        }
        // The geometry was only lent.
        values->geom = nullptr;
        DeleteRecord(values);
        return record != nullptr;
    }
};

// Waits for the display's load, drops every reference the table holds on
// its geometry and frees it. A finished background load holds one as soon
// as it is done, whether or not the sweep has seen it yet.
void DestroyDisplay(UnitDispInfo* record)
{
    // The job reads this record on a worker thread, so neither the record nor the job may go
    // before it has finished.
    if (record->loadJob)
        record->loadJob->Wait();
    // The table holds at most one reference here, even though two signs can reveal it. After a
    // load that the sweep has collected, loaded is true. After one it has not yet collected,
    // loaded is still false but the record is in PendingDispLoads. Either case leads to a single
    // Release.
    bool seenDone = record->loaded;
    bool doneUnseen = PendingDispLoads.IndexOf(record) >= 0;
    if (record->geom && (seenDone || doneUnseen))
        record->geom->Release();
    delete record->loadJob;
    record->loadJob = nullptr;
    DeleteRecord(record);
}

/// \name The evil table

constexpr auto kEvilColumns = columns<EvilInfo>(
    col("id", &EvilInfo::id),
    col("hair", &EvilInfo::hair),
    col("head", &EvilInfo::head),
    col("foot", &EvilInfo::foot),
    col("body", &EvilInfo::body),
    col("hand", &EvilInfo::hand),
    col("hat", &EvilInfo::hat),
    col("glass", &EvilInfo::glass),
    col("back", &EvilInfo::back),
    col("rtool_guid", &EvilInfo::rtool_guid),
    col("rtool_lvl", &EvilInfo::rtool_lvl),
    col("ltool_guid", &EvilInfo::ltool_guid),
    col("ltool_lvl", &EvilInfo::ltool_lvl),
    numbered("attach_geom%d", 1, &EvilInfo::attach_geom, object<KGeom>),
    numbered("attach_bone%d", 1, &EvilInfo::attach_bone));

} // namespace

// Returns the previous callback so that a caller can put it back later. Passing null turns the
// reports off, while ReportRow goes on drawing frames.
UnitDispLoadingReport InstallUnitDispLoadingReport(UnitDispLoadingReport report)
{
    UnitDispLoadingReport previous = gLoadingReport;
    gLoadingReport = report;
    return previous;
}

void LoadUnitDispIdTable(const char* path)
{
    // Each row is announced and drawn by ReportRow, completed by DeriveNewDisplay and stored by
    // DisplayFiling.
    LoadCsv(path, kDisplayColumns, DisplayFiling {}, { .derive = DeriveNewDisplay, .beforeRow = ReportRow });
    // Filing appends ids in file order, so the sort waits until the whole table is in. The ids are
    // compared as unsigned numbers, which puts a negative id after the positive ones, and a
    // repeated id stays in the list twice.
    std::sort(UnitDispIdList.begin(), UnitDispIdList.end());
}

// Uses DeriveScales alone, because the rows are temporary and need no load job. Ids are neither
// added nor removed, so the sorted list stays valid, and no loading frames are drawn.
void ReloadUnitDispIdTable(const char* path)
{
    LoadCsv(path, kReloadColumns, ReloadFiling {}, { .derive = DeriveScales });
}

// Destroys current and displaced records in separate passes; a record is in one set or the other,
// so none is freed twice. PendingDispLoads must be emptied last, since DestroyDisplay still
// searches it. Pointers obtained from the lookups are invalid afterwards.
void FreeUnitDispIdTable()
{
    for (auto& node : UnitDispMap) {
        if (node.value)
            DestroyDisplay(node.value);
    }
    for (UnitDispInfo* record : gDisplacedRecords)
        DestroyDisplay(record);
    UnitDispMap.Clear();
    gDisplacedRecords.Empty();
    UnitDispIdList.Empty();
    PendingDispLoads.Empty();
}

UnitDispInfo* FindUnitDispInfo(int32_t displayId) { return UnitDispMap.FindValue(displayId); }

// Returns the first entry of the section, or null when the display is unknown or has none. The
// pointer leads into the record's own array, which a reload replaces, so it should not be kept
// across one.
DefaultSectionEntry* FindDefaultPart(int32_t displayId, int32_t section)
{
    UnitDispInfo* display = FindUnitDispInfo(displayId);
    if (!display)
        return nullptr;
    for (DefaultSectionEntry& entry : display->defaultSections) {
        if (entry.section == section)
            return &entry;
    }
    return nullptr;
}

namespace {
// The member pointer selects which of the display's part maps to search, so the public lookups
// differ only in that argument. An unknown display and an unknown part both give null. The result
// points at the stored part, not at a copy.
template <typename T>
T* FindPart(int32_t displayId, KMap<int32_t, T> UnitDispInfo::*parts, int32_t partId)
{
    UnitDispInfo* display = FindUnitDispInfo(displayId);
    return display ? (display->*parts).Find(partId) : nullptr;
}
} // namespace

HairPartInfo* FindHairPart(int32_t displayId, int32_t partId)
{
    return FindPart(displayId, &UnitDispInfo::hairParts, partId);
}
HeadPartInfo* FindHeadPart(int32_t displayId, int32_t partId)
{
    return FindPart(displayId, &UnitDispInfo::headParts, partId);
}
HatPartInfo* FindHatPart(int32_t displayId, int32_t partId)
{
    return FindPart(displayId, &UnitDispInfo::hatParts, partId);
}
BodyPartInfo* FindBodyPart(int32_t displayId, int32_t partId)
{
    return FindPart(displayId, &UnitDispInfo::bodyParts, partId);
}
HandPartInfo* FindHandPart(int32_t displayId, int32_t partId)
{
    return FindPart(displayId, &UnitDispInfo::handParts, partId);
}
FootPartInfo* FindFootPart(int32_t displayId, int32_t partId)
{
    return FindPart(displayId, &UnitDispInfo::footParts, partId);
}
// Glass, mouth and back parts share one record type but live in separate maps, so the same partId
// can mean a different part in each of these three lookups.
FashionPartInfo* FindGlassPart(int32_t displayId, int32_t partId)
{
    return FindPart(displayId, &UnitDispInfo::glassParts, partId);
}
FashionPartInfo* FindMouthPart(int32_t displayId, int32_t partId)
{
    return FindPart(displayId, &UnitDispInfo::mouthParts, partId);
}
FashionPartInfo* FindBackPart(int32_t displayId, int32_t partId)
{
    return FindPart(displayId, &UnitDispInfo::backParts, partId);
}

// Unlike the display table, this one asks for the old contents to be cleared first, so results of
// FindEvilInfo should be looked up again after a load.
void LoadEvilTable(const char* path)
{
    LoadCsv(path, kEvilColumns, setLastWins(EvilMap, &EvilInfo::id), { .clearFirst = true });
}

EvilInfo* FindEvilInfo(int32_t id) { return EvilMap.find(id); }
