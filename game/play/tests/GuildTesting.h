#pragma once
// The guild messages' tests: small guild tables (a quest set, building
// levels, a technic level, a product and a stored item), the server clock
// they count from, and the guild record and a member in their wire forms,
// written with the loopback server's BodyWriter.

#include "HandlerCases.h"

#include "GuildBuildingTables.h"
#include "GuildTables.h"
#include "GuildTechnicTable.h"
#include "ItemTable.h"
#include "ItemWireTesting.h"

#include <string>
#include <vector>

namespace guild_test {

// The server time of every case.
constexpr int32_t kNow = 1'000'000;
// A quest set of two quests needing 3 and 2.
constexpr uint16_t kQuestSet = 5;
// A building with two records of level 2 (1000 and 2000 seconds; the
// later counts) and one of level 3 (5000 seconds).
constexpr uint8_t kBuilding = 4;
// A technic whose level 3 takes 600 seconds.
constexpr uint8_t kTechnic = 1;
// A product of 300 seconds.
constexpr uint16_t kProduct = 77;
// An item with a table record named "Ore", and one without a record.
constexpr uint16_t kStoredItem = 3001;
constexpr uint16_t kUnlistedItem = 3002;
// The own guild's id in the record of GuildRecordBody.
constexpr uint32_t kOwnGuildId = 42;

inline void FreeGuildTestTables()
{
    FreeGuildQuestXml();
    FreeGBuildingTable();
    FreeGuildTechnicTable();
    FreeGProduceTable();
    ItemInfoSlots.clearAndFree();
}

inline void PutGuildTestTables()
{
    FreeGuildTestTables();
    GuildQuestSlots.prepare();
    GuildQuestInfo* set = NewRecord<GuildQuestInfo>();
    set->quest_guid = kQuestSet;
    for (int32_t need : { 3, 2 }) {
        GuildQuestEntry quest;
        quest.text1 = "Wood";
        quest.need_num = need;
        set->needs.Push(quest);
    }
    GuildQuestSlots.put(kQuestSet, set);

    const std::pair<uint8_t, int32_t> levels[] = { { 2, 1000 }, { 2, 2000 }, { 3, 5000 } };
    for (const auto& [level, time] : levels) {
        GBuildingInfo* record = NewRecord<GBuildingInfo>();
        record->guid = kBuilding;
        record->level = level;
        record->building_time = time;
        GBuildingMap.add(kBuilding, record);
    }

    GuildTechnicInfo* technic = NewRecord<GuildTechnicInfo>();
    technic->guid = kTechnic;
    technic->level = 3;
    technic->research_time = 600;
    GuildTechnicList.append(technic);

    GProduceInfo* product = NewRecord<GProduceInfo>();
    product->guid = kProduct;
    product->building_time = 300;
    GProduceByBuildingMap.add(0, product);
    GProduceMap.setLastWins(kProduct, product);

    ItemInfoSlots.prepare();
    ItemInfo* item = NewRecord<ItemInfo>();
    item->guid = kStoredItem;
    item->name = "Ore";
    ItemInfoSlots.put(kStoredItem, item);
}

inline void SetGuildTestClock(int32_t now)
{
    static_cast<StubPlayServices&>(CurrentPlayServices()).serverTime = now;
}
inline void SetGuildTestName(const char* name)
{
    static_cast<StubPlayServices&>(CurrentPlayServices()).myUnitName = name;
}

// Every row starts from the tables, the clock kNow and the own name "Me".
inline std::vector<HandlerCase> WithGuildTables(std::vector<HandlerCase> rows)
{
    for (HandlerCase& row : rows) {
        row.setup = [inner = row.setup](InGameState& play) {
            PutGuildTestTables();
            SetGuildTestClock(kNow);
            SetGuildTestName("Me");
            if (inner)
                inner(play);
        };
    }
    return rows;
}

// What the guild record carries beyond fixed values.
struct GuildRecordBody {
    uint8_t building { 20 };
    uint32_t buildEnd { 0 };
    uint8_t buildingLevel { 1 }; // of kBuilding
    uint8_t technic { 12 };
    uint32_t technicEnd { 0 };
    uint8_t technicLevel { 2 }; // of kTechnic
    uint16_t product { 0 };
    uint32_t productEnd { 0 };
    float buildSpeed { 0.5f };
    float researchSpeed { 0.25f };
    float produceSpeed { 0.0f };
    uint8_t inBattle { 0 };
    uint32_t battleEnd { 0 };
    uint16_t ownMorale { 700 };
    uint16_t questSet { 0 };
    uint16_t progressCount { 0 };
    // Written after the count (none for a set the client does not know).
    std::vector<uint32_t> progress {};
};

// 1445: the fixed values are guild 42, 11, "Wolves", 3, 12, battle value
// 13, "Hello", freeze 1/2, 14, 15, vote open with 21..24, resources
// 31..34, building i at level i (kBuilding as given), technics at 0
// (kTechnic as given), attributes i (7, 8, 9 as given), 16, 17, 18, 19.
inline loopback::Bytes GuildRecordMessage(const GuildRecordBody& b)
{
    loopback::BodyWriter w(1445);
    w.u32(kOwnGuildId).u32(11).str("Wolves").u8(3).u32(12).u16(13).str("Hello");
    w.u8(1).u8(2).u16(14).u32(15);
    w.u32(1).u32(21).u32(22).u32(23).u32(24);
    w.u32(31).u32(32).u32(33).u32(34);
    for (uint8_t i = 0; i < 20; ++i)
        w.u8(i == kBuilding ? b.buildingLevel : i);
    for (uint8_t i = 0; i < 12; ++i)
        w.u8(i == kTechnic ? b.technicLevel : 0);
    w.u8(b.building).u32(b.buildEnd).u8(b.technic).u32(b.technicEnd).u16(b.product).u32(b.productEnd);
    for (int32_t i = 0; i < 10; ++i)
        w.f32(i == 7 ? b.buildSpeed : i == 8 ? b.researchSpeed : i == 9 ? b.produceSpeed : float(i));
    w.u8(b.inBattle).u32(b.battleEnd);
    w.u16(16).u16(b.ownMorale).u16(17);
    w.u32(18).u32(19);
    w.u8(2).u32(0xAAAA).u32(0xBBBB);
    w.u16(b.questSet).u16(b.progressCount);
    for (uint32_t value : b.progress)
        w.u32(value);
    return w;
}

// One member as the server writes it.
struct WireMember {
    std::string name {};
    uint8_t level { 1 };
    uint32_t offlineSince { 0 };
    std::string title { "t" };
    uint8_t battleMember { 0 };
};

inline loopback::BodyWriter& WriteMember(loopback::BodyWriter& w, const WireMember& m)
{
    w.str(m.name).str(m.title).u32(0xDEAD).u8(m.level).u8(5).u8(6).u32(7).u32(8).str("ta").str("tb");
    return w.u32(9).u32(m.offlineSince).u32(10).u64(11).u8(m.battleMember);
}

inline GuildMemberInfo HeldMember(const char* name, uint8_t level = 1, uint32_t offlineSince = 0)
{
    GuildMemberInfo member;
    member.name = name;
    member.level = level;
    member.offlineSince = offlineSince;
    return member;
}

inline std::vector<std::string> MemberNames(const InGameState& play)
{
    std::vector<std::string> names;
    for (const GuildMemberInfo& member : play.guildMembers)
        names.push_back(member.name.Text());
    return names;
}

} // namespace guild_test
