#include "KWindowListBoxControl.h"

#include "KCanvas.h"
#include "KClient.h"
#include "KObjectManager.h"
#include "KPropertyTranslations.h"
#include "KTexture.h"
#include "KUILookAndFeel.h"
#include "KWindowButton.h"
#include "KWindowEditBox.h"
#include "KWindowRoot.h"
#include "KWindowScrollBar.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

using Row = KPropertyGridRow;

constexpr int32_t kColumnMargin = 12;
// Two GBK ellipses end a cut name.
constexpr char kEllipsis[] = "\xA1\xAD\xA1\xAD";
constexpr KColor kGrey { 0.5f, 0.5f, 0.5f, 1 };
constexpr KColor kRed { 1, 0, 0, 1 };

void DeclareListBoxControl(KStruct& type)
{
    KMemberList<KWindowListBoxControl>(type).Add(&KWindowListBoxControl::obj, "obj");
}

// The number written by the digits of the parent's id followed by those of
// the index; past the int range it stays at the largest int.
int32_t MemberId(int32_t parentId, int32_t index)
{
    int64_t scale = 10;
    while (scale <= index)
        scale *= 10;
    const int64_t id = int64_t(parentId) * scale + index;
    return id > INT32_MAX ? INT32_MAX : int32_t(id);
}

bool IsArray(const KProperty* property)
{
    const KValueProperty* value = property ? property->AsValueProperty() : nullptr;
    return value && value->AsArrayProperty();
}

KString TextOf(const KProperty* property, const void* data)
{
    KString text;
    property->ToText(data, text);
    return text;
}

// The name without its last `cut` bytes (never fewer than none), ending on
// a whole character, followed by the ellipses.
KString CutName(const KString& name, int32_t cut)
{
    const int32_t keep = std::max(name.Length() - cut, 0);
    int32_t end = 0;
    for (int32_t next = 0; next <= keep; next += StartsTwoByteChar(name[next]) ? 2 : 1) {
        end = next;
        if (next == keep)
            break;
    }
    return name.Left(end) + kEllipsis;
}

bool UseTranslatedNames()
{
    return CurrentRoot && CurrentRoot->client && CurrentRoot->client->useChinese;
}

void HideByEmptyRegion(KWindow* window)
{
    if (!window)
        return;
    window->SetPosition(0, 0);
    window->SetSize(0, 0);
}

} // namespace

K_IMPLEMENT_CLASS(KWindowListBoxControl, "KUI", DeclareListBoxControl)

// ---------------------------------------------------------------------------
// Rows

KPropertyGridRow& KWindowListBoxControl::AddRow(KPropertyGridRow row)
{
    rows.push_back(std::make_unique<Row>(std::move(row)));
    return *rows.back();
}

void KWindowListBoxControl::RemoveRows()
{
    HideEditor();
    HideByEmptyRegion(addButton);
    editedRow = nullptr;
    visibleRows.clear();
    rows.clear();
}

void KWindowListBoxControl::SetObjectByPath(const char* path)
{
    SetObject(path && *path ? FindObjectByPath(path) : nullptr);
}

void KWindowListBoxControl::SetObject(KObject* object)
{
    RemoveRows();
    obj = object;
    if (!object) {
        Row placeholder;
        placeholder.isVisible = true;
        placeholder.kind = Row::Placeholder;
        AddRow(std::move(placeholder));
    } else {
        KClass* cls = object->GetClass();
        const int32_t count = cls->ChildCount(object);
        for (int32_t i = 0; i < count; ++i) {
            const KProperty* property = cls->Child(i);
            void* data = cls->ChildData(i, object);
            if (!property || !data)
                continue;
            Row row;
            row.property = property;
            row.data = data;
            row.id = i + 1;
            row.isVisible = true;
            row.depth = baseDepth;
            row.parentName = cls->name;
            row.valueText = TextOf(property, data);
            if (property->ChildCount(data) > 0) {
                cls->ChildName(i, row.name);
                const bool array = IsArray(property);
                row.isExpandable = true;
                row.isEditable = array;
                row.kind = array ? Row::Array : Row::Structure;
            } else {
                row.name = property->name;
                row.isEditable = true;
                row.kind = Row::Plain;
            }
            row.label = Translate(row.name.Text());
            const bool hasMembers = row.isExpandable;
            const KString name = row.name;
            AddRow(std::move(row));
            if (hasMembers)
                FillMembers(property, data, i + 1, baseDepth + 1, name);
        }
    }
    SortLevel(0, rows.size(), 0, 0);
    RebuildVisibleRows();
}

void KWindowListBoxControl::FillMembers(const KProperty* type, void* data, int32_t parentId, int32_t depth,
                                        const KString& parentName)
{
    const int32_t count = type->ChildCount(data);
    for (int32_t d = 0; d < count; ++d) {
        const KProperty* member = type->Child(d);
        void* memberData = type->ChildData(d, data);
        if (!member || !memberData)
            continue;
        Row row;
        row.property = member;
        row.data = memberData;
        row.id = MemberId(parentId, d + 1);
        row.parentId = parentId;
        row.depth = depth;
        row.isEditable = true;
        type->ChildName(d, row.name);
        row.valueText = TextOf(member, memberData);
        const bool hasMembers = member->ChildCount(memberData) > 0;
        if (hasMembers) {
            row.isExpandable = true;
            row.kind = IsArray(member) ? Row::Array : Row::Structure;
            row.parentName = type->name.IsEmpty() ? parentName : type->name;
        } else {
            row.label = Translate(row.name.Text());
            row.kind = Row::Plain;
            row.parentName = parentName;
        }
        const int32_t id = row.id;
        const KString name = row.name;
        AddRow(std::move(row));
        if (hasMembers)
            FillMembers(member, memberData, id, depth + 1, name);
    }
}

void KWindowListBoxControl::SortLevel(size_t first, size_t end, int32_t depth, int32_t parentId)
{
    end = std::min(end, rows.size());
    if (first >= end)
        return;
    std::vector<Row*> order;
    for (size_t i = first; i < end; ++i) {
        if (rows[i]->parentId == parentId)
            order.push_back(rows[i].get());
    }
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 1; i < order.size(); ++i) {
            if (std::strcmp(order[i - 1]->name.Text(), order[i]->name.Text()) > 0) {
                std::swap(order[i - 1], order[i]);
                swapped = true;
            }
        }
    }
    // Deeper rows follow the sibling they followed before.
    std::unordered_map<Row*, size_t> taken;
    for (Row* row : order)
        taken[row] = 0;
    size_t at = order.size();
    for (size_t i = first; i < end; ++i) {
        Row* row = rows[i].get();
        if (row->depth == depth) {
            const auto same = std::find_if(order.begin(), order.end(),
                                           [&](const Row* sorted) { return sorted->name == row->name; });
            if (same != order.end())
                at = size_t(same - order.begin());
        } else if (row->depth > depth && at < order.size() && !taken.count(row)) {
            order.insert(order.begin() + std::ptrdiff_t(at) + 1, row);
            taken[row] = 0;
            ++at;
        }
    }
    // Rows that found no place keep theirs after the others, so none is lost.
    for (size_t i = first; i < end; ++i) {
        if (!taken.count(rows[i].get()))
            order.push_back(rows[i].get());
    }

    std::unordered_map<Row*, std::unique_ptr<Row>> owned;
    for (size_t i = first; i < end; ++i)
        owned[rows[i].get()] = std::move(rows[i]);
    for (size_t k = 0; k < order.size(); ++k)
        rows[first + k] = std::move(owned[order[k]]);
}

void KWindowListBoxControl::RebuildVisibleRows()
{
    visibleRows.clear();
    for (const auto& row : rows) {
        if (row->isVisible)
            visibleRows.push_back(row.get());
    }
}

// ---------------------------------------------------------------------------
// Expanding and collapsing

void KWindowListBoxControl::ToggleExpand(KPropertyGridRow* row)
{
    if (!row || !row->isExpandable)
        return;
    if (row->isExpanded)
        Collapse(*row);
    else
        Expand(*row);
    RebuildVisibleRows();
}

void KWindowListBoxControl::Collapse(KPropertyGridRow& row)
{
    row.isExpanded = false;
    for (const auto& member : rows) {
        if (member->parentId != row.id || member->depth != row.depth + 1)
            continue;
        member->isVisible = false;
        if (member->isExpandable)
            Collapse(*member);
    }
}

void KWindowListBoxControl::Expand(KPropertyGridRow& row)
{
    row.isExpanded = true;
    size_t firstShown = rows.size();
    size_t stop = rows.size();
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& member = *rows[i];
        if (firstShown < rows.size() && member.depth <= row.depth) {
            stop = i;
            break;
        }
        if (member.parentId == row.id && member.depth == row.depth + 1 && member.parentName == row.name) {
            member.isVisible = true;
            firstShown = std::min(firstShown, i);
        }
    }
    if (firstShown < rows.size())
        SortLevel(firstShown, stop, row.depth + 1, row.id);
}

// ---------------------------------------------------------------------------
// Editing

void KWindowListBoxControl::HideEditor()
{
    HideByEmptyRegion(editBox);
}

void KWindowListBoxControl::Commit(KPropertyGridRow& row)
{
    if (!obj) {
        SetObjectByPath("");
        return;
    }
    if (!row.isEditable || !row.property)
        return;
    const KString text = row.valueText;
    obj->BeginPropertyChange();
    row.property->FromText(text.Text(), row.data);
    obj->EndPropertyChange();
}

void KWindowListBoxControl::CommitEditor()
{
    if (!editedRow || !editBox || editBox->text.IsEmpty())
        return;
    editedRow->valueText = editBox->text;
    Commit(*editedRow);
}

void KWindowListBoxControl::Notify(int32_t event)
{
    if (event == CN_EnterPressed) {
        HideEditor();
        CommitEditor();
    }
    KWindowDialogControl::Notify(event);
}

// ---------------------------------------------------------------------------
// Mouse

KPropertyGridRow* KWindowListBoxControl::RowAt(int32_t x, int32_t y) const
{
    const int32_t index = ScrolledRowAt(*this, scrollBar, rowHeight, { x, y });
    return index >= 0 && index < int32_t(visibleRows.size()) ? visibleRows[size_t(index)] : nullptr;
}

bool KWindowListBoxControl::LMouseDown(KPoint point)
{
    const bool answer = KWindowDialogControl::LMouseDown(point);
    isColumnDrag = std::abs(point.x - columnX) <= 2;
    if (isColumnDrag)
        HideEditor();
    return answer;
}

void KWindowListBoxControl::MouseMove(KPoint point)
{
    if (!isColumnDrag)
        return;
    const int32_t half = rowHeight / 2;
    const int32_t margin = columnMargin * half;
    if (point.x < margin)
        columnX = margin;
    else if (point.x > region.width - margin)
        columnX = region.width - margin;
    else if (half > 0 && point.x % half == 0)
        columnX = point.x;
}

bool KWindowListBoxControl::LMouseUp(KPoint point)
{
    const bool answer = KWindowDialogControl::LMouseUp(point);
    isColumnDrag = false;
    return answer;
}

bool KWindowListBoxControl::Click(KPoint point)
{
    if (isColumnDrag)
        return false;
    ToggleExpand(RowAt(point.x, point.y));
    if (editedRow && !editedRow->isExpandable)
        CommitEditor();
    HideEditor();
    HideByEmptyRegion(addButton);
    // Looked up after the commit, which may have rebuilt the rows.
    KPropertyGridRow* row = RowAt(point.x, point.y);
    // Only a row the editor opens on is being edited.
    editedRow = nullptr;
    if (!row || !row->isEditable || !editBox || rowHeight <= 0)
        return true;
    const int32_t half = rowHeight / 2;
    const int32_t barWidth = scrollBar ? scrollBar->region.width : 0;
    editBox->SetPosition(columnX + 2 * half, rowHeight * (point.y / rowHeight));
    editBox->SetSize(region.width - columnX - 3 * half - barWidth, rowHeight);
    editBox->SetText("");
    editBox->SetText(row->valueText);
    editedRow = row;
    return true;
}

bool KWindowListBoxControl::DoubleClick(KPoint point)
{
    if (KPropertyGridRow* row = RowAt(point.x, point.y)) {
        selectedText = row->valueText;
        if (KObject* named = FindObjectByPath(selectedText.Text()))
            SetObject(named);
    }
    Notify(CN_DoubleClicked);
    return true;
}

// ---------------------------------------------------------------------------
// Life, layout and drawing

void KWindowListBoxControl::Created()
{
    KWindowDialogControl::Created();
    editBox = Cast<KWindowEditBox>(CreateWindow(&KWindowEditBox::StaticClass(), {}, nullptr));
    if (editBox)
        editBox->owner = this;
    addButton = Cast<KWindowAutoButton>(CreateWindow(&KWindowAutoButton::StaticClass(), {}, nullptr));
    if (addButton)
        addButton->text = "Add";
    const KUILookAndFeel* skin = lookAndFeel;
    const int32_t barWidth = ScrollBarWidthOf(*this);
    const int32_t buttonSize = skin ? skin->sbBtnSize : 0;
    scrollBar = Cast<KWindowVScrollBar>(CreateWindow(
        &KWindowVScrollBar::StaticClass(), { region.width - barWidth - 1, 1, buttonSize, region.height - 1 }, nullptr));
    editedRow = nullptr;
    baseDepth = 0;
    columnX = (region.width - barWidth) / 2;
    dividerTop = 0;
    columnMargin = kColumnMargin;
}

void KWindowListBoxControl::Destroyed()
{
    RemoveRows();
    DestroyChildWindow(scrollBar);
    scrollBar = nullptr;
    DestroyChildWindow(editBox);
    editBox = nullptr;
    DestroyChildWindow(addButton);
    addButton = nullptr;
}

void KWindowListBoxControl::Resized()
{
    if (parentWindow)
        region.width = parentWindow->region.width;
    if (!scrollBar)
        return;
    const int32_t buttonSize = lookAndFeel ? lookAndFeel->sbBtnSize : 0;
    scrollBar->SetPosition(region.width - ScrollBarWidthOf(*this) - 1, 1);
    scrollBar->SetSize(buttonSize, region.height - 1);
}

void KWindowListBoxControl::BeforePaint(KCanvas* canvas, KPoint point)
{
    Resized();
    if (lookAndFeel)
        lookAndFeel->StyleListBoxControl(this, canvas);
    if (scrollBar)
        scrollBar->SetRange(0, float(visibleRows.size()), float(rowHeight > 0 ? region.height / rowHeight : 0), 1.0f);
}

void KWindowListBoxControl::Paint(KCanvas* canvas, KPoint point)
{
    const float position = scrollBar ? scrollBar->position : 0;
    if (position != lastScrollPos && editBox) {
        // The editor stays on its row.
        const KPoint at = editBox->GetPosition();
        editBox->SetPosition(at.x, at.y - int32_t((position - lastScrollPos) * float(rowHeight)));
    }
    lastScrollPos = position;
    const int32_t first = FirstShownRow(scrollBar);
    if (first < 0 || first >= int32_t(visibleRows.size()))
        return;
    const KRegion& r = region;
    if (lookAndFeel)
        lookAndFeel->DrawFramedImage(canvas, { r.x, r.y, r.x + r.width, r.y + r.height }, bgImage);
    if (!canvas->PushClip(r.x, r.y, r.x + r.width, r.y + r.height, true, nullptr))
        return;
    canvas->DrawLine(float(columnX), float(dividerTop), float(columnX), float(r.height), isColumnDrag ? kRed : kGrey);
    const int32_t rowWidth = r.width - ScrollBarWidthOf(*this);
    for (size_t index = size_t(first), top = 0; rowHeight > 0 && index < visibleRows.size() && int32_t(top) <= r.height;
         ++index, top += size_t(rowHeight)) {
        const auto y = int32_t(top);
        if (canvas->PushClip(0, y, rowWidth, y + rowHeight, true, nullptr)) {
            DrawRow(*visibleRows[index], canvas);
            canvas->PopClip();
        }
        canvas->DrawLine(0, float(y + rowHeight), float(r.width), float(y + rowHeight), kGrey);
    }
    canvas->PopClip();
}

KString KWindowListBoxControl::RowCaption(const KPropertyGridRow& row) const
{
    const KString& shown = !row.label.IsEmpty() && UseTranslatedNames() ? row.label : row.name;
    if (shown.IsEmpty())
        return {};
    KString caption = !row.isExpandable || row.isExpanded ? "|-" : "|+";
    const int32_t half = rowHeight / 2;
    const int32_t wanted = half * (shown.Length() + 4);
    if (half > 0 && columnX < wanted)
        return caption + CutName(shown, (wanted - columnX) / half + 3).Text();
    return caption + shown.Text();
}

void KWindowListBoxControl::DrawRow(KPropertyGridRow& row, KCanvas* canvas)
{
    textColor.a = 1.0f;
    const int32_t half = rowHeight / 2;
    const KString caption = RowCaption(row);
    if (!caption.IsEmpty())
        canvas->DrawText(caption.Text(), (row.depth + 2) * half, 0, fontSize, textColor, textColor, 0, false);
    if (!row.valueText.IsEmpty())
        canvas->DrawText(row.valueText.Text(), columnX + 2 * half, 0, fontSize, textColor, textColor, 0, false);
}
