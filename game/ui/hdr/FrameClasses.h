#pragma once
// The frame classes of package "GAME" besides KGUIFrame and KGUIMonoFrame
// (KGUIFrame.h). The layout loader creates them by name, "KGUI" and the
// element's tag. Each adds its own members to the base frame; what their
// overrides do comes with the frames themselves.
//
// Like every frame they start zero-filled; a constructor makes valid only
// the members that own storage, and a destructor frees only its own members,
// never another frame.

#include "KGUIFrame.h"

class TTextElement;

class KGUIUnitFrame : public KGUIFrame {
    K_CLASS(KGUIUnitFrame, KGUIFrame)
};

class KGUIPortraitFrame : public KGUIFrame {
    K_CLASS(KGUIPortraitFrame, KGUIFrame)
};

class KGUIMapFrame : public KGUIFrame {
    K_CLASS(KGUIMapFrame, KGUIFrame)
};

class KGUIRadarFrame : public KGUIFrame {
    K_CLASS(KGUIRadarFrame, KGUIFrame)
};

class KGUIChatEmoteFrame : public KGUIFrame {
    K_CLASS(KGUIChatEmoteFrame, KGUIFrame)
};

// Rich text, and the base of the three edit box classes, whose destruction
// runs this class's destructor once as they share its row list.
class KGUITTextFrame : public KGUIFrame {
    K_CLASS(KGUITTextFrame, KGUIFrame)
public:
    // The first element of each row; null: an empty row.
    KArray<TTextElement*> rows;
};

// A clock wipe of the frame's image; the four members are properties of the
// object system, the only ones of any frame class.
class KGUIClockFrame : public KGUIFrame {
    K_CLASS(KGUIClockFrame, KGUIFrame)
public:
    // The fraction of a full turn the hand has turned.
    float curTime { 0 };
    // Turns per second.
    float speed { 0 };
    bool anticlockwise { false };
    bool isRuning { false };
};

class KGUIChatEditBoxFrame : public KGUITTextFrame {
    K_CLASS(KGUIChatEditBoxFrame, KGUITTextFrame)
};

class KGUIEditBoxFrame : public KGUIChatEditBoxFrame {
    K_CLASS(KGUIEditBoxFrame, KGUIChatEditBoxFrame)
};

class KGUITextAreaFrame : public KGUIChatEditBoxFrame {
    K_CLASS(KGUITextAreaFrame, KGUIChatEditBoxFrame)
};
