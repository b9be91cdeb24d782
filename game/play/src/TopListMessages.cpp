// The ranking windows' lists: each message replaces one list whole.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ListHelpers.h"

namespace {

// The combined ranking's kinds 1-8; kind 1 also carries the player's values.
constexpr uint32_t kOwnRankAllKind = 1;
// A troop key with this bit set names no ranking.
constexpr uint32_t kNoTroopsKeyBit = 0x10000000;

// Shared wire form of the plain lists: a 16-bit count followed by that many entries.
template <typename Entry>
using TopList = wire::Counted<uint16_t, Entry>;

// A list message whose entries replace the list of Member whole.
template <auto Member, ClientGameEvent Event, typename Entry>
void ApplyTopList(InGameState& play, const TopList<Entry>& message)
{
    // The list is replaced before the event goes out, so a listener that reads it at once finds
    // the new ranking.
    replaceAll(play.*Member, message.items);
    Raise(Event);
}

/// \name 1057: names come padded
void ApplyLovelinessTop(InGameState& play, const TopList<ScoreTopEntry>& message)
{
    replaceAll(play.lovelinessTop, message.items);
    // The message is const, so the names are trimmed in the play state's own list, after the copy
    // and before the event.
    for (ScoreTopEntry& entry : play.lovelinessTop)
        entry.name = entry.name.Trim(false, true);
    Raise(CLGE_LovelinessTopUpdate);
}

/// \name 872
struct DarkDragonTop {
    wire::Counted<uint16_t, DarkDragonTopEntry> entries;
    uint16_t index[2] {};
    static constexpr auto kWire = wire::fields(&DarkDragonTop::entries, &DarkDragonTop::index);
};

void ApplyDarkDragonTop(InGameState& play, const DarkDragonTop& message)
{
    replaceAll(play.darkDragonArenaTop, message.entries.items);
    play.arenaTopIndex[0] = message.index[0];
    play.arenaTopIndex[1] = message.index[1];
    Raise(CLGE_DarkDragonTopUpdate);
}

/// \name 1297
struct RankAll {
    uint32_t kind { 0 };
    KArray<RankAllEntry> entries;
    uint32_t mine[2] {};
};

// The player's own pair follows the entries for kind 1 alone, so the length of the body depends on
// its first field. A fixed field list cannot express that, hence the decoder.
std::optional<RankAll> DecodeRankAll(WireIn& in)
{
    RankAll message;
    message.kind = in.u32();
    wire::Counted<uint16_t, RankAllEntry> entries;
    wire::read(entries, in);
    message.entries = std::move(entries.items);
    // The rank is the place in the list, counted from 1: the entry at index 0 gets rank 1, the one
    // at index 9 gets rank 10.
    for (int32_t i = 0; i < message.entries.Count(); ++i)
        message.entries[i].rank = uint16_t(i + 1);
    if (message.kind == kOwnRankAllKind) {
        message.mine[0] = in.u32();
        message.mine[1] = in.u32();
    }
    return message;
}

// A kind outside 1-8 names no list: its entries are dropped.
void ApplyRankAll(InGameState& play, const RankAll& message)
{
    // Set for every kind, while the two values after it change with kind 1 alone and otherwise
    // keep what the last such message brought.
    play.rankAllMine[0] = 1;
    // Kinds count from 1 and the array from 0, so kind 3 fills rankAllTops[2]. Without the lower
    // check kind 0 would wrap around to a huge index.
    if (message.kind >= 1 && message.kind <= uint32_t(kRankAllTopCount))
        replaceAll(play.rankAllTops[message.kind - 1], message.entries);
    if (message.kind == kOwnRankAllKind) {
        play.rankAllMine[1] = message.mine[0];
        play.rankAllMine[2] = message.mine[1];
    }
    Raise(CLGE_RankAllUpdate);
}

/// \name 1167: the list goes under the key of its last entry
void ApplyTroopsTop(InGameState& play, const wire::Counted<uint8_t, TroopsTopEntry>& message)
{
    const KArray<TroopsTopEntry>& entries = message.items;
    // Last() and entries[0] need at least one entry. An empty message leaves the stored pages
    // alone but still raises the event.
    if (!entries.IsEmpty()) {
        // Ids that differ in the last decimal digit share a page: 1230 to 1239 all give key 123.
        // The kind comes from the first entry, the key from the last.
        const uint32_t key = entries.Last().id / 10;
        const uint8_t kind = entries[0].otherFlag;
        if (!(key & kNoTroopsKeyBit) && (kind == 1 || kind == 2)) {
            // The page is created on first use and emptied before it is filled, so a repeated
            // message does not double its entries.
            KArray<TroopsTopEntry>& page = play.troopsTops[kind - 1].FindOrAdd(key);
            page.Empty();
            for (const TroopsTopEntry& entry : entries)
                page.Push(TroopsTopEntry::Copy(entry));
        }
    }
    Raise(CLGE_TroopsTopUpdate);
}

} // namespace

TroopsTopEntry TroopsTopEntry::Copy(const TroopsTopEntry& source)
{
    // The copy is made field by field: a field added to the struct must be added here too, or
    // troops pages lose it.
    TroopsTopEntry copy;
    copy.id = source.id;
    copy.name = KString(source.name.Text(), source.name.Length());
    copy.flag = source.flag;
    copy.otherId = source.otherId;
    copy.otherName = KString(source.otherName.Text(), source.otherName.Length());
    copy.otherFlag = source.otherFlag;
    copy.value = source.value;
    return copy;
}

std::span<const MessageBinding> TopListBindings()
{
    // Static, because the returned span refers to this array after the function has ended.
    static const MessageBinding bindings[] = {
        Bind<ApplyTopList<&InGameState::moneyTop, CLGE_MoneyTopUpdate, MoneyTopEntry>>(845),
        Bind<ApplyTopList<&InGameState::reputationTop, CLGE_ReputationTopUpdate, ReputationTopEntry>>(174),
        Bind<ApplyTopList<&InGameState::victoryTop, CLGE_VictoryTopUpdate, ScoreTopEntry>>(1425),
        Bind<ApplyLovelinessTop>(1057),
        Bind<ApplyTopList<&InGameState::postPrenticeTop, CLGE_PostPrenticeTopUpdate, ScoreTopEntry>>(846),
        Bind<ApplyDarkDragonTop>(872),
        Bind<DecodeRankAll, ApplyRankAll>(1297),
        Bind<ApplyTroopsTop>(1167),
    };
    return bindings;
}
