// The guild's development: research of its technics, raising of its
// buildings, production of an item, each with its time left and its full
// duration for the interface's progress bars, and the guild quests.

#include "GuildWire.h"
#include "InGameHandlers.h"
#include "InGameState.h"

#include "RequestKit.h"

#include <algorithm>
#include <iterator>

namespace {

/// \name 245, 1414, 523: research
struct GuildWorkStart {
    // Index of a technic in message 245 and of a building in 1316, which share this layout.
    uint8_t work { 0 };
    uint32_t endTime { 0 };
    static constexpr auto kWire = wire::fields(&GuildWorkStart::work, &GuildWorkStart::endTime);
};

// Stores the technic and its remaining time, then works out the full duration, so that the event
// can carry both ends of the progress bar.
void ApplyGuildTechnicUpdate(InGameState& play, const GuildWorkStart& message)
{
    GuildInfo& guild = play.myGuild;
    guild.technicInProgress = message.work;
    guild.technicTimeLeft = GuildSecondsLeft(message.endTime);
    // Looks the technic up through technicInProgress, so it has to run after that field is set and
    // before the total is raised.
    RenewGuildTechnicTotal(play);
    Raise(CLGE_GuildTechnicUpdate, message.work, guild.technicTimeLeft, play.guildTechnicTotalTime);
}

// Shared by a finished and a cleared research, so both leave the same idle state.
void EndGuildResearch(InGameState& play)
{
    play.myGuild.technicTimeLeft = 0;
    play.guildTechnicTotalTime = 0;
    // The count is one past the last valid index and stands for no research. With it set,
    // RenewGuildTechnicTotal returns without a table lookup.
    play.myGuild.technicInProgress = kGuildTechnicCount;
}

struct GuildLevelReached {
    uint8_t index { 0 };
    uint8_t level { 0 };
    static constexpr auto kWire = wire::fields(&GuildLevelReached::index, &GuildLevelReached::level);
};

// Stores the level reached and closes the research. An index out of range is not stored, but the
// research still ends and the event still goes out.
void ApplyGuildLearnTechnicOK(InGameState& play, const GuildLevelReached& message)
{
    if (message.index < kGuildTechnicCount)
        play.myGuild.technicLevels[message.index] = message.level;
    EndGuildResearch(play);
    Raise(CLGE_GuildLearnTechnicOK, message.index, message.level);
}

// Ends the research without touching any technic level, which is the difference from 1414.
void ApplyGuildTechnicClear(InGameState& play, const NoFields&)
{
    EndGuildResearch(play);
    Raise(CLGE_GuildTechnicClear);
}

/// \name 1316, 325: buildings
void ApplyGuildBuildingUpdate(InGameState& play, const GuildWorkStart& message)
{
    GuildInfo& guild = play.myGuild;
    // Set before RenewGuildBuildTotal, which reads this field to find the building and its next
    // level.
    guild.buildingInProgress = message.work;
    guild.buildTimeLeft = GuildSecondsLeft(message.endTime);
    RenewGuildBuildTotal(play);
    Raise(CLGE_GuildBuildingUpdate, message.work, guild.buildTimeLeft, play.guildBuildTotalTime);
}

struct GuildBuildingFinish {
    uint8_t building { 0 };
    uint8_t level { 0 };
    // The guild's whole attribute set, not just what this building adds.
    float attrs[kGuildAttrCount] {};
    static constexpr auto kWire =
        wire::fields(&GuildBuildingFinish::building, &GuildBuildingFinish::level, &GuildBuildingFinish::attrs);
};

// Stores the new level, marks building as idle and takes over the attributes. These include the
// speed shares from which the Renew functions work out later durations.
void ApplyGuildBuildingFinish(InGameState& play, const GuildBuildingFinish& message)
{
    GuildInfo& guild = play.myGuild;
    if (message.building < kGuildBuildingCount)
        guild.buildingLevels[message.building] = message.level;
    // One past the last building index, the mark for nothing being built; RenewGuildBuildTotal
    // skips it.
    guild.buildingInProgress = kGuildBuildingCount;
    guild.buildTimeLeft = 0;
    // Overwrites all kGuildAttrCount values, so nothing of the earlier attributes remains.
    std::copy(std::begin(message.attrs), std::end(message.attrs), guild.guildAttrs);
    Raise(CLGE_GuildBuildingFinish, message.building, message.level);
}

/// \name 511, 671, 849: production
struct GuildProduceBegin {
    // Item id, not a table index; 0 is what the guild record holds when nothing is produced.
    uint16_t item { 0 };
    uint32_t endTime { 0 };
    static constexpr auto kWire = wire::fields(&GuildProduceBegin::item, &GuildProduceBegin::endTime);
};

// Follows the same steps as research and building, but the duration depends on the item alone and
// not on a level.
void ApplyGuildProduceBegin(InGameState& play, const GuildProduceBegin& message)
{
    GuildInfo& guild = play.myGuild;
    guild.produceItem = message.item;
    guild.produceTimeLeft = GuildSecondsLeft(message.endTime);
    // Finds the production record through produceItem, so the item has to be stored first.
    RenewGuildProduceTotal(play);
    Raise(CLGE_GuildProduceBegin, message.item, guild.produceTimeLeft, play.guildProduceTotalTime);
}

// Resets the item and its countdown for both ways production can end. Idle is item 0 here, not a
// count as with technics and buildings.
void EndGuildProduction(InGameState& play)
{
    play.myGuild.produceTimeLeft = 0;
    play.myGuild.produceItem = 0;
}

struct GuildProduceFinish {
    uint16_t item { 0 };
    static constexpr auto kWire = wire::fields(&GuildProduceFinish::item);
};

// The event takes the item from the message because the guild record no longer holds it once
// production has been ended.
void ApplyGuildProduceFinish(InGameState& play, const GuildProduceFinish& message)
{
    EndGuildProduction(play);
    Raise(CLGE_GuildProduceFinish, message.item);
}

void ApplyGuildProduceClear(InGameState& play, const NoFields&)
{
    EndGuildProduction(play);
    Raise(CLGE_GuildProduceClear);
}

/// \name 362, 1262, 925, 1031, 578: quests
struct GuildQuestSet {
    uint16_t setId { 0 };
    static constexpr auto kWire = wire::fields(&GuildQuestSet::setId);
};

void ApplyGuildQuestInit(InGameState& play, const GuildQuestSet& message)
{
    // An unknown set is ignored whole: the quests already held stay, and no event is raised.
    if (!GuildQuestSetExists(message.setId))
        return;
    play.guildQuestsAllDone = 0;
    // Has to come before the loop, which counts the quests of the new set, and it also empties the
    // old progress.
    TakeGuildQuestSet(play, message.setId);
    // Gives each quest a zero, so that progress and quests share their indexes: a set of three
    // needs starts as 0, 0, 0.
    for (int32_t i = 0; i < play.guildQuests.quests.Count(); ++i)
        play.guildQuests.progress.Push(0u);
    Raise(CLGE_GuildQuestInit);
}

// Has no kWire list because whether the progress is read depends on the set id.
struct GuildQuestRestore {
    uint16_t setId { 0 };
    KArray<uint32_t> progress;
};

std::optional<GuildQuestRestore> DecodeGuildQuestRestore(WireIn& in)
{
    GuildQuestRestore message;
    message.setId = in.u16();
    const uint8_t count = in.u8();
    // The progress of an unknown set is not read.
    if (!in.failed() && GuildQuestSetExists(message.setId)) {
        // Stops at the first failed read, so a count larger than the data does not go on adding
        // values.
        for (uint8_t i = 0; i < count && !in.failed(); ++i)
            message.progress.Push(in.u32());
    }
    return message;
}

// Brings back a set already under way. Unlike 362 it leaves guildQuestsAllDone alone and raises no
// event.
void ApplyGuildQuestRestore(InGameState& play, const GuildQuestRestore& message)
{
    if (!GuildQuestSetExists(message.setId))
        return;
    // Empties the progress as it loads the set, so the restored values must be assigned
    // afterwards.
    TakeGuildQuestSet(play, message.setId);
    play.guildQuests.progress = message.progress;
}

struct GuildQuestProgress {
    uint8_t index { 0 };
    uint32_t progress { 0 };
    uint32_t value { 0 };
    static constexpr auto kWire =
        wire::fields(&GuildQuestProgress::index, &GuildQuestProgress::progress, &GuildQuestProgress::value);
};

// Stores one quest's new progress, then reports in order: the update, this quest's finish if it
// has just met its need, and the finish of the whole set if all the others have too.
void ApplyGuildQuestProgress(InGameState& play, const GuildQuestProgress& message)
{
    // The first resource comes with the progress and is stored before the index checks, so it
    // counts even when the quest index is out of range.
    play.myGuild.resources[0] = message.value;
    GuildQuestRecord& quests = play.guildQuests;
    if (message.index >= quests.progress.Count())
        return;
    quests.progress[message.index] = message.progress;
    // Checked apart from the progress list because after a restore the length of that list comes
    // from the message and may differ from the number of quests.
    if (message.index >= quests.quests.Count())
        return;
    Raise(CLGE_GuildQuestUpdate);
    // Finished means exactly equal to the need. With a need of 10, progress 9 raises only the
    // update, and 10 raises the finish as well.
    if (quests.progress[message.index] == uint32_t(quests.quests[message.index].need_num))
        Raise(CLGE_GuildQuestOneFinish, message.index);
    // One quest without progress, or with a value other than its need, ends the check. Needs of 5
    // and 10 with progress 5 and 7 return at the second quest.
    for (int32_t i = 0; i < quests.quests.Count(); ++i) {
        if (i >= quests.progress.Count() || quests.progress[i] != uint32_t(quests.quests[i].need_num))
            return;
    }
    play.guildQuestsAllDone = 1;
    Raise(CLGE_GuildQuestAllFinish);
}

struct GuildQuestAck {
    uint8_t result { 0 };
    static constexpr auto kWire = wire::fields(&GuildQuestAck::result);
};

// Result 0 sets the all-done flag and 2 takes it back; other results leave it as it was. The event
// passes on each result.
void ApplyGuildQuestAck(InGameState& play, const GuildQuestAck& message)
{
    if (message.result == 0)
        play.guildQuestsAllDone = 1;
    else if (message.result == 2)
        play.guildQuestsAllDone = 0;
    Raise(CLGE_GuildQuestAck, message.result);
}

// Only the all-done flag is set; the quest record itself stays in the model.
void ApplyGuildQuestDel(InGameState& play, const NoFields&)
{
    play.guildQuestsAllDone = 1;
    Raise(CLGE_GuildQuestQuestDel);
}

} // namespace

// The table is static, so the returned span stays valid after the call. The research and building
// updates, 245 and 1316, share one message layout but need their own handlers, since they write
// different fields.
std::span<const MessageBinding> GuildDevelopmentBindings()
{
    static const MessageBinding bindings[] = {
        Bind<ApplyGuildTechnicUpdate>(245),
        Pass<1154, CLGE_GuildLearnTechnicAck, F<uint8_t>, A<0>>,
        Bind<ApplyGuildLearnTechnicOK>(1414),
        Bind<ApplyGuildTechnicClear>(523),
        Bind<ApplyGuildBuildingUpdate>(1316),
        Bind<ApplyGuildBuildingFinish>(325),
        Pass<1306, CLGE_GuildBuildingClear, F<>>,
        // One reply for the six building requests.
        Pass<1007, CLGE_GuildBuildingRes, F<uint8_t>, A<0>>,
        Pass<714, CLGE_GuildBuildingRes, F<uint8_t>, A<0>>,
        Pass<522, CLGE_GuildBuildingRes, F<uint8_t>, A<0>>,
        Pass<781, CLGE_GuildBuildingRes, F<uint8_t>, A<0>>,
        Pass<166, CLGE_GuildBuildingRes, F<uint8_t>, A<0>>,
        Pass<655, CLGE_GuildBuildingRes, F<uint8_t>, A<0>>,
        Bind<ApplyGuildProduceBegin>(511),
        Bind<ApplyGuildProduceFinish>(671),
        Bind<ApplyGuildProduceClear>(849),
        Bind<ApplyGuildQuestInit>(362),
        Bind<DecodeGuildQuestRestore, ApplyGuildQuestRestore>(1262),
        Bind<ApplyGuildQuestProgress>(925),
        Bind<ApplyGuildQuestAck>(1031),
        Bind<ApplyGuildQuestDel>(578),
        Pass<23, CLGE_GuildQuestSubResult, F<uint8_t>, A<0>>,
        Pass<1162, CLGE_GuildQuestRefurishRes, F<uint8_t>, A<0>>,
    };
    return bindings;
}
