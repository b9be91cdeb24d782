// Mount, MountInst, MountReward and MountCollect: the mount cards, the
// player's own mounts, the collection rewards and the collections that turn
// materials into a mount. The tables answer without a guard; the player's
// own mounts only in play.
#include "CollectionScriptApi.h"

#include "InGameState.h"
#include "KTexture.h"
#include "MountCardTables.h"
#include "ScriptRows.h"

using namespace script_rows;

// Named, so that the folder's batched builds keep each file's helpers apart.
namespace mount_api {
namespace {

// The mount tuple: name, description, colour, icon, whether it flies, how
// many items grant it, its display.
int PushMount(const ScriptCall& c, const MountCardInfo& card)
{
    // A card may carry no icon, so an empty string stands in for the name. The tuple keeps its
    // seven positions, and the values after the icon don't shift for the script.
    const KString icon = card.icon ? card.icon->name : KString();
    return c.ret(card.name, card.describe, card.color, icon, card.flymount, card.items.Count(), card.displayid);
}

// Puts optional extra values beside the mount tuple and returns the sum of both counts, since that
// sum tells Lua how many results there are. The card is tested before anything is pushed, so a
// missing card never leaves a lone lead value behind.
template <class... Lead>
int PushMountOrNothing(const ScriptCall& c, const MountCardInfo* card, const Lead&... lead)
{
    if (!card)
        return 0;
    return c.ret(lead...) + PushMount(c, *card);
}

int MountNum(ScriptCall& c)
{
    return c.ret(MountCardList.Count());
}

int MountInfo(ScriptCall& c)
{
    return PushMountOrNothing(c, GetMountCardInfo(c.i(1)));
}

int MountInfoAt(ScriptCall& c)
{
    // Argument 1 is a position in the card list here, not a guid as in MountInfo. The null test
    // can't be left to PushMountOrNothing, because card->guid is read while its arguments are
    // being built.
    const MountCardInfo* card = MountCardList.at(c.i(1));
    return card ? PushMountOrNothing(c, card, card->guid) : 0;
}

int MountOfItem(ScriptCall& c)
{
    // An item that grants no mount gives no value at all, so the script can tell it from a real
    // guid.
    const int32_t* guid = MountCardItemMap.Map().Find(c.i(1));
    return guid ? c.ret(*guid) : 0;
}

// Hands out the play state's own list by reference. Callers pass the guard first, and the
// MountInst.getNum row does so through Guarded.
const KArray<uint16_t>& OwnMounts()
{
    return GetInGameState().mountCollection;
}

int OwnMountHas(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const int32_t guid = c.i(1);
    // Each 16-bit entry is widened for the comparison and the argument is not narrowed, so 65537
    // doesn't match an owned mount 1. In play the answer is true or false; out of play there is
    // none.
    for (uint16_t own : OwnMounts())
        if (own == guid)
            return c.ret(true);
    return c.ret(false);
}

int OwnMountAt(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const int32_t index = c.i(1);
    // With three mounts owned, indexes 0 to 2 pass, while -1 and 3 give no values.
    if (index < 0 || index >= OwnMounts().Count())
        return 0;
    const int32_t guid = OwnMounts()[index];
    // An owned guid without a card gives no values, although MountInst.getNum still counts it. The
    // guid travels as the lead value because the tuple itself doesn't hold it.
    return PushMountOrNothing(c, GetMountCardInfo(guid), guid);
}

int MountDisplays(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const InGameState& play = GetInGameState();
    return c.ret(int32_t(play.mountDisplay[0]), int32_t(play.mountDisplay[1]));
}

int RewardNum(ScriptCall& c)
{
    return c.ret(MountRewardList.Count());
}

int RewardAt(ScriptCall& c)
{
    const MountRewardInfo* reward = GetMountRewardInfoByIndex(uint16_t(c.i(1)));
    return reward ? c.ret(reward->guid, reward->point, reward->reward_item, reward->item_num) : 0;
}

int CollectNum(ScriptCall& c)
{
    return c.ret(MountCollectList.Count());
}

int CollectAt(ScriptCall& c)
{
    const MountCollectInfo* collect = MountCollectList.at(c.i(1));
    return collect ? c.ret(collect->guid, collect->materials.Count()) : 0;
}

int CollectMaterialNum(ScriptCall& c)
{
    // Looks the collection up by guid, whereas CollectAt takes a list position. A script walks
    // positions with CollectAt, then passes the guid it got to this row and to CollectMaterial.
    const MountCollectInfo* collect = GetMountCollectInfo(c.i(1));
    return collect ? c.ret(collect->materials.Count()) : 0;
}

int CollectMaterial(ScriptCall& c)
{
    const MountCollectInfo* collect = GetMountCollectInfo(c.i(1));
    const int32_t index = c.i(2);
    // The collection test must stand first, since the upper bound is read from its materials.
    if (!collect || index < 0 || index >= collect->materials.Count())
        return 0;
    return c.ret(collect->materials[index]);
}

} // namespace

ScriptModule Rows()
{
    // The array is static, so the returned module can still refer to it after this function ends.
    static const ScriptRow rows[] = {
        { "Mount.getNum", Body<MountNum> },
        { "Mount.getInfo", Body<MountInfo> },
        { "Mount.getInfoID", Body<MountInfoAt> },
        { "Mount.getCGuid", Body<MountOfItem> },
        { "MountInst.getNum", Count<Guarded, OwnMounts> },
        { "MountInst.findID", Body<OwnMountHas> },
        { "MountInst.getInfoId", Body<OwnMountAt> },
        { "MountInst.activate", Body<MountDisplays> },
        { "MountInst.add", Send<NoSteps, 758, U32<Arg<1>>> },
        { "MountReward.getNum", Body<RewardNum> },
        { "MountReward.getInfoId", Body<RewardAt> },
        { "MountCollect.getNum", Body<CollectNum> },
        { "MountCollect.getInfoId", Body<CollectAt> },
        { "MountCollect.getInfoGuid", Body<CollectMaterialNum> },
        { "MountCollect.getNeedGuid", Body<CollectMaterial> },
        { "MountCollect.activate", Send<NoSteps, 44, U16<Arg<1>>> },
    };
    return rows;
}

} // namespace mount_api

ScriptModule MountScriptRows()
{
    return mount_api::Rows();
}
