// Quest messages: the quests the player holds and their progress, the
// quests the NPCs around offer and take back (with the marks over them),
// the quests the player may accept, and the certificates the player owns.
// When the player's quests change, the NPCs' offers are asked for again.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "CertTable.h"
#include "EntryTable.h"
#include "KGeom.h"
#include "KUnit.h"
#include "ListHelpers.h"
#include "NetMessage.h"
#include "PlayServices.h"
#include "QuestTables.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

// The quest type of the story quests, the only ones an NPC announces.
constexpr int32_t QT_Main = 0;
// An NPC announces its story quest to a player closer than this.
constexpr float kQuestAnnounceDistance = 5.0f;
// The message that asks for an NPC's quests.
constexpr uint16_t kNpcQuestQueryId = 1076;

// The place of the held quest in acceptedQuests; -1 when not held.
int32_t HeldQuestIndex(const InGameState& play, uint16_t questId)
{
    // The index holds only until the list is sorted or shortened, so each handler looks it up
    // again for its own message.
    return findIndex(play.acceptedQuests, [&](const AcceptedQuest& quest) { return quest.questId == questId; });
}

// Rising by quest type; ids without a quest record first.
template <typename T, typename IdOf>
void SortByQuestType(KArray<T>& list, IdOf idOf)
{
    // The type is widened to 64 bits so that the rank of a missing record lies below every 32-bit
    // type value.
    auto rank = [](uint16_t questId) {
        const QuestInfo* info = GetQuestInfo(questId);
        return info ? int64_t(info->type) : INT64_MIN;
    };
    // Stable, so quests of the same type keep the order they had in the list.
    std::stable_sort(list.begin(), list.end(), [&](const T& a, const T& b) { return rank(idOf(a)) < rank(idOf(b)); });
}

/// \name 298: why a quest cannot be accepted
struct QuestAcceptRefused {
    uint8_t code { 0 };
    bool hasValue { false };
    int32_t value { 0 };
};

// The length depends on the code: 5 is followed by one byte, 7 to 9 by a 16-bit value, any other
// code by nothing. Code 8 with 300 after it gives the value 300, while code 6 ends after its
// single byte.
std::optional<QuestAcceptRefused> DecodeQuestAcceptRefused(WireIn& in)
{
    QuestAcceptRefused message;
    message.code = in.u8();
    if (message.code == 5) {
        message.hasValue = true;
        message.value = in.u8();
    } else if (message.code >= 7 && message.code <= 9) {
        message.hasValue = true;
        message.value = in.u16();
    }
    return message;
}

void ApplyQuestAcceptRefused(const QuestAcceptRefused& message)
{
    // The value is left out of the event when the message had none, so a listener can tell a
    // missing value from a value of 0.
    if (message.hasValue)
        Raise(CLGE_QuestAcceptForBidden, message.code, message.value);
    else
        Raise(CLGE_QuestAcceptForBidden, message.code);
}

/// \name 1145: a held quest's time
struct QuestTimerUpdate {
    uint16_t questId { 0 };
    float time { 0 };
    static constexpr auto kWire = wire::fields(&QuestTimerUpdate::questId, &QuestTimerUpdate::time);
};

// A time for a quest that is not held is dropped without an event.
void ApplyQuestTimerUpdate(InGameState& play, const QuestTimerUpdate& message)
{
    const int32_t index = HeldQuestIndex(play, message.questId);
    if (index < 0)
        return;
    play.acceptedQuests[index].timer = message.time;
    Raise(CLGE_QuestTimerUpdate, message.questId, message.time);
}

/// \name 65: one counter of a held quest
struct QuestCounterUpdate {
    uint16_t questId { 0 };
    uint8_t index { 0 };
    uint8_t kind { 0 };
    uint32_t value1 { 0 };
    uint32_t value2 { 0 };
    uint32_t value3 { 0 };
    uint16_t targetId { 0 };
    static constexpr auto kWire = wire::fields(&QuestCounterUpdate::questId, &QuestCounterUpdate::index,
                                               &QuestCounterUpdate::kind, &QuestCounterUpdate::value1,
                                               &QuestCounterUpdate::value2, &QuestCounterUpdate::value3,
                                               &QuestCounterUpdate::targetId);
};

void ApplyQuestCounterUpdate(InGameState& play, const QuestCounterUpdate& message)
{
    const int32_t index = HeldQuestIndex(play, message.questId);
    // A quest has five counters; another index names none of them.
    if (index < 0 || message.index >= kQuestCounterCount)
        return;
    QuestCounter& counter = play.acceptedQuests[index].counters[message.index];
    // The braces fill the counter by position, so the order of these five values matters.
    counter = { message.kind, message.value1, message.value2, message.value3, message.targetId };
    // The second argument is the quest's place in acceptedQuests, not the number of the counter
    // that changed.
    Raise(CLGE_QuestCounterUpdate, message.questId, index);
}

/// \name 812: the pet counter of a held quest
struct QuestPetCounterUpdate {
    uint16_t questId { 0 };
    uint32_t valueA { 0 };
    uint32_t valueB { 0 };
    uint32_t entryId { 0 };
    uint8_t flagA { 0 };
    uint8_t flagB { 0 };
    float values[6] {};
    uint16_t valueC { 0 };
    static constexpr auto kWire = wire::fields(
        &QuestPetCounterUpdate::questId, &QuestPetCounterUpdate::valueA, &QuestPetCounterUpdate::valueB,
        &QuestPetCounterUpdate::entryId, &QuestPetCounterUpdate::flagA, &QuestPetCounterUpdate::flagB,
        &QuestPetCounterUpdate::values, &QuestPetCounterUpdate::valueC);
};

// The entry table's name; empty when the table has no such entry (and the
// table gains no placeholder for it).
KString QuestEntryName(uint32_t entryId)
{
    const EntryInfo* entry = EntryInfoMap.Find(int32_t(entryId));
    // A record marked as placeholder counts as missing, so its name is never shown as the entry's.
    return entry && !entry->placeholder ? entry->name : KString();
}

void ApplyQuestPetCounterUpdate(InGameState& play, const QuestPetCounterUpdate& message)
{
    const int32_t index = HeldQuestIndex(play, message.questId);
    if (index < 0)
        return;
    QuestPetCounter& counter = play.acceptedQuests[index].petCounter;
    counter.entryId = message.entryId;
    // The name is looked up once and kept with the counter; this handler is what refreshes it, on
    // the next 812 for the quest.
    counter.entryName = QuestEntryName(message.entryId);
    counter.valueA = message.valueA;
    counter.valueB = message.valueB;
    counter.valueC = message.valueC;
    counter.flagA = message.flagA;
    counter.flagB = message.flagB;
    std::copy(std::begin(message.values), std::end(message.values), counter.values);
    // The same event as for an ordinary counter, so a listener cannot tell from its arguments
    // which of the two changed.
    Raise(CLGE_QuestCounterUpdate, message.questId, index);
}

/// \name 1271: one certificate gained
struct CertificateGained {
    uint16_t certId { 0 };
    static constexpr auto kWire = wire::fields(&CertificateGained::certId);
};

// The flag lives in the certificate table's record, not in InGameState, which is why the handler
// takes no play state.
void ApplyCertificateGained(const CertificateGained& message)
{
    CertInfo* cert = GetCertInfo(message.certId);
    if (!cert)
        return;
    cert->achieved = true;
    Raise(CLGE_AchieveNotifyUpdate, message.certId);
}

/// \name 373: the certificates gained, as bits
struct CertificateBits {
    uint16_t highestId { 0 };
    std::vector<uint8_t> bits;
};

std::optional<CertificateBits> DecodeCertificateBits(WireIn& in)
{
    CertificateBits message;
    message.highestId = in.u16();
    const uint16_t count = in.u16();
    // The count is in bytes and is checked against what is left before the resize, so a count that
    // is too large neither allocates nor reads past the end.
    if (count > in.remaining()) {
        in.fail();
        return std::nullopt;
    }
    message.bits.resize(count);
    for (uint8_t& byte : message.bits)
        byte = in.u8();
    return message;
}

void ApplyCertificateBits(const CertificateBits& message)
{
    // Ids whose byte the message lacks keep their flags, as ids above the
    // highest do.
    const int32_t lastId = std::min<int32_t>(message.highestId, int32_t(message.bits.size()) * 8 - 1);
    // With highestId 20 and two bytes the last id is min(20, 15) = 15; with no bytes it is -1 and
    // the loop does not run. The id is 32 bits wide because a 16-bit one could never pass a last
    // id of 65535.
    for (int32_t id = 0; id <= lastId; ++id) {
        // Eight ids share a byte, lowest bit first: id 10 is bit 2 of byte 1. A bit of 0 clears
        // the flag, so this message can also take a certificate back. Ids without a record are
        // skipped.
        if (CertInfo* cert = GetCertInfo(uint16_t(id)))
            cert->achieved = (message.bits[size_t(id / 8)] >> (id % 8)) & 1;
    }
    Raise(CLGE_AchieveInfoUpdate);
}

/// \name 58: the quests the player may accept
void ApplyAcceptableQuests(InGameState& play, const wire::Counted<uint8_t, uint16_t>& message)
{
    // The message replaces the whole list. Repeated ids are dropped before sorting, and the event
    // reports what is left: 5, 9, 5 gives a count of 2.
    play.acceptableQuests.Empty();
    for (uint16_t questId : message.items) {
        if (findIndex(play.acceptableQuests, [&](uint16_t held) { return held == questId; }) < 0)
            play.acceptableQuests.Push(questId);
    }
    SortByQuestType(play.acceptableQuests, [](uint16_t questId) { return questId; });
    Raise(CLGE_QuestCanAcceptNumChg, play.acceptableQuests.Count());
}

/// \name 289: the quests an NPC offers and takes back
struct NpcQuests {
    uint32_t npcId { 0 };
    NpcQuestOffers offers;
};

std::optional<NpcQuests> DecodeNpcQuests(WireIn& in)
{
    NpcQuests message;
    message.npcId = in.u32();
    const uint8_t offered = in.u8();
    // Stops as soon as the input fails, so a message cut short does not go on adding entries up to
    // its count.
    for (int32_t i = 0; i < offered && !in.failed(); ++i) {
        // Values in braces are evaluated from left to right, so the id is read before the flag. As
        // arguments of an ordinary call their order would not be fixed.
        QuestOfferEntry entry { in.u16(), in.u8() };
        // The first entry for a quest wins and later ones are dropped, though their bytes have
        // been read. The submittable list below is kept as sent.
        if (findIndex(message.offers.offered, [&](const QuestOfferEntry& held) {
                return held.questId == entry.questId;
            }) < 0)
            message.offers.offered.Push(entry);
    }
    const uint8_t submittable = in.u8();
    for (int32_t i = 0; i < submittable && !in.failed(); ++i) {
        QuestOfferEntry entry { in.u16(), in.u8() };
        message.offers.submittable.Push(entry);
    }
    return message;
}

bool AnyFlagged(const KArray<QuestOfferEntry>& entries)
{
    return findIndex(entries, [](const QuestOfferEntry& entry) { return entry.flag != 0; }) >= 0;
}

// A flagged quest to take back wins over a flagged offer. The second argument tells the two apart:
// false for taking back, true for offering. With nothing flagged it depends on whether the
// submittable list is empty, and the third argument turns false.
void ShowNpcQuestMark(KUnit& npc, const NpcQuestOffers& offers)
{
    if (AnyFlagged(offers.submittable))
        npc.ShowQuestEffect(true, false, true, false);
    else if (AnyFlagged(offers.offered))
        npc.ShowQuestEffect(true, true, true, false);
    else
        npc.ShowQuestEffect(true, offers.submittable.IsEmpty(), false, false);
}

void ApplyNpcQuests(InGameState& play, const NpcQuests& message)
{
    const NpcQuestOffers& offers = message.offers;
    // Stored before the NPC is looked up, so the offers of an NPC that cannot be found are kept as
    // well, and RequeryNpcQuests will come across them.
    play.npcQuestOffers.Set(message.npcId, offers);
    KUnit* npc = CurrentPlayServices().FindUnit(message.npcId);
    if (!npc)
        return;
    // With both lists empty the mark is left as it is.
    if (!offers.offered.IsEmpty() || !offers.submittable.IsEmpty())
        ShowNpcQuestMark(*npc, offers);
    // The null test has to come first because the distance reads the player's location. Only the
    // NPC the player has targeted announces, and a distance of exactly 5 is already too far.
    if (!play.playerUnit || npc != play.targetUnit
        || Length(play.playerUnit->location - npc->location) >= kQuestAnnounceDistance)
        return;
    // Goes through the offers in the order sent and stops at the first flagged story quest, so one
    // message announces at most one quest.
    for (const QuestOfferEntry& entry : offers.offered) {
        const QuestInfo* info = GetQuestInfo(entry.questId);
        if (entry.flag != 0 && info && info->type == QT_Main) {
            Raise(CLGE_QuestCanAccept, entry.questId, message.npcId);
            return;
        }
    }
}

/// \name 1204: a quest gained
struct QuestGain {
    uint16_t questId { 0 };
    uint8_t state { 0 };
    float time { 0 };
    static constexpr auto kWire = wire::fields(&QuestGain::questId, &QuestGain::state, &QuestGain::time);
};

void ApplyQuestGain(InGameState& play, const QuestGain& message)
{
    // Counters and the pet counter start at their defaults; messages 65 and 812 fill them once the
    // quest is held.
    AcceptedQuest quest;
    quest.questId = message.questId;
    quest.state = message.state;
    quest.timer = message.time;
    play.acceptedQuests.Push(quest);
    // A gained quest is traced from the start, and ApplyQuestRemove takes it out again.
    play.tracedQuests.Push(message.questId);
    // Sorting can move the other quests, so an index taken before this line no longer fits. The
    // event names the quest by its id.
    SortByQuestType(play.acceptedQuests, [](const AcceptedQuest& held) { return held.questId; });
    Raise(CLGE_QuestGain, message.questId);
    play.RequeryNpcQuests();
}

/// \name 1279: a held quest's state
struct QuestStateUpdate {
    uint16_t questId { 0 };
    uint8_t state { 0 };
    static constexpr auto kWire = wire::fields(&QuestStateUpdate::questId, &QuestStateUpdate::state);
};

void ApplyQuestStateUpdate(InGameState& play, const QuestStateUpdate& message)
{
    const int32_t index = HeldQuestIndex(play, message.questId);
    if (index >= 0) {
        play.acceptedQuests[index].state = message.state;
        Raise(CLGE_QuestStateUpdate, message.questId, index, message.state);
    }
    // The NPCs are asked again even when the quest is not held; only the state and its event
    // depend on that.
    play.RequeryNpcQuests();
}

/// \name 590: a quest handed in or given up
struct QuestRemove {
    uint16_t questId { 0 };
    uint8_t submitted { 0 };
    static constexpr auto kWire = wire::fields(&QuestRemove::questId, &QuestRemove::submitted);
};

void ApplyQuestRemove(InGameState& play, const QuestRemove& message)
{
    const uint16_t questId = message.questId;
    // The events are raised only if an entry was really removed, so a second removal of the same
    // quest tells the interface nothing.
    if (removeFirst(play.acceptedQuests, [&](const AcceptedQuest& quest) { return quest.questId == questId; })) {
        removeEvery(play.tracedQuests, [&](uint32_t traced) { return traced == questId; });
        // The loss is reported first, for both outcomes, and then exactly one of submit or
        // discard.
        Raise(CLGE_QuestLost, questId);
        if (message.submitted)
            Raise(CLGE_QuestSubmit, questId);
        else
            Raise(CLGE_QuestDiscard, questId);
    }
    play.RequeryNpcQuests();
}

} // namespace

std::span<const MessageBinding> QuestBindings()
{
    // Messages whose length depends on their content name a decoder and a handler; the others are
    // read by their field list. 264 and 298 raise the same event, and 1287 reads nothing and
    // passes the constant 2.
    static const MessageBinding bindings[] = {
        Pass<560, CLGE_QuestSubmitPet, F<uint8_t>, A<0>>,
        Pass<1287, CLGE_BagIsFull, F<>, Int<2>>,
        Pass<264, CLGE_QuestAcceptForBidden, F<uint8_t, uint8_t>, A<0>, A<1>>,
        Bind<DecodeQuestAcceptRefused, ApplyQuestAcceptRefused>(298),
        Bind<ApplyQuestTimerUpdate>(1145),
        Bind<ApplyQuestCounterUpdate>(65),
        Bind<ApplyQuestPetCounterUpdate>(812),
        Bind<ApplyCertificateGained>(1271),
        Bind<DecodeCertificateBits, ApplyCertificateBits>(373),
        Bind<ApplyAcceptableQuests>(58),
        Bind<DecodeNpcQuests, ApplyNpcQuests>(289),
        Bind<ApplyQuestGain>(1204),
        Bind<ApplyQuestStateUpdate>(1279),
        Bind<ApplyQuestRemove>(590),
    };
    return bindings;
}

// Asks again for the offers of the NPCs in npcQuestOffers. Each one found loses its mark and gets
// a query; the 289 answers then fill the map and set the marks through ApplyNpcQuests. An NPC that
// is not found is not asked, and its entry goes with the rest.
void InGameState::RequeryNpcQuests()
{
    PlayServices& services = CurrentPlayServices();
    for (const auto& node : npcQuestOffers) {
        KUnit* npc = services.FindUnit(node.key);
        if (!npc)
            continue;
        npc->ShowQuestEffect(false, true, true, false);
        NetMessage message(kNpcQuestQueryId);
        uint32_t npcId = node.key;
        ArchiveU32(message, npcId);
        services.SendLocked(message);
    }
    // Cleared only after the loop, which is still walking the map. Until the answers arrive no
    // offers are known.
    npcQuestOffers.Clear();
}
