#include "KWindowMenu.h"

#include "KCanvas.h"
#include "KUILookAndFeel.h"
#include "KWindowRoot.h"

#include <algorithm>

K_IMPLEMENT_CLASS(KWindowMenuBar, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowMenuBarItem, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowPullDownMenu, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowPullDownMenuItem, "KUI", nullptr)

namespace {

constexpr int32_t kFirstMenuSize = 100;

// A menu entry drawn at a place in its bar's or menu's drawing coordinates:
// the skin image of the bar or menu as a framed rectangle, then the caption
// aligned in `width`.
template <typename Entry>
void DrawEntry(KCanvas* canvas, KUILookAndFeel* skin, Entry& entry, const KRegion& at, const KRect& image,
               int32_t width)
{
    if (!canvas->PushClip(at.x, at.y, at.x + at.width, at.y + at.height, true, nullptr))
        return;
    if (skin)
        skin->DrawFramedImage(canvas, { 0, 0, at.width, at.height }, image);
    int32_t textWidth = 0;
    int32_t textHeight = 0;
    canvas->MeasureText(entry.caption.Text(), entry.font, textWidth, textHeight);
    if (entry.textAlign == TA_Right)
        entry.textStartPt = { width - textWidth, 0 };
    else if (entry.textAlign == TA_Center)
        entry.textStartPt = { (width - textWidth) / 2, 0 };
    canvas->DrawText(entry.caption.Text(), entry.textStartPt.x, entry.textStartPt.y, entry.font, entry.textColor,
                     entry.textColor, 0, false);
    canvas->PopClip();
}

// A bar entry's top-left corner in the coordinates of the bar's parent,
// where its menu lives.
KPoint BesideBar(const KWindowMenuBarItem& item)
{
    KPoint at { item.region.x, item.region.y };
    if (item.bar) {
        at.x += item.bar->region.x;
        at.y += item.bar->region.y;
    }
    return at;
}

bool Holds(const KRegion& r, KPoint point)
{
    return point.x >= r.x && point.x <= r.x + r.width && point.y >= r.y && point.y <= r.y + r.height;
}

} // namespace

// ---------------------------------------------------------------------------
// Menu bar

KWindowMenuBarItem* KWindowMenuBar::AddItem(const KString& caption)
{
    auto* item = Cast<KWindowMenuBarItem>(CreateWindow(&KWindowMenuBarItem::StaticClass(), {}, nullptr));
    if (!item)
        return nullptr;
    item->bar = this;
    item->textAlign = TA_Center;
    item->caption = caption;
    items.Push(item);
    return item;
}

KWindowMenuBarItem* KWindowMenuBar::ItemAtX(int32_t x) const
{
    for (KWindowMenuBarItem* item : items) {
        if (x >= item->region.x && x <= item->region.x + item->region.width)
            return item;
    }
    return nullptr;
}

void KWindowMenuBar::SwitchTo(KWindowMenuBarItem* item)
{
    if (openItem)
        openItem->CloseMenu();
    openItem = item;
    if (item)
        item->OpenMenu();
}

void KWindowMenuBar::MouseMove(KPoint point)
{
    KWindowMenuBarItem* under = ItemAtX(point.x);
    hoverItem = under;
    if (under && openItem && openItem != under)
        SwitchTo(under);
}

bool KWindowMenuBar::LMouseDown(KPoint point)
{
    KWindowMenuBarItem* under = ItemAtX(point.x);
    if (under && under == openItem) {
        openItem->CloseMenu();
        openItem = nullptr;
        hoverItem = under;
        return true;
    }
    SwitchTo(under);
    return true;
}

void KWindowMenuBar::MouseLeave()
{
    KWindow::MouseLeave();
    hoverItem = nullptr;
}

bool KWindowMenuBar::KeyDown(int32_t key, KPoint point)
{
    if (!openItem || (key != IK_Left && key != IK_Right) || items.IsEmpty())
        return false;
    const int32_t at = items.IndexOf(openItem);
    const int32_t last = items.Count() - 1;
    const int32_t next = key == IK_Left ? (at >= last ? 0 : at + 1) : std::max(at - 1, 0);
    SwitchTo(items[next]);
    return true;
}

void KWindowMenuBar::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->StyleMenuBar(this, canvas);
}

void KWindowMenuBar::Paint(KCanvas* canvas, KPoint point)
{
    const KRegion& r = region;
    if (lookAndFeel)
        lookAndFeel->DrawFramedImage(canvas, { r.x, r.y, r.x + r.width, r.y + r.height }, bgImage);
    int32_t x = 0;
    for (KWindowMenuBarItem* item : items) {
        if (lookAndFeel)
            lookAndFeel->StyleMenuBarItem(item, canvas);
        if (item->isHidden)
            continue;
        // Entries stay in bar coordinates, so that hits and menus find them
        // wherever the bar is.
        item->region.x = x;
        item->region.y = 0;
        int32_t textWidth = 0;
        int32_t textHeight = 0;
        canvas->MeasureText(item->caption.Text(), item->font, textWidth, textHeight);
        const int32_t width = item->region.width;
        const int32_t height = item->region.height;
        item->region.height = textHeight + 1;
        const KRect& image = item != hoverItem ? upImage : openItem ? downImage : overImage;
        DrawEntry(canvas, lookAndFeel, *item, { r.x + x, r.y, width, height }, image, width);
        x += width;
    }
}

void KWindowMenuBar::Destroyed()
{
    for (KWindowMenuBarItem* item : items)
        DestroyChildWindow(item);
    items.Empty();
    openItem = nullptr;
    hoverItem = nullptr;
}

// ---------------------------------------------------------------------------
// Menu bar entry

KWindowPullDownMenu* KWindowMenuBarItem::CreateMenu()
{
    KWindow* home = bar ? bar->parentWindow : nullptr;
    if (!home)
        return nullptr;
    menu = Cast<KWindowPullDownMenu>(home->CreateWindow(&KWindowPullDownMenu::StaticClass(), {}, nullptr));
    if (menu) {
        menu->HideWindow();
        menu->owner = this;
    }
    return menu;
}

void KWindowMenuBarItem::OpenMenu()
{
    if (!menu)
        return;
    menu->ShowWindow();
    const KPoint at = BesideBar(*this);
    menu->SetPosition(at.x, bar ? bar->region.y + bar->region.height : at.y + region.height);
    menu->SetSize(kFirstMenuSize, kFirstMenuSize);
}

void KWindowMenuBarItem::CloseMenu()
{
    if (!menu)
        return;
    menu->hoverItem = nullptr;
    menu->HideWindow();
}

bool KWindowMenuBarItem::LMouseDown(KPoint point)
{
    return bar && bar->LMouseDown({ point.x + region.x, point.y + region.y });
}

void KWindowMenuBarItem::MouseMove(KPoint point)
{
    if (bar)
        bar->MouseMove({ point.x + region.x, point.y + region.y });
}

void KWindowMenuBarItem::Destroyed()
{
    if (menu && menu->parentWindow)
        menu->parentWindow->DestroyChildWindow(menu);
    menu = nullptr;
}

// ---------------------------------------------------------------------------
// Pull-down menu

KWindowPullDownMenuItem* KWindowPullDownMenu::AddItem(const KString& caption)
{
    auto* item = Cast<KWindowPullDownMenuItem>(CreateWindow(&KWindowPullDownMenuItem::StaticClass(), {}, nullptr));
    if (!item)
        return nullptr;
    item->menu = this;
    item->caption = caption;
    item->index = items.Count();
    items.Push(item);
    return item;
}

void KWindowPullDownMenu::ShowWindow()
{
    KWindow::ShowWindow();
    hoverItem = nullptr;
    TakeFocus();
}

void KWindowPullDownMenu::MouseMove(KPoint point)
{
    for (KWindowPullDownMenuItem* item : items) {
        if (Holds(item->region, point))
            hoverItem = item;
    }
    TakeFocus();
}

void KWindowPullDownMenu::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (!lookAndFeel)
        return;
    lookAndFeel->StylePullDownMenu(this, canvas);
    const int32_t border = lookAndFeel->borderSize;
    int32_t widest = 0;
    int32_t textHeight = 0;
    for (KWindowPullDownMenuItem* item : items) {
        int32_t textWidth = 0;
        canvas->MeasureText(item->caption.Text(), lookAndFeel->pdmiFont, textWidth, textHeight);
        widest = std::max(widest, textWidth);
    }
    const int32_t entryHeight = border + textHeight;
    for (KWindowPullDownMenuItem* item : items)
        item->region.height = entryHeight;
    rowHeight = float(entryHeight);
    region.width = widest + 4 * border;
    region.height = items.Count() * entryHeight + 2 * border;
    if (owner) {
        const KPoint at = BesideBar(*owner);
        SetPosition(at.x, at.y + owner->region.height);
    }
}

void KWindowPullDownMenu::Paint(KCanvas* canvas, KPoint point)
{
    const KRegion& r = region;
    const int32_t border = lookAndFeel ? lookAndFeel->borderSize : 0;
    if (lookAndFeel)
        lookAndFeel->DrawFramedImage(canvas, { r.x, r.y, r.x + r.width, r.y + r.height }, bgImage);
    if (!canvas->PushClip(r.x, r.y, r.x + r.width, r.y + r.height, true, nullptr))
        return;
    int32_t y = border;
    const auto height = int32_t(rowHeight);
    for (KWindowPullDownMenuItem* item : items) {
        if (lookAndFeel)
            lookAndFeel->StylePullDownMenuItem(item, canvas);
        item->region = { border, y, item->region.width, height };
        DrawEntry(canvas, lookAndFeel, *item, item->region, item == hoverItem ? overImage : upImage, r.width);
        y += height;
    }
    canvas->PopClip();
}

void KWindowPullDownMenu::Destroyed()
{
    for (KWindowPullDownMenuItem* item : items)
        DestroyChildWindow(item);
    items.Empty();
    hoverItem = nullptr;
}

// ---------------------------------------------------------------------------
// Pull-down entry

bool KWindowPullDownMenuItem::LMouseDown(KPoint point)
{
    if (!menu)
        return false;
    menu->hoverItem = nullptr;
    menu->HideWindow();
    if (CurrentRoot)
        CurrentRoot->MenuCommand(menu, index);
    return true;
}

void KWindowPullDownMenuItem::MouseMove(KPoint point)
{
    if (menu)
        menu->MouseMove({ point.x + region.x, point.y + region.y });
}
