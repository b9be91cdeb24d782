// The quest, exchange, choice, clock card, instance rating, speed run,
// stay-online and fool's-day script functions through their case files and
// golden request table, on the real play state: its handlers fill the model
// from fed server bodies, its requests and events land in the harness. The
// quest, certificate and merit tables are made in place by "given" lines;
// the clock card formula is tested directly.
#include "CertTable.h"
#include "ChatLog.h"
#include "ClientState.h"
#include "EnumNameTable.h"
#include "EventArg.h"
#include "InGameState.h"
#include "InstanceRanking.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "NetMessage.h"
#include "PlayServices.h"
#include "QuestScriptApi.h"
#include "QuestTables.h"
#include "ScriptCases.h"
#include "ScriptHost.h"
#include "SystemScriptApi.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

namespace quest_script_cases {

// The play state's side of the engine: requests land in the harness's sent
// list, events in its event list.
class QuestPlayBacking final : public PlayServices {
public:
    explicit QuestPlayBacking(ScriptHarness& h) : m_h(h) { }

    // Empties only what the cases change. Destroying the units leaves dangling any pointer the
    // play state still has to them, so Reset clears the model before it calls this.
    void Clear()
    {
        std::fill(std::begin(serverInts), std::end(serverInts), 0);
        interBattle = false;
        units.clear();
    }

    // Requests are kept as hex text, so the expected results in the case files can be compared as
    // plain strings.
    void SendLocked(NetMessage& message) override { m_h.sent.push_back(HexOf(message)); }
    // Events are not written to the harness here but raised through the script host, so a case
    // also covers the way from the play state's event to the script side.
    void FireGameEvent(int32_t id, const EventArg* args, int32_t count) override
    {
        RaiseScriptGameEvent(id, args, count);
    }
    // Finds only units made by Unit(). The fixture's player is held apart, so its id 7 gives null
    // unless a case also makes a unit 7.
    KUnit* FindUnit(uint32_t unitId) const override
    {
        for (const std::unique_ptr<KUnit>& unit : units)
            if (unit->unitId == unitId)
                return unit.get();
        return nullptr;
    }
    int32_t ChatCacheMax() const override { return 100; }
    // An index outside the table reads as 0, the same as a setting no case has set. The bound 400
    // repeats the size of serverInts, so the two must change together.
    int32_t ServerInt(int32_t index) const override { return index >= 0 && index < 400 ? serverInts[index] : 0; }
    bool IsInterBattle() const override { return interBattle; }

    int32_t serverInts[400] {};
    bool interBattle { false };
    // The units in view.
    std::vector<std::unique_ptr<KUnit>> units;

private:
    ScriptHarness& m_h;
};

// The game engine's side of the System library: the instance flag, and the
// chat log written into the event list as
//     chat <channel> "<sender>" "<second>" "<text>" <flag1> <flag2> "<third>"
class QuestEngineBacking final : public SystemScriptServices {
public:
    explicit QuestEngineBacking(ScriptHarness& h) : m_h(h) { }

    bool OnInstanceServer() const override { return instanceGame; }
    void AddChatLine(const ChatLogLine& line) override
    {
        char text[256];
        // snprintf cuts the line at 255 characters and still terminates it, so a longer chat line
        // is compared in its shortened form. The order of the fields here is what the case files
        // have to match.
        snprintf(text, sizeof(text), "chat %d \"%s\" \"%s\" \"%s\" %d %d \"%s\"", line.channel, line.sender.Text(),
                 line.second.Text(), line.text.Text(), line.flag1, line.flag2, line.third.Text());
        m_h.events.push_back(text);
    }

    // This class has no Clear of its own; Reset puts the flag back, and a new flag added here
    // needs a line there too.
    bool instanceGame { false };

private:
    ScriptHarness& m_h;
};

// Turns text such as "81 05 0A" into the bytes 129, 5 and 10. Blanks of any length separate
// values, a leading one included. Reading ends at the first word that is not hex, and a value
// above FF keeps only its low byte.
std::vector<uint8_t> QuestBytesOfHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(hex);
    unsigned value = 0;
    while (in >> std::hex >> value)
        bytes.push_back(uint8_t(value));
    return bytes;
}

// Frees every table that "given" lines fill. The quest and item slots are prepared again straight
// away, because those lines put records into them directly, with no loader to do it first. A new
// kind of table line needs its table freed here, or its records leak into the next case.
void FreeQuestFixtureTables()
{
    FreeQuestTable();
    QuestInfoSlots.prepare();
    QuestSubLocMap.clearAndFree();
    FreeQuestDescIndex();
    FreeMeritsDiscriptionTable();
    FreeCertTable();
    ItemInfoSlots.clearAndFree();
    ItemInfoSlots.prepare();
}

class QuestScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both services go in before Reset, and TearDown resets once more before it takes them
        // out, so the play state is never reset here without a backing behind it.
        InstallPlayServices(&backing);
        InstallSystemScriptServices(&engine);
        Reset();
    }
    void TearDown() override
    {
        Reset();
        // Reset leaves the handlers registered and the item and quest slots prepared for a next
        // case. There is none now, so these lines undo that and leave the globals empty for other
        // tests in the same program.
        GetInGameState().messageHandlers = MessageHandlerTable {};
        ItemInfoSlots.clearAndFree();
        QuestInfoSlots.clearAndFree();
        InstallSystemScriptServices(nullptr);
        InstallPlayServices(nullptr);
    }

    void Reset()
    {
        InGameState& play = GetInGameState();
        // The model is reset while the units still exist. Its playerUnit and targetUnit are plain
        // pointers to units owned by this fixture and its backing, which are destroyed further
        // down.
        play.ResetModel();
        // The handler table is emptied before registering, so every case starts from the same set
        // of handlers, whatever was registered before.
        play.messageHandlers = MessageHandlerTable {};
        play.RegisterHandlers();
        GetQuestDialogOptions().Empty();
        instSpeedRanking.Empty();
        StayOnlineOpen = false;
        InTianGong = false;
        FreeQuestFixtureTables();
        backing.Clear();
        engine.instanceGame = false;
        player.reset();
        target.reset();
    }

    // Makes the player on first use and hands the same unit back until Reset. Only the "player"
    // line calls this, so a case without one gets no player unit from the fixture.
    KUnit& Player()
    {
        if (!player) {
            player = std::make_unique<KUnit>();
            player->unitId = 7;
            player->SetFloat(FHP, 100);
            GetInGameState().playerUnit = player.get();
        }
        return *player;
    }

    // Finds the unit or makes it, so "target" and "npc" lines need no "unit" line before them, and
    // naming an id twice does not make a second unit.
    KUnit& Unit(uint32_t unitId)
    {
        if (KUnit* unit = backing.FindUnit(unitId))
            return *unit;
        // The list holds pointers, so when it grows the units themselves stay where they are.
        // References returned earlier, and targetUnit, remain valid.
        backing.units.push_back(std::make_unique<KUnit>());
        backing.units.back()->unitId = unitId;
        return *backing.units.back();
    }

    // quest <guid> [key value]...: a template of the quest table.
    bool GivenQuest(std::istream& in)
    {
        QuestInfo* quest = NewRecord<QuestInfo>();
        quest->guid = uint16_t(GivenNumber(in));
        const int32_t slot = quest->guid;
        struct IntField {
            const char* key;
            int32_t QuestInfo::*field;
        };
        // Maps a key to the member it sets through a pointer to member: "level 30" stores 30 in
        // quest->level. Another integer field needs only a row here, while text, list and float
        // fields have their own branches below.
        static const IntField ints[] = {
            { "level", &QuestInfo::level }, { "second", &QuestInfo::need_second_level },
            { "color", &QuestInfo::color }, { "zone", &QuestInfo::zone_id }, { "type", &QuestInfo::type },
            { "area", &QuestInfo::quest_area }, { "money", &QuestInfo::rewardMoney },
            { "rank", &QuestInfo::rewardRank }, { "spirit", &QuestInfo::rewardSpirit },
            { "rep", &QuestInfo::rewardReputation }, { "ctb", &QuestInfo::guildContribute },
            { "pro", &QuestInfo::guild_prosperity }, { "total", &QuestInfo::guild_total_money },
            { "material", &QuestInfo::guild_material_ }, { "pop", &QuestInfo::guild_popularity },
            { "guildrep", &QuestInfo::guild_reputations }, { "proc", &QuestInfo::rewardProfContribute },
            { "binding", &QuestInfo::rewardBindingPoint }, { "merit", &QuestInfo::rewardMeritoriousPoint },
            { "secondexp", &QuestInfo::rewardSecondExp }, { "troopsexp", &QuestInfo::rewardTroopsExp },
            { "troopsvalue", &QuestInfo::rewardTroopsValue }, { "troopsscore", &QuestInfo::rewardTroopsScore },
            { "submitpet", &QuestInfo::submit_pet },
        };
        std::string key;
        bool ok = true;
        while (ok && in >> key) {
            // The flag is needed because a continue inside the inner loop would move on to the
            // next field, not to the next key.
            bool known = false;
            for (const IntField& field : ints)
                if (key == field.key) {
                    quest->*field.field = int32_t(GivenNumber(in));
                    known = true;
                }
            if (known)
                continue;
            if (key == "name") quest->name = GivenText(in);
            else if (key == "giver") quest->giver_dlg = GivenText(in);
            else if (key == "direct") quest->direct_desc = GivenText(in);
            else if (key == "receiver") quest->receiver_dlg = GivenText(in);
            else if (key == "loc") quest->giver_loc = GivenText(in);
            // The loader keeps the cell's integer as a 4-byte float.
            else if (key == "exp") quest->rewardExp = float(int32_t(GivenNumber(in)));
            else if (key == "and" || key == "or") {
                // Both reward lists share this reading and the key picks the list: "and 501 2 or
                // 502 1" puts one entry into each.
                QuestRewardItem item;
                item.item = uint16_t(GivenNumber(in));
                item.count = int32_t(GivenNumber(in));
                (key == "and" ? quest->rewardItems_and : quest->rewardItems_or).Push(item);
            } else if (key == "need") quest->need_item.Push(int32_t(GivenNumber(in)));
            else if (key == "dlg") {
                IdText line;
                line.id = int32_t(GivenNumber(in));
                line.text = GivenText(in);
                quest->dialogues.Push(line);
            } else ok = false;
        }
        // The record is stored even after an unknown key, so it lies in the table and is not lost;
        // the false result still reports the line as not understood.
        QuestInfoSlots.put(slot, quest);
        return ok;
    }

    // accepted <quest> [state s] [timer t] [counter i kind v1 v2 v3 extra]
    //     [pet entry name flagA valueA valueB valueC flagB f1 .. f6]
    bool GivenAccepted(std::istream& in)
    {
        AcceptedQuest quest;
        quest.questId = uint16_t(GivenNumber(in));
        std::string key;
        while (in >> key) {
            if (key == "state") {
                quest.state = int32_t(GivenNumber(in));
            } else if (key == "timer") {
                quest.timer = float(GivenNumber(in));
            } else if (key == "counter") {
                // The first number is the index into counters and must be one the array has.
                // "counter 0 2 10 5 0 77" sets counter 0 to kind 2 with values 10, 5 and 0, and
                // the last number, called extra in the form above, goes to targetId.
                QuestCounter& counter = quest.counters[int32_t(GivenNumber(in))];
                counter.kind = int32_t(GivenNumber(in));
                counter.value1 = uint32_t(GivenNumber(in));
                counter.value2 = uint32_t(GivenNumber(in));
                counter.value3 = uint32_t(GivenNumber(in));
                counter.targetId = uint16_t(GivenNumber(in));
            } else if (key == "pet") {
                QuestPetCounter& pet = quest.petCounter;
                pet.entryId = uint32_t(GivenNumber(in));
                pet.entryName = GivenText(in);
                pet.flagA = uint8_t(GivenNumber(in));
                pet.valueA = uint32_t(GivenNumber(in));
                pet.valueB = uint32_t(GivenNumber(in));
                pet.valueC = uint16_t(GivenNumber(in));
                pet.flagB = uint8_t(GivenNumber(in));
                for (float& value : pet.values)
                    value = float(GivenNumber(in));
            } else {
                return false;
            }
        }
        // The quest is built in a local and pushed only once the whole line was understood, so an
        // unknown key leaves the journal as it was.
        GetInGameState().acceptedQuests.Push(quest);
        return true;
    }

    // offers <unit> [offer <quest> <flag>]... [submit <quest> <flag>]...
    bool GivenOffers(std::istream& in)
    {
        // The entry is looked up by unit id, so a second "offers" line for the same unit adds to
        // its lists. Offered and submittable quests may be mixed in one line, since each group
        // names its own list.
        NpcQuestOffers& offers = GetInGameState().npcQuestOffers.FindOrAdd(uint32_t(GivenNumber(in)));
        std::string key;
        while (in >> key) {
            QuestOfferEntry entry;
            entry.questId = uint16_t(GivenNumber(in));
            entry.flag = uint8_t(GivenNumber(in));
            if (key == "offer")
                offers.offered.Push(entry);
            else if (key == "submit")
                offers.submittable.Push(entry);
            else
                return false;
        }
        return true;
    }

    // cert <guid> <zone> <name> <map name> <desc> [picture]...
    bool GivenCert(std::istream& in)
    {
        CertInfo* cert = NewRecord<CertInfo>();
        cert->guid = int32_t(GivenNumber(in));
        cert->zoneMapId = int32_t(GivenNumber(in));
        cert->name = GivenText(in);
        cert->mapName = GivenText(in);
        cert->desc = GivenText(in);
        std::string picture;
        while (in >> picture)
            cert->pictures.Push(KString(picture.c_str()));
        // One record goes into both maps, by zone and by guid, so a change made through either,
        // such as "certgained" setting achieved, is seen through the other.
        CertZoneMap.add(cert->zoneMapId, cert);
        CertInfoMap.setLastWins(cert->guid, cert);
        return true;
    }

    bool GivenPlayer(std::istream& in)
    {
        // A bare "player" line is enough to create the unit. State words are OR-ed in, so
        // "flymount" and "booth" can stand together and a later line adds to the same unit.
        KUnit& unit = Player();
        std::string key;
        while (in >> key) {
            if (key == "level")
                unit.SetInt(ILevel, int32_t(GivenNumber(in)));
            else if (key == "flymount")
                unit.SetInt(IPStateFlags, unit.GetInt(IPStateFlags) | (1 << UPSF_FlyMount));
            else if (key == "booth")
                unit.SetInt(IStateFlags, unit.GetInt(IStateFlags) | (1 << USF_Booth));
            else
                return false;
        }
        return true;
    }

    // The model a "given" line describes.
    bool Given(const std::string& words)
    {
        InGameState& play = GetInGameState();
        std::istringstream in(words);
        std::string what;
        in >> what;
        // Each call takes the next word of the line, so the order of calls below is the order of
        // values in the case file.
        auto number = [&] { return GivenNumber(in); };
        if (what == "feed") {
            // A server body through the play state's handlers.
            std::string hex;
            std::getline(in, hex);
            const std::vector<uint8_t> body = QuestBytesOfHex(hex);
            NetMessageReader reader(body.data(), int32_t(body.size()));
            // A feed line counts as understood whatever the handler makes of the body; a wrong
            // body shows only in the results the case expects.
            DispatchToClientState(&play, reader);
            return true;
        } else if (what == "quest") {
            return GivenQuest(in);
        } else if (what == "accepted") {
            return GivenAccepted(in);
        } else if (what == "journal") {
            // journal <n>: that many accepted quests without templates.
            const int32_t count = int32_t(number());
            for (int32_t i = 0; i < count; ++i) {
                AcceptedQuest quest;
                // "journal 3" gives quests 1000, 1001 and 1002. They lack templates only as long
                // as the case has no "quest" line with one of those ids.
                quest.questId = uint16_t(1000 + i);
                play.acceptedQuests.Push(quest);
            }
        } else if (what == "offers") {
            return GivenOffers(in);
        } else if (what == "target") {
            play.targetUnit = &Unit(uint32_t(number()));
        } else if (what == "npc") {
            // npc <unit id> <entry> <NPC function>...: the NPC in dialogue.
            KUnit& npc = Unit(uint32_t(number()));
            npc.SetInt(IEntry, int32_t(number()));
            play.dialogNpcId = npc.unitId;
            std::string function;
            while (in >> function) {
                const int32_t bit = FindEnumValue(function.c_str());
                // The flags lie in consecutive 32-bit fields. Bit 37 lands in the second field,
                // INPCFlags0 + 1, as bit 5, which is the value 32. The shift is unsigned so that
                // bit 31 works too, and the OR lets one NPC have several functions.
                npc.SetInt(INPCFlags0 + bit / 32, npc.GetInt(INPCFlags0 + bit / 32) | int32_t(1u << (bit % 32)));
            }
            return true;
        } else if (what == "unit") {
            Unit(uint32_t(number()));
        } else if (what == "acceptable") {
            double id = 0;
            while (in >> id)
                play.acceptableQuests.Push(uint16_t(id));
            return true;
        } else if (what == "traced") {
            double id = 0;
            while (in >> id)
                play.tracedQuests.Push(uint32_t(id));
            return true;
        } else if (what == "subloc") {
            QuestSubLocInfo* info = NewRecord<QuestSubLocInfo>();
            info->guid = uint16_t(number());
            info->submitloc = GivenText(in);
            QuestSubLocMap.addFirstWins(info->guid, info);
        } else if (what == "desc") {
            QuestDescInfo* info = NewRecord<QuestDescInfo>();
            info->quest_id = uint16_t(number());
            info->index_id = uint16_t(number());
            info->describe = GivenText(in);
            // The key has two parts, quest and index, so one quest can have several descriptions.
            QuestDescMap.setLastWins(info->quest_id, info->index_id, info);
        } else if (what == "cert") {
            return GivenCert(in);
        } else if (what == "certgained") {
            // The result is used without a null test, so the "cert" line for this guid must come
            // earlier in the case.
            GetCertInfo(uint16_t(number()))->achieved = true;
        } else if (what == "merit") {
            MeritsDiscriptionInfo* info = NewRecord<MeritsDiscriptionInfo>();
            info->id = int32_t(number());
            info->description = GivenText(in);
            info->quest_id = int32_t(number());
            info->counts = int32_t(number());
            info->name = GivenText(in);
            MeritsDiscriptionList.append(info);
        } else if (what == "item") {
            ItemInfo* info = NewRecord<ItemInfo>();
            info->guid = int32_t(number());
            ItemInfoSlots.put(info->guid, info);
        } else if (what == "pet") {
            PetInfo pet;
            pet.slotId = uint8_t(number());
            play.pets.Push(pet);
        } else if (what == "serverint") {
            // The name is read in a statement of its own. In an assignment C++ evaluates the right
            // side first, so putting this lookup inside the brackets below would read the value
            // before the name. The text is also used up within this statement, while the temporary
            // string behind it still lives.
            const int32_t index = FindEnumValue(GivenText(in).Text());
            backing.serverInts[index] = int32_t(number());
        } else if (what == "indulge") {
            play.indulgeMode = uint32_t(number());
        } else if (what == "player") {
            return GivenPlayer(in);
        } else if (what == "instancegame") {
            engine.instanceGame = true;
        } else if (what == "interbattle") {
            backing.interBattle = true;
        } else if (what == "tiangong") {
            InTianGong = true;
        } else if (what == "trade") {
            play.tradeState = 1;
        } else if (what == "options") {
            play.uiOptionFlags = uint32_t(number());
        } else if (what == "cell") {
            // cell <slot> <first> <done> <third>
            ClockCardDay& day = play.clockCard.days[int32_t(number())];
            day.first = uint8_t(number());
            day.done = uint8_t(number());
            day.third = uint8_t(number());
        } else if (what == "groupitem") {
            // groupitem <member> <item id> <count>: what the member drew.
            ItemInstance item;
            const KString name = GivenText(in);
            item.itemId = uint16_t(number());
            item.count = uint8_t(number());
            item.bound = 1;
            // From here the line has no say: the values are fixed and no two are alike, so results
            // that swap two fields would show. The negative fraction also tells cutting (-3) from
            // rounding down (-4) wherever it is made whole.
            item.durability = 12.75f;
            item.maxDurability = -3.5f;
            item.timeValue = 2.25f;
            item.expireTime = 600;
            item.level = 4;
            item.signer = KString("sig");
            item.socketStones[5] = 77;
            item.socketCount = 3;
            item.randEffId = 9;
            item.magic = 10;
            item.tMagicId = 11;
            // The field holds the bits of a float in a 32-bit integer. 1.5 is stored as
            // 0x3FC00000, where an ordinary cast would store 1.
            item.tMagicValue = std::bit_cast<uint32_t>(1.5f);
            item.expireTimeRaw = 1234;
            item.displayId = 33;
            play.instLevelGroupItems.Set(name, item);
        } else if (what == "reward") {
            // Read before the call, because C++ does not fix the order in which arguments are
            // evaluated; with both reads inside Set, item and count could change places.
            const uint16_t item = uint16_t(number());
            play.clockCardRewards.Set(item, uint8_t(number()));
        } else {
            return false;
        }
        // Lines of fixed length end here, and a value that could not be read rejects them.
        // Reaching the end right after the last value does not count as failure. Lines that read
        // words until none is left always fail the stream, which is why they return before this.
        return !in.fail();
    }

    ScriptHarness h { QuestScriptRows(), ExchangeScriptRows(), ClockCardScriptRows() };
    QuestPlayBacking backing { h };
    QuestEngineBacking engine { h };
    std::unique_ptr<KUnit> player;
    std::unique_ptr<KUnit> target;
    ScriptCaseHooks hooks { [this] { Reset(); }, [this](const std::string& words) { return Given(words); } };
};

TEST_F(QuestScriptTest, QuestTemplateCasesHold)
{
    // The runner's result is compared with an empty list, so a failing test prints what the runner
    // reported instead of a bare false.
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("quest_tables.txt"), hooks), Results {});
}

TEST_F(QuestScriptTest, QuestDialogueAndRequestCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("quest_npc.txt"), hooks), Results {});
}

TEST_F(QuestScriptTest, JournalAndTrackerCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("quest_journal.txt"), hooks), Results {});
}

TEST_F(QuestScriptTest, ExchangeAndChoiceCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("exchange.txt"), hooks), Results {});
}

TEST_F(QuestScriptTest, ClockCardAndInstanceCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("clock_card.txt"), hooks), Results {});
}

TEST_F(QuestScriptTest, EverySendingRowSendsItsGoldenBody)
{
    EXPECT_EQ(RunGoldenRequests(h, ScriptCaseFile("quest_requests.txt"), hooks,
                                { QuestScriptRows(), ExchangeScriptRows(), ClockCardScriptRows() }),
              Results {});
}

TEST_F(QuestScriptTest, EveryRowHasACase)
{
    // All six case files are named. A new file must be added here as well, or rows covered only by
    // it are reported as having no case.
    EXPECT_EQ(RowsWithoutACase({ ScriptCaseFile("quest_tables.txt"), ScriptCaseFile("quest_npc.txt"),
                                 ScriptCaseFile("quest_journal.txt"), ScriptCaseFile("exchange.txt"),
                                 ScriptCaseFile("clock_card.txt"), ScriptCaseFile("quest_requests.txt") },
                               { QuestScriptRows(), ExchangeScriptRows(), ClockCardScriptRows() }),
              Results {});
}

TEST(ClockCardRewardFormula, GivesTheDocumentedValues)
{
    struct Case {
        int32_t level, kind, step, reward;
    };
    // Kinds 0 and 3 give 0 at level 10, while level 0 still pays 1400 for kind 1 and 50 for kind
    // 2. At level 10 a move from step 1 to step 2 raises kind 1 from 4400 to 6114, and step 0 is
    // accepted too.
    const Case cases[] = {
        { 10, 1, 1, 4400 }, { 10, 1, 2, 6114 }, { 5, 1, 3, 3007 }, { 10, 2, 1, 161 },  { 10, 2, 3, 216 },
        { 10, 3, 1, 0 },    { 10, 0, 1, 0 },    { 0, 1, 1, 1400 }, { 0, 2, 5, 50 },     { 1, 1, 0, 1412 },
        // Seven steps of the float constant land just above 5, not below.
        { 1, 1, 8, 1550 },  { 60, 2, 1, 4056 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClockCardReward(c.level, c.kind, c.step), c.reward) << c.level << " " << c.kind << " " << c.step;
}

TEST(ClockCardRewardFormula, AResultOutsideTheIntegersIsTheIndefiniteValue)
{
    // 46341 is the first level whose square passes 2147483647; 46340 squared is 2147395600.
    // Casting a float that is out of range to an integer is undefined in C++, so the function has
    // to settle the result itself, and this fixes it as INT32_MIN. The next line reaches the same
    // result through the step instead of the level.
    EXPECT_EQ(ClockCardReward(46341, 1, 1), INT32_MIN);
    EXPECT_EQ(ClockCardReward(1000, 1, 2147483647), INT32_MIN);
    // The step is taken before the subtraction, so the lowest one does not wrap.
    EXPECT_LT(ClockCardReward(10, 2, INT32_MIN), 0);
}

} // namespace quest_script_cases
