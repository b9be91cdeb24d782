/*
 * Reads rewards from XML in three levels, group to reward to item, and finds them by id. Each
 * reader returns false when a required attribute or a child is refused, which passes the refusal
 * up to the walk that called it. The records belong to OLRewardList, so pointers end when it is
 * cleared.
 */
#include "OLRewardTable.h"
#include "GameTables.h"
#include "TableXml.h"

RecordList<OLRewardInfo> OLRewardList;

namespace {
bool ReadItem(const TiXmlElement& element, OLRewardItem& item)
{
    return ReadAttrAtLeast(element, "guid", 0, item.guid) && ReadAttrAtLeast(element, "num", 0, item.num);
}

bool ReadReward(const TiXmlElement& element, OLRewardInfo& reward)
{
    if (!ReadAttrAtLeast(element, "id", 0, reward.id) || !ReadRequiredText(element, "name", reward.name)
        || !ReadAttrAtLeast(element, "lasttime", 0, reward.lasttime)
        || !ReadAttrAtLeast(element, "time", 0, reward.time))
        return false;
    return !WalkChildren(element, "item", XmlSiblings::AnyName, appendRecords(reward.items, ReadItem)).refused;
}

bool TakeGroup(const TiXmlElement& group)
{
    // Each group starts the list afresh; the rewards it held are freed.
    OLRewardList.clearAndFree();
    return !WalkChildren(group, "RewardID", XmlSiblings::AnyName, appendRecords(OLRewardList, ReadReward)).refused;
}
} // namespace

void LoadOLRewardTable(const char* path)
{
    // An empty path stops here, before TakeGroup can clear the list, so loaded rewards stay.
    if (IsEmptyPath(path))
        return;
    LoadXmlTopLevel(path, "Rewards", XmlSiblings::AnyName, TakeGroup);
}

void FreeOLRewardTable() { OLRewardList.clearAndFree(); }

const OLRewardInfo* GetOLRewardInfo(int32_t id) { return OLRewardList.findFirst(&OLRewardInfo::id, id); }
