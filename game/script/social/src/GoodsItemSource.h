#pragma once
// The item of a listed record (a market offer, an auction lot, a booth
// offer, a loot entry) as an item source of the item result groups.

#include "ItemInstance.h"
#include "ScriptCall.h"

namespace goods_rows {

// Records::Find(c) answers a record with an `item` member, or null.
template <class Records>
struct ItemOf {
    static const ItemInstance* Find(const ScriptCall& c)
    {
        const auto* record = Records::Find(c);
        return record ? &record->item : nullptr;
    }
};

// The stack count of a record's own item.
struct ItemCountOf {
    template <class R>
    static int32_t Get(const R& r) { return int32_t(r.item.count); }
};

} // namespace goods_rows
