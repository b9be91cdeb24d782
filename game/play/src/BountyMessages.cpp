// Bounties: the board of bounties published on players, the one the player
// has taken up with its target's location, the results of publishing and
// taking up, and the news of a target killed. The XuanShang script
// functions read what is kept here.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ListHelpers.h"

#include <memory>

namespace {

// The kinds 1185 and 255 add to the shared result event.
constexpr int32_t kBountyPublished = 1;
constexpr int32_t kBountyTaken = 2;

/// \name 390: the board and the own bounty
struct BountyUpdate {
    uint16_t total { 0 };
    KArray<XuanShangEntry> entries;
    int32_t ownFlag { 0 };
    XuanShangEntry own;
};

std::optional<BountyUpdate> DecodeBountyUpdate(const InGameState& play, WireIn& in)
{
    BountyUpdate message;
    message.total = in.u16();
    wire::Counted<uint8_t, XuanShangEntry> entries;
    wire::read(entries, in);
    message.entries = std::move(entries.items);
    message.ownFlag = in.i32();
    if (message.ownFlag > 0) {
        // Read over the held one: the location it had stays.
        if (play.bountyMine)
            message.own = *play.bountyMine;
        wire::readOver(message.own, in);
    }
    return message;
}

void ApplyBountyUpdate(InGameState& play, const BountyUpdate& message)
{
    play.bountyTotal = message.total;
    replaceAll(play.bountyList, message.entries);
    if (message.ownFlag <= 0)
        play.bountyMine.reset();
    else if (play.bountyMine)
        *play.bountyMine = message.own;
    else
        play.bountyMine = std::make_unique<XuanShangEntry>(message.own);
    Raise(CLGE_XuanShangUpdate);
}

/// \name 548: where the own bounty's target is
struct BountyLocation {
    uint8_t result { 0 };
    KString text;
    KVector location {};
};

std::optional<BountyLocation> DecodeBountyLocation(WireIn& in)
{
    BountyLocation message;
    message.result = in.u8();
    if (message.result == 0) {
        message.text = in.str();
        message.location.x = in.f32();
        message.location.y = in.f32();
        message.location.z = in.f32();
    }
    return message;
}

void ApplyBountyLocation(InGameState& play, const BountyLocation& message)
{
    if (message.result != 0) {
        Raise(CLGE_XuanShangAck, message.result);
        if (play.bountyMine) {
            play.bountyMine->locationText = KString();
            play.bountyMine->location = {};
        }
        return;
    }
    if (play.bountyMine) {
        play.bountyMine->locationText = message.text;
        play.bountyMine->location = message.location;
    }
    Raise(CLGE_XuanShangLocUpdate);
}

} // namespace

std::span<const MessageBinding> BountyBindings()
{
    static const MessageBinding bindings[] = {
        Bind<DecodeBountyUpdate, ApplyBountyUpdate>(390),
        Bind<DecodeBountyLocation, ApplyBountyLocation>(548),
        Pass<1185, CLGE_XuanShangAck, F<uint8_t>, A<0>, Int<kBountyPublished>>,
        Pass<255, CLGE_XuanShangAck, F<uint8_t>, A<0>, Int<kBountyTaken>>,
        Pass<529, CLGE_XuanShangTargetKilled, F<KString>, A<0>>,
    };
    return bindings;
}
