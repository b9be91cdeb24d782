// Frame: size and offset (each change lays the subtree out again), the
// screen position, cuts of the image, moves and scaling.
#include "FrameEvents.h"
#include "FrameRows.h"
#include "FrameScriptApi.h"
#include "KClient.h"
#include "KEngine.h"
#include "KEnumNames.h"
#include "ScriptNumbers.h"

using namespace frame_rows;

namespace {

// The whole tree is placed first, so the answer holds for this picture.
int GetPosToScreen(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    frame->RepositionAll();
    return c.ret(frame->screenX, frame->screenY);
}

int GetRootCursorPos(ScriptCall& c)
{
    const KClient* client = TheEngine ? TheEngine->client : nullptr;
    if (!client || !(UiScale > 0.0f))
        return 0;
    const KPoint cursor = client->GetCursorPos();
    return c.ret(TruncI32(double(float(cursor.x) / UiScale)), TruncI32(double(float(cursor.y) / UiScale)));
}

int SetZBuffer(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    frame->zValue = c.f(2);
    frame->zValueSet = true;
    return 0;
}

// The image is cut to a share of its cell along one axis, from the edge the
// frame hangs by: anchored at the near edge (the top, or the left) the far
// edge of the region moves in, at the far edge the near one; a frame
// anchored elsewhere keeps its region and only changes size.
template <int32_t KGUIFrame::*Size, float KGUIFrame::*Cell, int32_t TextureRegion::*Near,
          int32_t TextureRegion::*Far, int32_t NearAnchor, int32_t FarAnchor>
int CutImage(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    const float share = c.f(2) * frame->*Cell;
    frame->*Size = TruncI32(share);
    TextureRegion& region = frame->textureRegion;
    const int32_t anchor = frame->selfAnchor;
    if (anchor == FAT_LeftTop || anchor == NearAnchor)
        region.*Far = TruncI32(float(region.*Near) + share);
    else if (anchor == FAT_RightBottom || anchor == FarAnchor)
        region.*Near = TruncI32(float(region.*Far) - share);
    RelayoutFrame(frame);
    return 0;
}

// A move to where the frame stands is no move, even while another runs.
int MoveFrameTo(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    const int32_t x = c.i(2);
    const int32_t y = c.i(3);
    const float seconds = c.f(4);
    if (seconds < 0 || (x == frame->offsetX && y == frame->offsetY))
        return 0;
    frame->moveTargetX = x;
    frame->moveTargetY = y;
    frame->moveDuration = seconds;
    frame->movePositionX = float(frame->offsetX);
    frame->movePositionY = float(frame->offsetY);
    frame->moveDistanceX = TruncI32(double(x) - double(frame->offsetX));
    frame->moveDistanceY = TruncI32(double(y) - double(frame->offsetY));
    AddAnimatedFrame(frame, true);
    return 0;
}

class ScaleStartVisitor final : public FrameVisitor {
public:
    ScaleStartVisitor(float from, float to, float seconds) : m_from(from), m_to(to), m_seconds(seconds) { }
    bool Visit(KGUIFrame* frame) override
    {
        frame->scaleFrom = m_from;
        frame->scaleTo = m_to;
        frame->scale = m_from;
        frame->scaleDuration = m_seconds;
        return true;
    }

private:
    float m_from, m_to, m_seconds;
};

int ScaleFrameTo(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    const float from = c.f(2);
    const float to = c.f(3);
    const float seconds = c.f(4);
    if (from == to || seconds < 0 || from < 0 || to < 0)
        return 0;
    ScaleStartVisitor visitor(from, to, seconds);
    ForEachFrame(frame, visitor, true);
    AddAnimatedFrame(frame, true);
    return 0;
}

} // namespace

ScriptModule FrameGeometryScriptRows()
{
    static const ScriptRow rows[] = {
        { "Frame.getSize", GetMembers<&KGUIFrame::width, &KGUIFrame::height> },
        { "Frame.setSize", SetMembersLaidOut<&KGUIFrame::width, &KGUIFrame::height> },
        { "Frame.getOffset", GetMembers<&KGUIFrame::offsetX, &KGUIFrame::offsetY> },
        { "Frame.setOffset", SetMembersLaidOut<&KGUIFrame::offsetX, &KGUIFrame::offsetY> },
        { "Frame.getPosToScreen", Body<GetPosToScreen> },
        { "Frame.getRootCursorPos", Body<GetRootCursorPos> },
        { "Frame.setZBuffer", Body<SetZBuffer> },
        { "Frame.setHCutScale",
          Body<CutImage<&KGUIFrame::height, &KGUIFrame::textureCellHeight, &TextureRegion::top,
                        &TextureRegion::bottom, FAT_Top, FAT_Bottom>> },
        { "Frame.setVCutScale",
          Body<CutImage<&KGUIFrame::width, &KGUIFrame::textureCellWidth, &TextureRegion::left,
                        &TextureRegion::right, FAT_Left, FAT_Right>> },
        { "Frame.moveTo", Body<MoveFrameTo> },
        { "Frame.scaleTo", Body<ScaleFrameTo> },
        { "Frame.getScale",
          GetMembers<&KGUIFrame::scaleFrom, &KGUIFrame::scaleTo, &KGUIFrame::scale, &KGUIFrame::scaleDuration> },
    };
    return rows;
}
