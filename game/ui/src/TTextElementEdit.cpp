// Rich-text elements: splitting for word wrap, and the cursor operations of
// the edit boxes (delete, insert, step, hit test).
#include "TTextElement.h"

#include "InterfaceUpdate.h"

#include <algorithm>

namespace {

// The bytes of the text's characters that end within columns.
int32_t FittingBytes(const KString& text, int32_t columns)
{
    // Only whole characters count: with columns 3, a text of two two-byte characters gives cut 2,
    // because the second would end at 4.
    const char* bytes = text.Text();
    const int32_t n = text.Length();
    int32_t cut = 0;
    while (cut < n) {
        const int32_t size = CharSizeAt(bytes, cut, n);
        if (cut + size > columns)
            break;
        cut += size;
    }
    return cut;
}

// The start of the character that ends at i (or holds byte i - 1).
int32_t CharStartBefore(const KString& text, int32_t i)
{
    // The walk starts at the front, since a byte alone does not tell whether it ends a two-byte
    // character. With sizes 1 and 2 and i = 3, p stops at 1, because 1 + 2 is not below 3.
    const char* bytes = text.Text();
    const int32_t n = text.Length();
    int32_t p = 0;
    while (p + CharSizeAt(bytes, p, n) < i)
        p += CharSizeAt(bytes, p, n);
    return p;
}

} // namespace

/// \name Runs and fixed texts

TTextElement* TTextElement::SplitHead(int32_t columns)
{
    const int32_t cut = FittingBytes(text, columns);
    TTextRun* head = new TTextRun;
    head->primary = primary;
    head->secondary = secondary;
    head->centered = centered;
    head->text = text.Left(cut);
    text.Erase(0, cut);
    return head;
}

// The cursor counts columns of the whole text, so column is taken off to get a byte offset here.
// Backward deletion pulls the cursor back, forward deletion leaves it. With column 2, cursor 5 and
// a one-byte then a two-byte character, backward erases bytes 1 and 2 and sets the cursor to 3.
bool TTextElement::DeleteAt(int32_t& cursor, bool backward)
{
    const int32_t i = cursor - column;
    const int32_t n = text.Length();
    if (i < 0 || i > n)
        return false;
    int32_t start, size;
    if (backward) {
        if (i == 0)
            return false;
        start = CharStartBefore(text, i);
        size = std::min(CharSizeAt(text.Text(), start, n), n - start);
        cursor -= size;
    } else {
        if (i == n)
            return false;
        start = i;
        size = CharSizeAt(text.Text(), i, n);
    }
    text.Erase(start, size);
    // An emptied element is only marked here; it stays linked.
    if (text.IsEmpty())
        removed = true;
    ShiftFollowing(-size);
    return true;
}

// The new element goes before, behind or into this one; what follows moves by its columns and the
// cursor ends up behind it. The cursor must stand on a character boundary, as the split goes by
// bytes.
bool TTextElement::InsertAt(int32_t& cursor, TTextElement* element)
{
    const int32_t i = cursor - column;
    const int32_t columns = GetColumns();
    if (i < 0 || i > columns)
        return false;
    const int32_t added = element->GetColumns();
    if (i == 0) {
        LinkBefore(element);
        element->column = column;
        element->ShiftFollowing(added);
    } else if (i == columns) {
        LinkAfter(element);
        element->column = column + columns;
        element->ShiftFollowing(added);
    } else {
        // This element keeps the bytes before the cursor; the rest follows the
        // new element as a run of its own.
        TTextRun* rest = new TTextRun;
        rest->primary = primary;
        rest->secondary = secondary;
        // The tail is copied before the text is cut. With column 10, six bytes, cursor 13 and
        // added 2, this element keeps three bytes, the new one starts at 13, the rest at 15, and
        // the cursor becomes 15.
        rest->text = text.Mid(i, text.Length() - i);
        text = text.Left(i);
        LinkAfter(element);
        element->LinkAfter(rest);
        element->column = column + i;
        rest->column = element->column + added;
        rest->ShiftFollowing(added);
    }
    cursor += added;
    return true;
}

bool TTextElement::StepCursor(int32_t& cursor, bool backward)
{
    const int32_t i = cursor - column;
    const int32_t n = text.Length();
    if (i < 0 || i > n)
        return false;
    if (backward) {
        if (i == 0)
            return false;
        cursor = column + CharStartBefore(text, i);
    } else {
        if (i == n)
            return false;
        cursor += CharSizeAt(text.Text(), i, n);
    }
    return true;
}

void TTextElement::HitTest(int32_t x, int32_t, int32_t font, int32_t& cursor, int32_t& selection)
{
    const int32_t before = cursor;
    const char* bytes = text.Text();
    const int32_t n = text.Length();
    int32_t lastStart = 0;
    int32_t found = -1;
    TTextRun prefix;
    for (int32_t i = 0; i < n; i += CharSizeAt(bytes, i, n)) {
        lastStart = i;
        prefix.text = text.Left(i);
        const float left = float(prefix.MeasurePixels(font, nullptr)) * UiScale;
        prefix.text = text.Left(i + CharSizeAt(bytes, i, n));
        const float right = float(prefix.MeasurePixels(font, nullptr)) * UiScale;
        // Both edges count, so an x on a shared edge picks the left character, which is found
        // first. An x that hits nothing falls back to the start of the last character.
        if (float(x) >= left && float(x) <= right) {
            found = i;
            break;
        }
    }
    cursor = column + (found >= 0 ? found : lastStart);
    selection += cursor - before;
}

/// \name Emotes and links

bool TTextWhole::DeleteAt(int32_t& cursor, bool backward)
{
    const int32_t i = cursor - column;
    const int32_t columns = GetColumns();
    if (i < 0 || i > columns)
        return false;
    if (backward) {
        if (i == 0)
            return false;
        cursor = std::max(cursor - columns, 0);
    } else if (i == columns) {
        return false;
    }
    removed = true;
    ShiftFollowing(-columns);
    return true;
}

// Letting only the two ends through keeps the base method out of its middle branch, which would
// cut the element apart.
bool TTextWhole::InsertAt(int32_t& cursor, TTextElement* element)
{
    const int32_t i = cursor - column;
    if (i != 0 && i != GetColumns())
        return false;
    return TTextElement::InsertAt(cursor, element);
}

bool TTextWhole::StepCursor(int32_t& cursor, bool backward)
{
    const int32_t i = cursor - column;
    const int32_t columns = GetColumns();
    if (backward) {
        if (i != columns || i <= 0)
            return false;
        cursor = column;
    } else {
        if (i != 0)
            return false;
        cursor = column + columns;
    }
    return true;
}

// The element's own width decides its halves.
void TTextWhole::HitTest(int32_t x, int32_t, int32_t font, int32_t& cursor, int32_t& selection)
{
    const int32_t before = cursor;
    const float width = float(MeasurePixels(font, nullptr)) * UiScale;
    // The exact middle goes to the front: at width 40, x 20 puts the cursor before the element and
    // 21 behind it.
    cursor = column + (float(x) * 2.0f > width ? GetColumns() : 0);
    selection += cursor - before;
}

TTextElement* TTextLink::SplitHead(int32_t columns)
{
    // The icon takes two columns of the head and cannot be divided, so a narrower space gives null
    // and leaves this link unchanged. With an icon, 5 columns leave 3 for text.
    if (icon && columns < 2)
        return nullptr;
    const int32_t cut = FittingBytes(text, icon ? columns - 2 : columns);
    TTextLink* head = new TTextLink;
    head->icon = icon;
    head->iconPath = iconPath;
    head->iconLeft = iconLeft;
    head->iconTop = iconTop;
    head->iconRight = iconRight;
    head->iconBottom = iconBottom;
    head->primary = primary;
    head->secondary = secondary;
    head->action = action;
    head->centered = centered;
    // The head stands for the item; the rest shows the remaining text only.
    head->itemId = itemId;
    itemId = -1;
    head->text = text.Left(cut);
    text.Erase(0, cut);
    // Cleared only after the head has its copy, so a later split of the rest reserves no icon
    // columns. Both parts keep the action.
    icon = nullptr;
    return head;
}
