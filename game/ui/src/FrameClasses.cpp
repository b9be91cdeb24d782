/*
 * Defines the class objects of the game's frame types and, for the clock frame alone, passes a
 * function that declares its members by name.
 */
#include "FrameClasses.h"

namespace {

// The names given here belong to the declared members, so a renamed field needs its text changed
// too.
void DeclareClockFrame(KStruct& type)
{
    KMemberList<KGUIClockFrame>(type)
        .Add(&KGUIClockFrame::curTime, "curTime")
        .Add(&KGUIClockFrame::speed, "speed")
        .Add(&KGUIClockFrame::anticlockwise, "anticlockwise")
        .Add(&KGUIClockFrame::isRuning, "isRuning");
}

} // namespace

K_IMPLEMENT_CLASS(KGUIUnitFrame, "GAME", nullptr)
K_IMPLEMENT_CLASS(KGUIPortraitFrame, "GAME", nullptr)
K_IMPLEMENT_CLASS(KGUIMapFrame, "GAME", nullptr)
K_IMPLEMENT_CLASS(KGUIRadarFrame, "GAME", nullptr)
K_IMPLEMENT_CLASS(KGUIChatEmoteFrame, "GAME", nullptr)
K_IMPLEMENT_CLASS(KGUITTextFrame, "GAME", nullptr)
K_IMPLEMENT_CLASS(KGUIClockFrame, "GAME", DeclareClockFrame)
K_IMPLEMENT_CLASS(KGUIChatEditBoxFrame, "GAME", nullptr)
K_IMPLEMENT_CLASS(KGUIEditBoxFrame, "GAME", nullptr)
K_IMPLEMENT_CLASS(KGUITextAreaFrame, "GAME", nullptr)
