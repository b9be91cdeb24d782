#include "KHotkeyTable.h"

void KHotkeyTable::Clear()
{
    for (uint8_t& state : keyStates)
        state = 0;
    selfCast = 0;
    bindings.Empty();
}

void KHotkeyTable::CreateBinding(const KString& action, const KString& text, int32_t kind, int32_t slot)
{
    if (FindBinding(action) >= 0)
        return;
    HotkeyBinding* binding = bindings.InsertOne(bindings.Count());
    binding->action = action;
    binding->text = text;
    binding->kind = kind;
    binding->slot = slot;
}

void KHotkeyTable::DeleteBinding(const KString& action)
{
    const int32_t index = FindBinding(action);
    if (index >= 0)
        bindings.RemoveN(index, 1);
}

int32_t KHotkeyTable::FindBinding(const KString& action) const
{
    for (int32_t i = 0; i < bindings.Count(); ++i)
        if (bindings[i].action == action)
            return i;
    return -1;
}

const HotkeyBinding* KHotkeyTable::BindingAt(int32_t index) const
{
    return index >= 0 && index < bindings.Count() ? &bindings[index] : nullptr;
}

bool KHotkeyTable::IsAnyKeyDown() const
{
    for (uint8_t state : keyStates)
        if (state == 1)
            return true;
    return false;
}

void KHotkeyTable::SetBindingByName(const KString& action, int32_t modifier, int32_t key, int32_t which)
{
    if (which == 1)
        SetKeys(modifier, key, FindBinding(action));
}

void KHotkeyTable::SetKeys(int32_t modifier, int32_t key, int32_t index)
{
    if (index < 0 || index >= bindings.Count())
        return;
    bindings[index].modifier = modifier;
    bindings[index].key = key;
}
