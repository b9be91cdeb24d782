// The star map: the player digs and scans for stars, keeps them in an
// 84-slot bag (four special slots, then the bag proper), eats, sells and
// moves them, and raises the map with experience and points. The StarMap
// script functions read what is kept here; the bag's occupied slots are
// listed in the order they were filled.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ListHelpers.h"

namespace {

// Slots below this are the special slots, not listed among the bag's.
constexpr int32_t kFirstBagSlot = 4;

// Takes out one listing, the first that matches. A slot that is not listed leaves the list as it
// was.
void RemoveListedSlot(InGameState& play, int32_t slot)
{
    removeFirst(play.starBagInsts, [&](int32_t listed) { return listed == slot; });
}

/// \name 1165: the whole star state
struct StarEntry {
    // Serves both as an element of the list in 1165 and as the whole of 760.
    uint8_t slot { 0 };
    StarSlot star;
    static constexpr auto kWire = wire::fields(&StarEntry::slot, &StarEntry::star);
};

struct StarMapInit {
    uint8_t mapLevel { 0 };
    uint32_t mapExp { 0 };
    uint8_t mapPoints { 0 };
    wire::Counted<uint8_t, StarEntry> entries;
    static constexpr auto kWire = wire::fields(&StarMapInit::mapLevel, &StarMapInit::mapExp,
                                               &StarMapInit::mapPoints, &StarMapInit::entries);
};

void ApplyStarMapInit(InGameState& play, const StarMapInit& message)
{
    // The list and all slots are emptied first, so a slot the message leaves out ends up empty
    // instead of keeping an old star.
    play.starBagInsts.Empty();
    for (StarSlot& slot : play.starBag)
        slot = StarSlot {};
    play.starMap.mapLevel = message.mapLevel;
    play.starMap.mapExp = message.mapExp;
    play.starMap.mapPoints = message.mapPoints;
    for (const StarEntry& entry : message.entries.items) {
        // The slot is a byte and can reach 255, beyond the 84 slots. Such an entry is skipped and
        // the others are still stored.
        if (entry.slot >= kStarBagSlotCount)
            continue;
        play.starBag[entry.slot] = entry.star;
        // Listed as often as sent.
        if (entry.slot >= kFirstBagSlot)
            play.starBagInsts.Push(entry.slot);
    }
    Raise(CLGE_StarMapInit);
}

/// \name 760: one slot
void ApplyStarUpdateSlot(InGameState& play, const StarEntry& message)
{
    const int32_t slot = message.slot;
    if (slot >= kStarBagSlotCount)
        return;
    StarSlot& held = play.starBag[slot];
    held = message.star;
    if (slot >= kFirstBagSlot) {
        // Keeps the fill order. With 4 and 7 listed, a new star in 7 changes nothing, one in 5
        // gives 4, 7, 5, and a starId of 0 for slot 4 then leaves 7, 5.
        if (message.star.starId == 0)
            RemoveListedSlot(play, slot);
        else if (play.starBagInsts.IndexOf(slot) < 0)
            play.starBagInsts.Push(slot);
    } else if (message.star.starId == 0) {
        // A special slot sent without a star also loses its byte and value, whatever the message
        // carried. A bag slot keeps them as sent.
        held.starByte = 0;
        held.starValue = 0;
    }
    Raise(CLGE_StarUpdateSlot);
}

/// \name Results: 51, 754, 1307, 583, 304, 1186, 670, 1014
struct DigResult {
    uint8_t result { 0 };
    uint8_t digA { 0 };
    uint8_t digB { 0 };
};

std::optional<DigResult> DecodeDigResult(WireIn& in)
{
    DigResult message;
    message.result = in.u8();
    // The two bytes follow only a result of 0; after any other result there is nothing more to
    // read.
    if (message.result == 0) {
        message.digA = in.u8();
        message.digB = in.u8();
    }
    return message;
}

// Shared by the dig and the radar, which write the same two fields. A failed dig can therefore
// report bytes that came from a scan.
void StoreDig(InGameState& play, const DigResult& message)
{
    if (message.result != 0)
        return;
    play.starMap.digA = message.digA;
    play.starMap.digB = message.digB;
}

// A failed dig reports the bytes of the last successful one.
void ApplyStarDigAck(InGameState& play, const DigResult& message)
{
    StoreDig(play, message);
    Raise(CLGE_StarDigAck, message.result, play.starMap.digA, play.starMap.digB);
}

void ApplyStarRadarAck(InGameState& play, const DigResult& message)
{
    StoreDig(play, message);
    // The event carries only the result; after a success the two bytes are found in starMap.
    Raise(CLGE_StarRadarAck, message.result);
}

struct MapExpResult {
    uint8_t result { 0 };
    uint32_t mapExp { 0 };
};

std::optional<MapExpResult> DecodeMapExpResult(WireIn& in)
{
    MapExpResult message;
    message.result = in.u8();
    // On failure mapExp stays at its default of 0, which is why the apply step tests the result
    // again before storing it.
    if (message.result == 0)
        message.mapExp = in.u32();
    return message;
}

void ApplyStarMapExpAck(InGameState& play, const MapExpResult& message)
{
    if (message.result == 0)
        play.starMap.mapExp = message.mapExp;
    Raise(CLGE_StarMapExpAck, message.result);
}

struct MapLevelResult {
    uint8_t result { 0 };
    uint8_t mapLevel { 0 };
    uint32_t mapExp { 0 };
    uint8_t mapPoints { 0 };
};

// A success brings level, experience and points together, and all three replace the held values;
// nothing is added up on the client.
std::optional<MapLevelResult> DecodeMapLevelResult(WireIn& in)
{
    MapLevelResult message;
    message.result = in.u8();
    if (message.result == 0) {
        message.mapLevel = in.u8();
        message.mapExp = in.u32();
        message.mapPoints = in.u8();
    }
    return message;
}

void ApplyStarMapLevelUpAck(InGameState& play, const MapLevelResult& message)
{
    if (message.result == 0) {
        play.starMap.mapLevel = message.mapLevel;
        play.starMap.mapExp = message.mapExp;
        play.starMap.mapPoints = message.mapPoints;
    }
    Raise(CLGE_StarMapLevelUpAck, message.result);
}

struct MapPoints {
    uint8_t points { 0 };
    static constexpr auto kWire = wire::fields(&MapPoints::points);
};

void ApplyStarMapPoint(InGameState& play, const MapPoints& message)
{
    // The new total, not a difference: it overwrites the points held.
    play.starMap.mapPoints = message.points;
    Raise(CLGE_StarMapPoint);
}

struct EatResult {
    uint8_t result { 0 };
    KArray<uint8_t> slots;
};

std::optional<EatResult> DecodeEatResult(WireIn& in)
{
    EatResult message;
    message.result = in.u8();
    if (message.result == 0) {
        wire::Counted<uint8_t, uint8_t> slots;
        // The slot list is present only on success, and is moved out of the counted wrapper
        // instead of being copied.
        wire::read(slots, in);
        message.slots = std::move(slots.items);
    }
    return message;
}

// The eaten stars' slots themselves are left as they are.
void ApplyStarEatAck(InGameState& play, const EatResult& message)
{
    if (message.result == 0) {
        for (uint8_t slot : message.slots)
            RemoveListedSlot(play, slot);
        // Only a success clears the selection; after a failure the chosen stars stay selected.
        play.selectedStars.Empty();
    }
    Raise(CLGE_StarEatAck, message.result);
}

} // namespace

// Static, so the span outlives the call. The last two entries pass their result byte to an event
// and change nothing in the star state.
std::span<const MessageBinding> StarMapBindings()
{
    static const MessageBinding bindings[] = {
        Bind<ApplyStarMapInit>(1165),
        Bind<ApplyStarUpdateSlot>(760),
        Bind<DecodeDigResult, ApplyStarDigAck>(51),
        Bind<DecodeDigResult, ApplyStarRadarAck>(754),
        Bind<DecodeMapExpResult, ApplyStarMapExpAck>(1307),
        Bind<DecodeMapLevelResult, ApplyStarMapLevelUpAck>(583),
        Bind<ApplyStarMapPoint>(304),
        Bind<DecodeEatResult, ApplyStarEatAck>(1186),
        Pass<670, CLGE_StarSellAck, F<uint8_t>, A<0>>,
        Pass<1014, CLGE_StarMoveAck, F<uint8_t>, A<0>>,
    };
    return bindings;
}
