// The portrait: a display, or a live unit's display and equipment, seen
// through the display's portrait camera.
#include "FrameClasses.h"
#include "FrameEvents.h"
#include "KGeomInstance.h"
#include "KUnit.h"
#include "UnitDispTable.h"
#include "UnitFrameParts.h"

void KGUIPortraitFrame::Init()
{
    // Calling Init again first gives back the old texture and unit, which the assignments below
    // would otherwise lose.
    if (unit || renderTexture)
        Release();
    alwaysAnimated = true;
    renderTexture = NewFrameTexture(pixelWidth, pixelHeight);
    freePitch = 0;
    freeYaw = 40000;
    freeRoll = 0;
    cameraDistance = 0.2f;
    freeCamera = false;
    unitGuid = 0;
    unit = NewFrameUnit();
    display = nullptr;
    waiting = false;
    // The unit may be null; the methods that use it test for that, so the frame then simply shows
    // no model.
    if (unit) {
        unit->PostLevelInit();
        unit->location = {};
        unit->rotation = {};
    }
}

void KGUIPortraitFrame::Release()
{
    DeleteFrameTexture(renderTexture);
    DeleteFrameUnit(unit, true);
    display = nullptr;
    waiting = false;
}

void KGUIPortraitFrame::UpdateAnimation(float dt)
{
    KGUIFrame::UpdateAnimation(dt);
    if (!unit)
        return;
    AddAnimatedFrame(this, false);
    if (unit->geomInstance)
        unit->geomInstance->Update(dt);
}

void KGUIPortraitFrame::SetDisplayId(int32_t id)
{
    // An unknown id leaves display null, while the unit keeps its earlier geometry and display id.
    display = FindUnitDispInfo(id);
    if (!display || !unit)
        return;
    unit->SetInt(IDisplayID, id);
    unit->SetGeom(display->geom);
    ShowDefaultSection(*unit, *display, false);
    ResetDisplaySections(*unit, *display);
}

// Copies the look of a live unit onto the frame's own unit; the live one is only read. If either
// is missing, the portrait stays unchanged.
void KGUIPortraitFrame::SetUnitGuid(uint32_t guid)
{
    const KUnit* live = CurrentUnitFrameSource().FindUnit(guid);
    if (!live || !unit)
        return;
    const int32_t liveDisplay = live->GetInt(IDisplayID);
    if (liveDisplay != unit->GetInt(IDisplayID))
        SetDisplayId(liveDisplay);
    unitGuid = guid;
    display = FindUnitDispInfo(liveDisplay);
    // With an unknown display, entry 0 supplies the geometry, yet the unit still records the live
    // id below.
    if (!display)
        display = FindUnitDispInfo(0);
    unit->SetInt(IDisplayID, liveDisplay);
    if (display) {
        ResetDisplaySections(*unit, *display);
        // Geometry is set only from a loaded display; until then waiting stays raised.
        if (display->loaded) {
            unit->SetGeom(display->geom);
            waiting = false;
        } else {
            waiting = true;
        }
    }

    hair = live->GetInt(IHairSecID);
    head = live->GetInt(IHeadSecID);
    hat = live->GetInt(IEquipHat);
    body = live->GetInt(IEquipBody);
    hand = live->GetInt(IEquipHand);
    foot = live->GetInt(IEquipFoot);

    // A display with a default section is shown whole, so hair, head and equipment are not applied
    // to it. The raw values above are stored in either case.
    if (display && display->default_sec != KName()) {
        ShowDefaultSection(*unit, *display, true);
        ResetDisplaySections(*unit, *display);
        return;
    }
    unit->SetHairSection(hair, false);
    unit->SetHeadSection(head, false);
    // The back piece is copied whether or not fashion is switched on; the flag decides only the
    // remaining slots.
    unit->SetFashionBack(uint32_t(live->GetInt(IFashionBack)));
    if (live->HasStateFlag(USF_Fashion)) {
        unit->SetFashionGlass(uint32_t(live->GetInt(IFashionGlass)));
        unit->SetFashionMouth(uint32_t(live->GetInt(IFashionMouth)));
        unit->SetEquipBody(uint32_t(live->GetInt(IFashionBody)));
        unit->SetEquipHat(uint32_t(live->GetInt(IFashionHat)));
        unit->SetEquipHand(uint32_t(live->GetInt(IFashionHand)));
        unit->SetEquipFoot(uint32_t(live->GetInt(IFashionBoot)));
    } else {
        unit->SetEquipHat(uint32_t(hat));
        unit->SetEquipBody(uint32_t(body));
        unit->SetEquipHand(uint32_t(hand));
        unit->SetEquipFoot(uint32_t(foot));
        // Ordinary equipment has no glass or mouth piece, so both are cleared, or those of a unit
        // shown before in fashion would remain.
        unit->SetFashionGlass(0);
        unit->SetFashionMouth(0);
    }
}
