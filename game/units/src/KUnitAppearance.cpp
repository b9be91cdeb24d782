// The look of a unit: its display record, the parts of its body sections,
// the gradual scale change, the movement set and the evil appearance.
#include "KUnit.h"

#include "ItemTable.h"
#include "KMaterial.h"
#include "UnitDispTable.h"
#include "UnitEnvironment.h"

#include <cmath>

namespace {

// Stays null until a report is installed; changes are then simply not announced.
EvilChangeReport InstalledEvilReport = nullptr;

void ReportEvilChange(bool evil)
{
    if (InstalledEvilReport)
        InstalledEvilReport(evil);
}

// The display of the unit's IDisplayID, else display 0.
UnitDispInfo* DisplayOrDefault(int32_t displayId)
{
    // Can still be null when display 0 is not in the table either, so callers have to check.
    UnitDispInfo* display = FindUnitDispInfo(displayId);
    return display ? display : FindUnitDispInfo(0);
}

// The part an item puts on its section: part 0 for no item, and for an item
// the table does not know.
int32_t ItemPartId(uint32_t itemValue)
{
    // Only the low 16 bits name the item: 0x00010005 looks up 5, and a value with an empty low
    // half counts as no item.
    const int32_t guid = int32_t(itemValue & 0xFFFF);
    const ItemInfo* item = guid ? GetItemInfo(guid) : nullptr;
    return item ? item->cl_unit_sec_id : 0;
}

// The evil row of a server real, truncated toward zero; none for a value
// no integer holds.
const EvilInfo* EvilRowOf(float key)
{
    // Converting a float outside the int32 range is undefined in C++. 2147483520 is the largest
    // float below 2^31, so whatever passes the test converts cleanly: 3.9 finds row 3. NaN and
    // infinity are stopped by isfinite.
    return std::isfinite(key) && std::fabs(key) < 2147483520.0f ? FindEvilInfo(int32_t(key)) : nullptr;
}

// The nine names of a movement set that a display may give.
constexpr KName MoveAnim::*kDisplayMoveNames[] = {
    &MoveAnim::front, &MoveAnim::back, &MoveAnim::tRight, &MoveAnim::tLeft, &MoveAnim::stand,
    &MoveAnim::standAction, &MoveAnim::jumpStart, &MoveAnim::jumping, &MoveAnim::jumpEnd,
};

// An empty name means the display has no say, so the name already there survives.
void CopyNamed(KName& to, KName from)
{
    if (from != KName())
        to = from;
}

void CopyNamed(MoveAnim& to, const MoveAnim& from)
{
    for (KName MoveAnim::*name : kDisplayMoveNames)
        CopyNamed(to.*name, from.*name);
}

// The section order in which the own parts come back: the hat before the
// hair, the body before the hand and foot, so that their flags hold.
constexpr int32_t kRestoreOrder[] = { US_Head, US_Hair0, US_Hat, US_Body, US_Hand, US_Foot, US_Glass, US_Mouth, US_Back };

} // namespace

// Hands back the report it replaces, so the caller can restore it later or pass calls on to it.
// Null switches reporting off.
EvilChangeReport InstallEvilChangeReport(EvilChangeReport report)
{
    const EvilChangeReport previous = InstalledEvilReport;
    InstalledEvilReport = report;
    return previous;
}

float KUnit::GetDeltaScale() const
{
    // Anything outside 0 < scale <= 10, NaN included, counts as 1. The result is therefore never
    // zero, which SelectMoveAnims relies on when it divides by it.
    const float scale = GetFloat(FDeltaScale_C);
    return scale > 0 && scale <= 10 ? scale : 1.0f;
}

// ---------------------------------------------------------------------------
// The display

void KUnit::SetDisplayId(uint32_t displayValue)
{
    const int32_t low = int32_t(displayValue & 0xFFFF);
    const int32_t high = int32_t(displayValue >> 16);
    // The value packs two displays. 0x00050003 shows display 5 while IWings is 0 and display 3
    // otherwise; an empty upper half always leaves the lower one.
    int32_t id = GetInt(IWings) == 0 && high != 0 ? high : low;
    UnitDispInfo* display = FindUnitDispInfo(id);
    if (!display) {
        id = 0;
        display = FindUnitDispInfo(0);
    }
    // Must come before the section resets, because ResetSection looks its parts up by IDisplayID.
    SetInt(IDisplayID, id);
    if (!display)
        return;

    for (const DefaultSectionEntry& entry : display->defaultSections)
        ResetSection(entry.section);

    // The unit's delta scale multiplies the display's: 2 on a display of 1.5 gives 3. childScale
    // is taken without it, mountScale with it.
    const float d = GetDeltaScale();
    scale = { d * display->scale, d * display->scale, d * display->scale };
    zoomScale = display->zoomScale;
    crawl = display->crawl;
    forRide = display->forRide ? 1 : 0;
    childScale = display->child_scale;
    mountScale = d * display->mount_scale;
    bcHeight = display->height;
    bcRadius = display->radius;
    rootAttachFallback = display->crawl ? 0 : 1;

    if (display->loaded) {
        // An older display still loading must not replace this one later.
        pendingDisplay = nullptr;
        ApplyDisplay(display);
    } else {
        // Geometry and sections wait for the load, while the sizes above and the animation names
        // below take effect at once.
        pendingDisplay = display;
        display->RequestLoad();
    }
    ApplyDisplayAnims(*display);

    attackLoopAction = display->attackLoopAction ? display->attackLoopAction : GetUnitEnvironment().attackLoopAction;
    attackIsDouble = display->attackISDouble ? 1 : 0;
}

void KUnit::ApplyDisplay(UnitDispInfo* display)
{
    if (!display || !display->loaded)
        return;
    // What belongs to the old look is cleared away before the geometry changes.
    DropAttachments();
    StopAllActions();
    SetGeomInLevel(display->geom, false);
    UpdateTransform();
    // A unit on a flying mount keeps its height; any other is set down on the floor.
    if (!HasPStateFlag(UPSF_FlyMount))
        SetLocationOnFloor(location, location, false);
    if (!crawl) {
        rotation.pitch = rotation.roll = 0;
        movePitch = moveRoll = 0;
    }
    appliedDisplay = display;
    AddAttachments(display->attach_geom, display->attach_bone);

    // A display with default_sec is one fixed mesh with one material, and ignores equipment and
    // fashion. The others are built up section by section from the unit's fields.
    if (display->default_sec != KName()) {
        SetMeshPart(0, display->default_sec);
        for (int32_t k = 0; k < skins.Count(); ++k)
            skins[k] = nullptr;
        if (skins.Count() > 0)
            skins[0] = Cast<KMaterial>(display->default_mat);
        // Comes after the skins are cleared, since it puts back materials that the loop above has
        // just removed.
        for (const DefaultSectionEntry& entry : display->defaultSections)
            ResetSection(entry.section);
    } else {
        // Fashion fields replace the equipment fields as a set; they are not mixed per section.
        // Back, hair and head are read from the same fields either way.
        if (HasStateFlag(USF_Fashion)) {
            SetFashionGlass(uint32_t(GetInt(IFashionGlass)));
            SetFashionMouth(uint32_t(GetInt(IFashionMouth)));
            SetEquipBody(uint32_t(GetInt(IFashionBody)));
            SetEquipHat(uint32_t(GetInt(IFashionHat)));
            SetEquipHand(uint32_t(GetInt(IFashionHand)));
            SetEquipFoot(uint32_t(GetInt(IFashionBoot)));
        } else {
            SetEquipBody(uint32_t(GetInt(IEquipBody)));
            SetEquipHat(uint32_t(GetInt(IEquipHat)));
            SetEquipHand(uint32_t(GetInt(IEquipHand)));
            SetEquipFoot(uint32_t(GetInt(IEquipFoot)));
            SetFashionGlass(0);
            SetFashionMouth(0);
        }
        SetFashionBack(uint32_t(GetInt(IFashionBack)));
        SetHairSection(GetInt(IHairSecID), false);
        SetHeadSection(GetInt(IHeadSecID), false);
    }

    SetEquipLItem(uint32_t(GetInt(IEquipLTool)), 0, false);
    SetEquipRItem(uint32_t(GetInt(IEquipRTool)), 0, false);
    // A transformed unit passes item 0, which SetMount takes as having no mount.
    SetMount(HasPStateFlag(UPSF_TransForm) ? 0u : uint32_t(GetInt(IMountDispID)), false);
    // StopAllActions above also ended a death that was playing, so a dead unit is put back into
    // it.
    if (IsDead())
        PlayDeath(true);
}

void KUnit::DropAttachments()
{
    for (KActor* actor : displayAttachments)
        DestroyAttached(actor);
    // The actors are gone, so their pointers must not stay in the list for the next drop.
    displayAttachments.Empty();
}

void KUnit::AddAttachments(KGeom* const (&geoms)[8], const KName (&bones)[8])
{
    // Slots may have gaps, so all eight are looked at. Only actors that really spawned are
    // remembered for DropAttachments.
    for (int32_t k = 0; k < 8; ++k)
        if (geoms[k])
            if (KActor* actor = SpawnAttached(KActor::StaticClass(), geoms[k], bones[k], false))
                displayAttachments.Push(actor);
}

void KUnit::ApplyDisplayAnims(const UnitDispInfo& display)
{
    CopyNamed(curUseWalk, display.walkAnims);
    CopyNamed(curUseSwim, display.swimAnims);
    CopyNamed(curUseFly, display.flyAnims);
    // The sets in use were changed above; the stored sets of up to five poses follow, so that
    // SelectMoveAnims does not bring the old names back.
    for (int32_t k = 0; k < naAnims.Count() && k < 5; ++k) {
        NonActionAnim& set = naAnims[k];
        CopyNamed(set.walkAnims, display.walkAnims);
        CopyNamed(set.swimAnims, display.swimAnims);
        CopyNamed(set.flyAnims, display.flyAnims);
        CopyNamed(set.walkFrontRun, display.walkFrontRun);
        CopyNamed(set.walkBackRun, display.walkBackRun);
    }
}

void KUnit::SelectMoveAnims()
{
    const float d = GetDeltaScale();
    int32_t pose = GetToolPose();
    const UnitDispInfo* display = FindUnitDispInfo(GetInt(IDisplayID));
    if (!display)
        return;
    // A display that shows no weapons walks as if none were held.
    if (!display->show_wp)
        pose = 0;

    const float v = walkSpeedS;
    // The border lies halfway between the two speeds: with walk 2 and run 6 it is 4, so a speed of
    // 3 walks.
    const bool walking = v < display->walk_speed + (display->run_speed - display->walk_speed) / 2;
    // A display without that speed plays at the normal rate.
    const float speed = walking ? display->walk_speed : display->run_speed;
    // The rate matches the steps to the ground covered. Speed 3 on a walk speed of 2 plays at 1.5,
    // and at 0.75 for a unit of delta scale 2, whose strides are twice as long.
    const float rate = (speed > 0 ? v / speed : 1.0f) / d;
    walkAnimRate = swimAnimRate = flyAnimRate = rate;

    // A class with fewer poses than the tool asks for walks as with none.
    if (pose >= naAnims.Count())
        pose = 0;
    if (pose < naAnims.Count()) {
        const NonActionAnim& set = naAnims[pose];
        curUseWalk = set.walkAnims;
        curUseSwim = set.swimAnims;
        curUseFly = set.flyAnims;
        relaxOnMount = set.relaxOnMount;
        // Replaces the front and back names just copied with the set, so this has to follow the
        // copy.
        curUseWalk.front = walking ? set.walkFrontWalk : set.walkFrontRun;
        curUseWalk.back = walking ? set.walkBackWalk : set.walkBackRun;
    }
    // Sitting changes only the stand name and also has to follow the copy, which would otherwise
    // overwrite it.
    if (HasStateFlag(USF_Sitting)) {
        curUseWalk.stand = sitAnim;
        standPose = 1;
    } else {
        standPose = 0;
    }
    moveChanged = 1;
}

// ---------------------------------------------------------------------------
// The gradual scale

void KUnit::UpdateScale()
{
    scaleIsEnd = false;
    // curScale counts in delta scales (the actor's scale is the display's
    // times it), so it moves toward the delta scale itself.
    scaleDir = GetDeltaScale() - curScale > 0;
}

void KUnit::TickScale(float frameTime)
{
    if (scaleIsEnd)
        return;
    // The scale moves by 2 per unit of frameTime: from 1 to 2 with frames of 0.25 it passes 1.5
    // and arrives on the second tick.
    const float step = scaleDir ? 2 * frameTime : -2 * frameTime;
    const float target = GetDeltaScale();
    curScale += step;
    // A step may overshoot, so the value is set to exactly the target, which also ends the
    // ticking.
    if ((scaleDir && curScale >= target) || (!scaleDir && curScale <= target)) {
        curScale = target;
        scaleIsEnd = true;
    }
    if (const UnitDispInfo* display = DisplayOrDefault(GetInt(IDisplayID))) {
        const float s = display->scale * curScale;
        scale = { s, s, s };
        childScale = display->child_scale;
        // Uses the target rather than curScale, so the mount scale is final from the first tick
        // while the unit is still changing.
        mountScale = target * display->mount_scale;
    }
    const UnitEnvironment& env = GetUnitEnvironment();
    if (env.playStateCurrent && env.playerUnit) {
        UpdateTransform();
        // A rider's height comes from its mount, so it is not put on the floor.
        if (!HasPStateFlag(UPSF_Mount) && !HasPStateFlag(UPSF_FlyMount))
            SetLocationOnFloor(location, location, false);
        UpdateToolAttachment();
    }
}

// ---------------------------------------------------------------------------
// Sections

bool KUnit::PutSectionPart(int32_t section, KName name, KMaterial* material, bool hidden)
{
    // An empty name empties the section. The false result lets ShowPart skip the cuff or leg that
    // goes with a hand or foot.
    if (name == KName()) {
        sectionEmpty[section] = 1;
        SetPartVisible(section, false);
        return false;
    }
    sectionEmpty[section] = 0;
    SetMeshPart(section, name);
    if (section < skins.Count())
        skins[section] = material;
    // A hidden part is still put on the mesh, so SetHiddenBy can reveal it later without another
    // table lookup.
    SetPartVisible(section, !hidden);
    return true;
}

void KUnit::SetHiddenBy(uint8_t& flag, bool hides, int32_t section)
{
    flag = hides ? 1 : 0;
    if (hides)
        SetPartVisible(section, false);
    else if (!sectionEmpty[section])
        SetPartVisible(section, true);
}

void KUnit::ResetSection(int32_t section)
{
    if (const DefaultSectionEntry* entry = FindDefaultPart(GetInt(IDisplayID), section))
        PutSectionPart(section, entry->name, entry->material, false);
}

// Puts a part on without recording it in ownPartIds, which is what lets the evil look be
// temporary. A part the display does not have leaves the section unchanged.
void KUnit::ShowPart(int32_t section, int32_t partId)
{
    const int32_t display = GetInt(IDisplayID);
    switch (section) {
    case US_Hair0:
        if (const HairPartInfo* part = FindHairPart(display, partId))
            PutSectionPart(US_Hair0, part->sec_name0, part->sec_mat0, hatHidesHair0);
        break;
    case US_Head:
        if (const HeadPartInfo* part = FindHeadPart(display, partId))
            PutSectionPart(US_Head, part->sec_name, part->sec_mat, false);
        break;
    case US_Hat:
        if (const HatPartInfo* part = FindHatPart(display, partId)) {
            // The flag outlives this call: hair put on later reads hatHidesHair0 and stays hidden
            // under the hat.
            SetHiddenBy(hatHidesHair0, !part->show_h0, US_Hair0);
            SetHiddenBy(hatHidesHair1, !part->show_h1, US_Hair1);
            PutSectionPart(US_Hat, part->sec_name, part->sec_mat, false);
        }
        break;
    case US_Body:
        if (const BodyPartInfo* part = FindBodyPart(display, partId)) {
            // Cuff and leg come with the hand and foot parts, but the body decides whether they
            // show.
            SetHiddenBy(bodyHidesCuff, !part->show_cuff, US_Cuff);
            SetHiddenBy(bodyHidesLeg, !part->show_leg, US_Leg);
            PutSectionPart(US_Body, part->sec_name, part->sec_mat, false);
        }
        break;
    case US_Hand:
        if (const HandPartInfo* part = FindHandPart(display, partId))
            if (PutSectionPart(US_Hand, part->sec_name, part->sec_mat, false))
                PutSectionPart(US_Cuff, part->sec_name_cuff, part->sec_mat_cuff, bodyHidesCuff);
        break;
    case US_Foot:
        if (const FootPartInfo* part = FindFootPart(display, partId))
            if (PutSectionPart(US_Foot, part->sec_name, part->sec_mat, false))
                PutSectionPart(US_Leg, part->sec_name_leg, part->sec_mat_leg, bodyHidesLeg);
        break;
    case US_Glass:
    case US_Mouth:
    case US_Back: {
        const FashionPartInfo* part = section == US_Glass ? FindGlassPart(display, partId)
            : section == US_Mouth                         ? FindMouthPart(display, partId)
                                                          : FindBackPart(display, partId);
        if (part)
            PutSectionPart(section, part->sec_name, part->sec_mat, false);
        break;
    }
    default:
        break;
    }
}

void KUnit::SetSectionPart(int32_t section, int32_t partId, bool force)
{
    // A forced part is shown even in the evil state and is not remembered. An unforced one is
    // remembered but waits while that state lasts, until ReapplyDisplayParts shows it.
    if (!force)
        ownPartIds[section] = partId;
    if (!force && HasPStateFlag(UPSF_Evil))
        return;
    ShowPart(section, partId);
}

void KUnit::SetSectionItem(int32_t section, uint32_t itemValue)
{
    const int32_t partId = ItemPartId(itemValue);
    ownPartIds[section] = partId;
    if (!HasPStateFlag(UPSF_Evil))
        ShowPart(section, partId);
}

// ---------------------------------------------------------------------------
// The evil appearance

void KUnit::ApplyEvilAppearance()
{
    // Without a matching row the look stays as it is, yet the change is still reported.
    if (const EvilInfo* row = EvilRowOf(GetFloat(FCatapultType_C))) {
        DropAttachments();
        AddAttachments(row->attach_geom, row->attach_bone);
        ShowPart(US_Head, row->head);
        ShowPart(US_Hair0, row->hair);
        ShowPart(US_Hat, row->hat);
        // Body goes before hand and foot, whose cuff and leg read the flags it sets.
        ShowPart(US_Body, row->body);
        ShowPart(US_Hand, row->hand);
        ShowPart(US_Foot, row->foot);
        ShowPart(US_Glass, row->glass);
        ShowPart(US_Mouth, 0);
        ShowPart(US_Back, row->back);
        SetEquipLItem(uint32_t(row->ltool_guid), row->ltool_lvl, true);
        SetEquipRItem(uint32_t(row->rtool_guid), row->rtool_lvl, true);
    }
    ReportEvilChange(true);
}

void KUnit::ReapplyDisplayParts()
{
    // Takes the display last applied, not one that is still loading, so the attachments fit the
    // geometry on screen.
    if (appliedDisplay) {
        DropAttachments();
        AddAttachments(appliedDisplay->attach_geom, appliedDisplay->attach_bone);
    }
    // The unit's own parts return only once the evil flag is off, including any set while it was
    // on.
    if (!HasPStateFlag(UPSF_Evil))
        for (int32_t section : kRestoreOrder)
            ShowPart(section, ownPartIds[section]);
    SetEquipLItem(ownLeftTool, ownLeftToolLevel, false);
    SetEquipRItem(ownRightTool, ownRightToolLevel, false);
    ReportEvilChange(false);
}
