#include "FaceAndGrowthTables.h"
#include "FrameClasses.h"
#include "FrameScriptApi.h"
#include "ScriptHost.h"
#include "ScriptRows.h"
#include "UnitDispTable.h"
#include "UnitScriptApi.h"

#include <cstdint>

namespace {

// One of a pair of flags (by the script's flag) takes the value.
template <bool KGUIUnitFrame::*WhenTrue, bool KGUIUnitFrame::*WhenFalse, bool Value>
int UnitSetFlagOfPair(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const bool first = c.b(2);
    if (frame)
        frame->*(first ? WhenTrue : WhenFalse) = Value;
    return 0;
}

template <float KGUIUnitFrame::*Member>
int UnitSetFloat(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const float value = c.f(2);
    if (frame)
        frame->*Member = value;
    return 0;
}

template <class T, T KGUIUnitFrame::*Member>
int UnitGetMember(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    return frame ? c.ret(frame->*Member) : 0;
}

int UnitSetGuid(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const int32_t guid = c.i(2);
    if (frame)
        frame->unitGuid = uint32_t(guid);
    return 0;
}

int UnitSetDispID(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const int32_t id = c.i(2);
    if (frame)
        frame->SetDisplayId(uint32_t(id));
    return 0;
}

int UnitInitFitting(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const bool naked = c.b(2);
    if (frame)
        frame->InitFitting(naked);
    return 0;
}

int UnitSetFittingItem(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const int32_t item = c.i(2);
    const int32_t level = c.i(3);
    if (frame)
        frame->SetFittingItem(item, level);
    return 0;
}

int UnitTargetFitting(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const int32_t guid = c.i(2);
    if (frame)
        frame->TargetFitting(uint32_t(guid));
    return 0;
}

int PortraitSetUnitGuid(ScriptCall& c)
{
    KGUIPortraitFrame* frame = FrameArg<KGUIPortraitFrame>(c, 1);
    const int32_t guid = c.i(2);
    if (frame)
        frame->SetUnitGuid(uint32_t(guid));
    return 0;
}

int PortraitSetDispID(ScriptCall& c)
{
    KGUIPortraitFrame* frame = FrameArg<KGUIPortraitFrame>(c, 1);
    const int32_t id = c.i(2);
    const bool freeCamera = c.b(3);
    if (!frame)
        return 0;
    frame->SetDisplayId(id);
    frame->freeCamera = freeCamera;
    return 0;
}

int UnitSetCamDist(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const bool increase = c.b(2);
    if (frame)
        frame->StepZoom(increase, 0.006f, -0.006f);
    return 0;
}

int UnitSetCamDist1(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const bool increase = c.b(2);
    if (frame)
        frame->StepZoom(increase, 0.005f, -0.002f);
    return 0;
}

int UnitSetUFCamDist(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const bool farther = c.b(2);
    if (frame)
        frame->StepDistance(farther);
    return 0;
}

int UnitSetCurYaw(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const int32_t yaw = c.i(2);
    if (frame)
        frame->unitYaw = uint16_t(uint32_t(yaw));
    return 0;
}

int UnitGetCurYaw(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    return frame ? c.ret(int32_t(frame->unitYaw)) : 0;
}

// The record of a choice list at the frame's choice, only while the frame
// shows a display of its own.
template <class Info>
const Info* ChosenRecord(const KGUIUnitFrame& frame, const RecordList<Info>& list, int32_t choice)
{
    return frame.display ? list.at(choice) : nullptr;
}

int UnitGetHairSecID(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const HairInfo* hair = frame ? ChosenRecord(*frame, HairList, frame->hairChoice) : nullptr;
    return hair ? c.ret(hair->hair_id) : 0;
}

int UnitGetHeadSecID(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const FaceInfo* face = frame ? ChosenRecord(*frame, FaceList, frame->faceChoice) : nullptr;
    return face ? c.ret(face->face_id) : 0;
}

int UnitGetHairSize(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    return frame && frame->display ? c.ret(frame->display->hairParts.Count()) : 0;
}

int UnitGetHeadSize(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    return frame && frame->display ? c.ret(frame->display->headParts.Count()) : 0;
}

int UnitSetHairID(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const int32_t index = c.i(2);
    if (frame)
        frame->SetHairId(index);
    return 0;
}

int UnitSetHeadID(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const int32_t index = c.i(2);
    if (frame)
        frame->SetHeadId(index);
    return 0;
}

int UnitSetDisplayScale(ScriptCall& c)
{
    const bool isUnitFrame = FrameArg<KGUIUnitFrame>(c, 1) != nullptr;
    const int32_t displayId = c.i(2);
    const float scale = c.f(3);
    if (!isUnitFrame)
        return 0;
    // The record is shared: every frame of that display draws with it.
    if (UnitDispInfo* info = FindUnitDispInfo(displayId))
        info->unitFrameScale = scale;
    return 0;
}

int UnitChgHair(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const bool forward = c.b(2);
    if (frame)
        frame->ChangeHair(forward);
    return 0;
}

int UnitChgHead(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const bool forward = c.b(2);
    if (frame)
        frame->ChangeHead(forward);
    return 0;
}

int UnitSetTalisman(ScriptCall& c)
{
    KGUIUnitFrame* frame = FrameArg<KGUIUnitFrame>(c, 1);
    const int32_t a = c.i(2);
    const int32_t b = c.i(3);
    if (frame)
        frame->SetTalisman(a, b);
    return 0;
}

int UnitGetChangeFaceNum(ScriptCall& c)
{
    return c.ret(FaceList.Count());
}

int UnitGetChangeHairNum(ScriptCall& c)
{
    return c.ret(HairList.Count());
}

int UnitGetChangeFaceSelInfo(ScriptCall& c)
{
    const FaceInfo* face = FaceList.at(c.i(1));
    if (!face)
        return 0;
    return c.ret(face->face_id, face->type, face->credit, face->name);
}

int UnitGetChangeHairSelInfo(ScriptCall& c)
{
    const HairInfo* hair = HairList.at(c.i(1));
    if (!hair)
        return 0;
    return c.ret(hair->hair_id, hair->type, hair->credit, hair->name);
}

int UnitGetFaceCreditByID(ScriptCall& c)
{
    return c.ret(GetFaceCredit(c.i(1)));
}

int UnitGetHairCreditByID(ScriptCall& c)
{
    return c.ret(GetHairCredit(c.i(1)));
}

int ClockSetCurTime(ScriptCall& c)
{
    KGUIClockFrame* frame = FrameArg<KGUIClockFrame>(c, 1);
    const float time = c.f(2);
    if (frame)
        frame->curTime = time;
    return 0;
}

int ClockSetSpeed(ScriptCall& c)
{
    KGUIClockFrame* frame = FrameArg<KGUIClockFrame>(c, 1);
    const float speed = c.f(2);
    if (frame)
        frame->Start(speed);
    return 0;
}

int ClockGetCurTime(ScriptCall& c)
{
    KGUIClockFrame* frame = FrameArg<KGUIClockFrame>(c, 1);
    return frame ? c.ret(frame->curTime) : 0;
}

int ClockSetAnticlockwise(ScriptCall& c)
{
    KGUIClockFrame* frame = FrameArg<KGUIClockFrame>(c, 1);
    const bool anticlockwise = c.b(2);
    if (frame)
        frame->anticlockwise = anticlockwise;
    return 0;
}

} // namespace

ScriptModule UnitFrameScriptRows()
{
    using script_rows::Body;
    static const ScriptRow rows[] = {
        { "UnitFrame.setGuid", Body<UnitSetGuid> },
        { "UnitFrame.setDispID", Body<UnitSetDispID> },
        { "UnitFrame.setCRBegin", Body<UnitSetFlagOfPair<&KGUIUnitFrame::turnLeft, &KGUIUnitFrame::turnRight, true>> },
        { "UnitFrame.setCREnd", Body<UnitSetFlagOfPair<&KGUIUnitFrame::turnLeft, &KGUIUnitFrame::turnRight, false>> },
        { "UnitFrame.setCamDist", Body<UnitSetCamDist> },
        { "UnitFrame.setCamDist1", Body<UnitSetCamDist1> },
        { "UnitFrame.setCamMoveBegin", Body<UnitSetFlagOfPair<&KGUIUnitFrame::raise, &KGUIUnitFrame::lower, true>> },
        { "UnitFrame.setCamMoveEnd", Body<UnitSetFlagOfPair<&KGUIUnitFrame::raise, &KGUIUnitFrame::lower, false>> },
        { "UnitFrame.setUFCamDist", Body<UnitSetUFCamDist> },
        { "UnitFrame.setCamZoom", Body<UnitSetFloat<&KGUIUnitFrame::zoom>> },
        { "UnitFrame.getCamZoom", Body<UnitGetMember<float, &KGUIUnitFrame::zoom>> },
        { "UnitFrame.setCamHeight", Body<UnitSetFloat<&KGUIUnitFrame::cameraHeight>> },
        { "UnitFrame.getCamHeight", Body<UnitGetMember<float, &KGUIUnitFrame::cameraHeight>> },
        { "UnitFrame.setCurYaw", Body<UnitSetCurYaw> },
        { "UnitFrame.getCurYaw", Body<UnitGetCurYaw> },
        { "UnitFrame.chgHair", Body<UnitChgHair> },
        { "UnitFrame.chgHead", Body<UnitChgHead> },
        { "UnitFrame.getHairSecID", Body<UnitGetHairSecID> },
        { "UnitFrame.getHeadSecID", Body<UnitGetHeadSecID> },
        { "UnitFrame.getHairCurID", Body<UnitGetMember<int32_t, &KGUIUnitFrame::hairChoice>> },
        { "UnitFrame.getHeadCurID", Body<UnitGetMember<int32_t, &KGUIUnitFrame::faceChoice>> },
        { "UnitFrame.getHairSize", Body<UnitGetHairSize> },
        { "UnitFrame.getHeadSize", Body<UnitGetHeadSize> },
        { "UnitFrame.setHairID", Body<UnitSetHairID> },
        { "UnitFrame.setHeadID", Body<UnitSetHeadID> },
        { "UnitFrame.initFitting", Body<UnitInitFitting> },
        { "UnitFrame.setFittingItem", Body<UnitSetFittingItem> },
        { "UnitFrame.targetFitting", Body<UnitTargetFitting> },
        { "UnitFrame.setTalisman", Body<UnitSetTalisman> },
        { "UnitFrame.getChangeFaceNum", Body<UnitGetChangeFaceNum> },
        { "UnitFrame.getChangeHairNum", Body<UnitGetChangeHairNum> },
        { "UnitFrame.getChangeFaceSelInfo", Body<UnitGetChangeFaceSelInfo> },
        { "UnitFrame.getChangeHairSelInfo", Body<UnitGetChangeHairSelInfo> },
        { "UnitFrame.getFaceCreditByID", Body<UnitGetFaceCreditByID> },
        { "UnitFrame.getHairCreditByID", Body<UnitGetHairCreditByID> },
        { "UnitFrame.setDisplayScale", Body<UnitSetDisplayScale> },
        { "PortraitFrame.setUnitGuid", Body<PortraitSetUnitGuid> },
        { "PortraitFrame.setDispID", Body<PortraitSetDispID> },
        { "ClockFrame.setCurTime", Body<ClockSetCurTime> },
        { "ClockFrame.setSpeed", Body<ClockSetSpeed> },
        { "ClockFrame.getCurTime", Body<ClockGetCurTime> },
        { "ClockFrame.setAnticlockwise", Body<ClockSetAnticlockwise> },
    };
    return rows;
}
