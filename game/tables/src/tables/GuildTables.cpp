/*
 * Loads the guild quests from XML into slots numbered by quest guid, and the member levels and
 * passives from column tables into lists. Each quest element becomes one record whose child
 * elements become its needs. The lists are emptied before a load, while the quest slots are
 * emptied only by FreeGuildQuestXml.
 */
#include "GuildTables.h"
#include "EnumNameTable.h"
#include "GameTables.h"
#include "KTexture.h"
#include "TableLoader.h"
#include "TableXml.h"

GuidSlots<GuildQuestInfo> GuildQuestSlots;
RecordList<GuildMemLvlInfo> GuildMemLvlList;
RecordList<GuidPassiveInfo> GuidPassiveList;

namespace {
constexpr auto kMemLvlColumns = columns<GuildMemLvlInfo>(
    col("level", &GuildMemLvlInfo::level, enum_),
    col("num", &GuildMemLvlInfo::num),
    col("need_prosperity", &GuildMemLvlInfo::need_prosperity),
    col("need_eager", &GuildMemLvlInfo::need_eager));

constexpr auto kPassiveColumns = columns<GuidPassiveInfo>(
    col("level", &GuidPassiveInfo::level),
    col("name", &GuidPassiveInfo::name),
    col("describe", &GuidPassiveInfo::describe),
    col("icon", &GuidPassiveInfo::icon, object<KTexture>),
    col("effects", &GuidPassiveInfo::effects, list(ParsePropEffects)));

// The attribute holds the name of an enum value, which is turned into its number; a missing
// attribute gives 0.
int32_t EnumAttr(const TiXmlElement& element, const char* name)
{
    std::optional<KString> text = AttrText(element, name);
    return text ? FindEnumValue(text->Text()) : 0;
}

// One need: its attributes, then the texts of its first two child elements.
bool TakeNeed(GuildQuestInfo& quest, const TiXmlElement& element)
{
    // Missing attributes do not reject the need: they become 0, and a need with fewer than two
    // child elements keeps its remaining texts empty.
    GuildQuestEntry need;
    need.quest_type = EnumAttr(element, "quest_type");
    need.quest_need_guid = AttrInt(element, "quest_need_guid").value_or(0);
    need.need_num = AttrInt(element, "need_num").value_or(0);
    need.per_contribute = AttrInt(element, "per_contribute").value_or(0);
    need.need_Principal = EnumAttr(element, "need_Principal");
    KString* texts[] = { &need.text1, &need.text2 };
    int32_t next = 0;
    ForEachChild(element, nullptr, XmlSiblings::AnyName, [&](const TiXmlElement& child) {
        *texts[next++] = ElementText(child);
        // Ends the walk after the second child; a third would index past the end of texts.
        return next < 2;
    });
    quest.needs.Push(need);
    return true;
}

// NOTE: a quest without a guid, or with one outside the slots, has nowhere
// to go: it is skipped and the walk goes on with the next quest.
bool TakeQuest(const TiXmlElement& element)
{
    std::optional<int32_t> guid = AttrInt(element, "quest_guid");
    // The guid becomes a slot index, so it is checked before a record is created and nothing has
    // to be freed for a skipped quest.
    if (!guid || *guid < 0 || *guid >= GuidSlots<GuildQuestInfo>::kSlotCount)
        return true;
    GuildQuestInfo* quest = NewRecord<GuildQuestInfo>();
    quest->quest_guid = *guid;
    // The needs are filled in before the quest goes into its slot, so the slots receive only
    // finished records.
    ForEachChild(element, "Quest", XmlSiblings::AnyName,
                 [&](const TiXmlElement& need) { return TakeNeed(*quest, need); });
    // Called for each quest stored and once more after the walk, so prepare has to leave filled
    // slots alone. The later call covers a readable file in which no quest was stored.
    GuildQuestSlots.prepare();
    GuildQuestSlots.put(quest->quest_guid, quest);
    return true;
}
} // namespace

void LoadGuildQuestXml(const char* path)
{
    if (IsEmptyPath(path))
        return;
    // Slots are made only once the file has been read: an unreadable file
    // leaves them as they were.
    if (LoadXmlTopLevel(path, nullptr, XmlSiblings::AnyName, TakeQuest).read)
        GuildQuestSlots.prepare();
}

// Reads a column table through LoadCsv, in spite of the Xml in its name.
void LoadGuildMemLvlXml(const char* path)
{
    LoadCsv(path, kMemLvlColumns, append(GuildMemLvlList), { .clearFirst = true });
}

void LoadGuidPassiveTable(const char* path)
{
    LoadCsv(path, kPassiveColumns, append(GuidPassiveList), { .clearFirst = true });
}

void FreeGuildQuestXml() { GuildQuestSlots.clearAndFree(); }
void FreeGuidPassiveTable() { GuidPassiveList.clearAndFree(); }

const GuildQuestInfo* GetGuildQuestInfo(int32_t guid) { return GuildQuestSlots.at(guid); }

const GuildMemLvlInfo* GetGuildMemLvlInfo(int32_t level)
{
    return GuildMemLvlList.findFirst(&GuildMemLvlInfo::level, level);
}

// Differs from GetGuildMemLvlInfo only in cutting the level to eight bits: 257 finds the row of
// level 1.
const GuildMemLvlInfo* GetGuildMemLvlInfoByLvl(int32_t level) { return GetGuildMemLvlInfo(int32_t(uint8_t(level))); }
