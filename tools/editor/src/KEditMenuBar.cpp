/*
 * Builds the editor's menu bar from one table of captions and turns a picked menu row back into an
 * EditMenuEntry. Created walks the table once, opens a pull-down menu at each row that carries a
 * menu caption, and keeps the item pointers in entries. Find later compares a chosen item with
 * those pointers, so Created must have run first.
 */
#include "KEditUIRoot.h"

namespace {

struct EditMenuCaption {
    // A new menu starts with a menu caption; the entries follow it.
    const char* menu;
    const char* entry;
};

const EditMenuCaption* EditMenuCaptions()
{
    // A row's position is its EditMenuEntry value, so the rows and the enum must keep the same
    // order.
    static const EditMenuCaption captions[ME_Count] = {
        { " File", " Save World" },
        { nullptr, " Chg localization(\xd6\xd0\xd3\xa2\xb6\xd4\xd5\xd5)" },
        { " Import", " ImportModel" },
        { nullptr, " ImportMaterial" },
        { nullptr, " ImportTexture" },
        { nullptr, " CreateActor" },
        { " Edit", " Select        F1" },
        { nullptr, " Location      F2" },
        { nullptr, " Rotation      F3" },
        { nullptr, " AntiPortal" },
        { " Brush", " Sculpt        F4" },
        { nullptr, " Paint         F5" },
        { nullptr, " Decoration    F6" },
        { nullptr, " TerrVert      F7" },
        { " List", " PropertyList" },
        { nullptr, " ResourceList" },
        { nullptr, " Actor List" },
        { " System", " Shift" },
        { nullptr, " Map           " },
        { nullptr, " Mode          F9" },
        { nullptr, " TerrainProps" },
        { nullptr, " Show Location" },
        { nullptr, " Shot          F10" },
        { nullptr, " Delete Actor" },
    };
    return captions;
}

} // namespace

K_IMPLEMENT_CLASS(KEditMenuBar, "D3D9RDev", nullptr)

void KEditMenuBar::Created()
{
    KWindowMenuBar::Created();
    const EditMenuCaption* captions = EditMenuCaptions();
    int32_t menuCount = 0;
    KWindowPullDownMenu* menu = nullptr;
    for (int32_t i = 0; i < ME_Count; ++i) {
        if (captions[i].menu) {
            KWindowMenuBarItem* item = AddItem(captions[i].menu);
            menus[menuCount++] = item;
            menu = item ? item->CreateMenu() : nullptr;
        }
        // Without a menu bar item, the rows up to the next menu caption get null here, and Find
        // skips them.
        entries[i] = menu ? menu->AddItem(captions[i].entry) : nullptr;
    }
}

EditMenuEntry KEditMenuBar::Find(KWindowPullDownMenu* menu, int32_t index) const
{
    // Row 1 of the Import menu was stored at entries[3], so it gives entry 3; ME_Count means that
    // nothing was chosen.
    if (!menu || index < 0 || index >= menu->items.Count())
        return ME_Count;
    // Matched by identity, so that a menu of another bar chooses nothing.
    KWindowPullDownMenuItem* chosen = menu->items[index];
    for (int32_t i = 0; i < ME_Count; ++i)
        if (entries[i] && entries[i] == chosen)
            return EditMenuEntry(i);
    return ME_Count;
}
