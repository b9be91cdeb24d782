// Edit-box markup as scripts and a paste put it in, then the keys a person
// presses: the input's first part is markup inserted into each of the three
// edit boxes (the chat line, the dialog box, the text area), the second a
// run of events fired at the box through its own event path (keys held and
// pressed, characters typed, the mouse placing the cursor), the third what
// the system clipboard holds for a paste. Every box's markup is written out
// again after the events. The font has fixed advances, so columns and rows
// come out as the boxes count them.

#include "ChatEmoteTable.h"
#include "FrameClasses.h"
#include "FrameEvents.h"
#include "FuzzSupport.h"
#include "ItemTable.h"
#include "KClient.h"
#include "KEngine.h"
#include "KEnumNames.h"
#include "KFont.h"
#include "KPlatform.h"
#include "KTexture.h"
#include "ScriptHost.h"

#include <memory>
#include <string>
#include <vector>

namespace {

KEngine* gEngine;
KClient* gClient;

// The keys the boxes act on; the rest pass by.
const int32_t kKeys[] = { IK_Left, IK_Right, IK_Home, IK_End,    IK_Up, IK_Down, IK_Backspace,
                          IK_Delete, IK_Escape, IK_C, IK_V, IK_X, IK_Enter, IK_A };

void PrepareFontAndRecords()
{
    KFTFont* font = gClient->ftFonts.InsertOne(0);
    font->height = 12;
    static KTexture glyphs;
    glyphs.name = "glyphs";
    font->texture = &glyphs;
    for (int32_t c = 0x20; c < 0x7F; ++c) {
        KChar_Image glyph {};
        glyph.advance = glyph.width = 6;
        glyph.height = 12;
        glyph.uRight = glyph.vBottom = 1;
        font->byteMap.Set(uint8_t(c), glyph);
    }
    // One double-byte character ("ni" in GBK) that the font has.
    KChar_Image wide {};
    wide.advance = 12;
    font->wideMap.Set(uint16_t(AnsiToUtf16Char("\xC4\xE3")), 0);
    font->indexMap.Set(0, wide);

    // An emote and an item, so that their markup makes elements.
    ChatEmoteInfo* emote = NewRecord<ChatEmoteInfo>();
    emote->id = 5;
    emote->shortcut = "/smile";
    ChatEmoteList.append(emote);
    ItemInfoSlots.prepare();
    static KTexture icon;
    ItemInfo* item = NewRecord<ItemInfo>();
    item->guid = 123;
    item->name = "Sword";
    item->color = 2;
    item->cl_icon = &icon;
    ItemInfoSlots.put(123, item);
}

template <typename T>
std::unique_ptr<T> MakeBox(const char* name, int32_t width, int32_t height, int32_t limit)
{
    auto box = std::make_unique<T>();
    box->frameName = name;
    box->scale = 1.0f;
    box->pixelWidth = box->width = width;
    box->pixelHeight = box->height = height;
    box->fontHeight = 12;
    box->textColor = box->bottomTextColor = { 1.0f, 1.0f, 1.0f, 1.0f };
    box->Init();
    box->FireEvent(FE_OnLoad, 0, nullptr, 0);
    box->maxLength = limit;
    return box;
}

// Two bytes an event: what it is and its value.
void FireEvents(KGUIChatEditBoxFrame& box, const std::string& events)
{
    for (size_t at = 0; at + 1 < events.size(); at += 2) {
        const uint8_t what = uint8_t(events[at]);
        const uint8_t value = uint8_t(events[at + 1]);
        switch (what % 7) {
        case 0:
            box.FireEvent(FE_OnKeyDown, kKeys[value % std::size(kKeys)], nullptr, 0);
            break;
        case 1: {
            const char one[2] = { char(value), 0 };
            const EventArg arg = EventArg::FromString(one);
            box.FireEvent(FE_OnChar, value, &arg, 1);
            break;
        }
        case 2: {
            // A double-byte character: the value and the next byte.
            const char two[3] = { char(value | 0x80), at + 2 < events.size() ? events[at + 2] : char(0xA1), 0 };
            const EventArg arg = EventArg::FromString(two);
            box.FireEvent(FE_OnChar, uint8_t(two[0]), &arg, 1);
            break;
        }
        case 3:
            gClient->keyDown[IK_Ctrl] = value & 1;
            gClient->keyDown[IK_Shift] = value >> 1 & 1;
            break;
        case 4:
            box.SetCursorFromPoint(value % 64 * 3, value / 64 * 12);
            break;
        case 5:
            box.FireEvent(FE_OnLMDown, 0, nullptr, 0);
            break;
        default:
            box.UpdateAnimation(float(value) / 64.0f);
            break;
        }
    }
    gClient->keyDown[IK_Ctrl] = gClient->keyDown[IK_Shift] = 0;
}

void Edit(KGUIChatEditBoxFrame& box, const std::vector<std::string>& parts)
{
    ActivateEditBox(&box);
    box.InsertMarkup(parts[0].c_str());
    if (parts.size() > 1)
        FireEvents(box, parts[1]);
    (void)box.WholeMarkup();
    KString editable;
    box.MarkupToEditable(editable, parts[0].c_str());
    DeactivateEditBox(&box);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing(RegisterUiClasses);
    gEngine = new KEngine;
    gClient = new KClient;
    TheEngine = gEngine;
    gEngine->client = gClient;
    gClient->winWidth = 800;
    gClient->winHeight = 600;
    gEngine->frameCount = 1;
    PrepareFontAndRecords();
    KeepFuzzObjects();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    std::vector<std::string> parts = InputParts(data, size);
    for (std::string& part : parts)
        part = part.c_str();
    EditClipboard.Clear();
    SetClipboardText(parts.size() > 2 ? parts[2].c_str() : "");
    const int32_t limit = parts[0].empty() ? 64 : 16 + uint8_t(parts[0][0]) * 2;
    OpenScriptState();
    {
        auto line = MakeBox<KGUIChatEditBoxFrame>("Line", 120, 12, limit);
        Edit(*line, parts);
        auto dialog = MakeBox<KGUIEditBoxFrame>("Dialog", 120, 12, limit);
        dialog->kind = uint8_t(parts.back().empty() ? 0 : parts.back()[0]) % 4;
        Edit(*dialog, parts);
        auto area = MakeBox<KGUITextAreaFrame>("Area", 60, 48, limit * 2);
        Edit(*area, parts);
    }
    EmptyFrameLists();
    ClearInterfacePointers();
    CloseScriptState();
    ForgetFuzzState();
    return 0;
}
