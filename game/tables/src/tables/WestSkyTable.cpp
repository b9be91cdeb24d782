/*
 * Reads stages from XML into a list of records and, along the way, files their cards in a separate
 * list and map. ReadStage takes the required attributes first and then the child elements, passing
 * each to its own reader. The card map leads from a card straight to its stage id, so that lookup
 * does not search the stages.
 */
#include "WestSkyTable.h"
#include "EnumNameTable.h"
#include "TableXml.h"

RecordList<WestSkyInfo> WestSkyList;
KArray<int32_t> WestSkyCardList;
KMap<int32_t, int32_t> WestSkyCardMap;

namespace {
void ReadEnum(const TiXmlElement& element, const char* name, int32_t& out)
{
    // A missing attribute leaves out as it was.
    if (std::optional<KString> text = AttrText(element, name))
        out = FindEnumValue(*text);
}

void ReadPicture(const TiXmlElement& texture, WestSkyInfo& stage)
{
    ReadAttr(texture, "path", stage.path);
    ReadAttr(texture, "left", stage.left);
    ReadAttr(texture, "top", stage.top);
    ReadAttr(texture, "right", stage.right);
    ReadAttr(texture, "bottom", stage.bottom);
}

void ReadCards(const TiXmlElement& cards, int32_t stageId)
{
    WalkChildren(cards, "card", XmlSiblings::SameName, [stageId](const TiXmlElement& card) {
        if (std::optional<int32_t> id = AttrInt(card, "id")) {
            WestSkyCardList.Push(*id);
            // A card named by two stages appears twice in the list, while the map holds the stage
            // set last.
            WestSkyCardMap.Set(*id, stageId);
        }
        return true;
    });
}

void ReadAnswers(const TiXmlElement& answers, WestSkyInfo& stage)
{
    WalkChildren(answers, "answer_dlg", XmlSiblings::SameName, [&](const TiXmlElement& element) {
        // The reference points into stage.answers, so nothing may be pushed to that array while it
        // is in use. Pushing to answer.rewards below is fine, as that is a different array.
        WestSkyAnswer& answer = *stage.answers.Push(WestSkyAnswer {});
        ReadAttr(element, "id", answer.id);
        ReadAttr(element, "dlg", answer.dlg);
        WalkChildren(element, "reward_info", XmlSiblings::SameName, [&](const TiXmlElement& rewardElement) {
            WestSkyReward& reward = *answer.rewards.Push(WestSkyReward {});
            ReadAttr(rewardElement, "dlg", reward.dlg);
            ReadAttr(rewardElement, "id", reward.id);
            ReadEnum(rewardElement, "reward_type", reward.reward_type);
            ReadAttr(rewardElement, "weight", reward.weight);
            ReadAttr(rewardElement, "reward_value", reward.reward_value);
            return true;
        });
        return true;
    });
}

// Returns false as soon as the name, id or point check fails. These checks come before ReadCards
// because it writes to the shared card containers: a stage refused here leaves no cards behind,
// and the id they are filed under is already set.
bool ReadStage(const TiXmlElement& element, WestSkyInfo& stage)
{
    if (!ReadRequiredText(element, "WestSkyName", stage.WestSkyName))
        return false;
    if (!ReadAttrAtLeast(element, "WestSkyId", 0, stage.WestSkyId))
        return false;
    ReadEnum(element, "Type", stage.Type);
    if (!ReadAttrAtLeast(element, "Point", 0, stage.Point))
        return false;
    // The child elements from here on are optional; without one, its fields keep their initial
    // values.
    if (const TiXmlElement* texture = ChildElement(element, "texture"))
        ReadPicture(*texture, stage);
    if (const TiXmlElement* cards = ChildElement(element, "magicCard"))
        ReadCards(*cards, stage.WestSkyId);
    if (const TiXmlElement* question = ChildElement(element, "question_dlg"))
        ReadAttr(*question, "dlg", stage.question_dlg);
    if (const TiXmlElement* answers = ChildElement(element, "answer_info"))
        ReadAnswers(*answers, stage);
    return true;
}

} // namespace

bool LoadWestSkyTable(const char* path)
{
    return LoadXmlTopLevel(path, "WestSky", XmlSiblings::SameName, appendRecords(WestSkyList, ReadStage)).Complete();
}

const WestSkyInfo* GetWestSkyInfo(int32_t id) { return WestSkyList.findFirst(&WestSkyInfo::WestSkyId, id); }

int32_t GetWestSkyMapByCard(int32_t cardId) { return WestSkyCardMap.FindValue(cardId); }
