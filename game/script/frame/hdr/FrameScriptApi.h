#pragma once
// The script functions of the interface's frames (the tables Frame,
// TTextFrame, ChatEditBoxFrame and TextAreaFrame), one row module per
// concern; the game engine lists them with the others.
//
// A frame reaches a function as a light userdata. Only a pointer to a frame
// that still lives counts (anything else reads as null), so a script that
// keeps a frame across an unload gets no results rather than a crash.

#include "KGUIFrame.h"
#include "ScriptApi.h"
#include "ScriptCall.h"

#include <cstdint>

// Identity and tree, visibility, input and mouse hooks, listeners, timers
// and the script data kept on a frame.
ScriptModule FrameTreeScriptRows();
// Size, offset, screen position, cuts, moves and scaling.
ScriptModule FrameGeometryScriptRows();
// Text, fonts, textures, fades and flashing, the global cursor, polygons
// and lines.
ScriptModule FrameLooksScriptRows();
// TTextFrame: rich-text frames.
ScriptModule TTextFrameScriptRows();
// ChatEditBoxFrame, EditBoxFrame and TextAreaFrame: edit boxes and text
// areas; and ChatEmoteFrame.
ScriptModule EditBoxScriptRows();

// Argument n as a live frame of class T; null for anything else.
template <class T = KGUIFrame>
T* FrameArg(const ScriptCall& c, int32_t n)
{
    return Cast<T>(FindLiveFrame(c.ptr(n)));
}

// The frame and its whole subtree laid out again, children in order.
void RelayoutFrame(KGUIFrame* frame);
