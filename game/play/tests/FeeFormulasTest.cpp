// The fee formulas against hand-computed fees: the grade and level factors,
// the mount flat fees, the caps, the single-precision constants and the
// low 32 bits of a fee too large for them.

#include "ItemTesting.h"

#include <functional>
#include <map>

namespace {

// The items of the fee tests, placed by the rows.
constexpr uint16_t kFeeItem = 3000;
constexpr uint16_t kFeeStone = 3001;
// No row gives this stone a record through FeeStone. It merely occupies robe sockets, which count
// as filled by the id they hold.
constexpr uint16_t kFeeStone2 = 3002;
constexpr uint16_t kFeeRobe = 3003;
// No row gives this id a record, so an item, stone or robe with it is present but cannot be
// priced; the fees asked for it are 0.
constexpr uint16_t kFeeNoRecord = 3999;

constexpr int32_t kFeeWeapon = 0x10000;
constexpr int32_t kFeeTrinket = 0x40000;
// For a mount the price formulas give way to flat settings: 39 and 267 to 271, depending on the
// fee.
constexpr int32_t kFeeMount = 0x70001;
constexpr int32_t kFeeConsumable = 0x90000;
// In hexadecimal this is 0x20009. It shares the upper half 2 with the robe record's 0x20000, so a
// test of the upper half alone cannot tell the two apart.
constexpr int32_t kFeePetEquip = 131081;

using FeeFloats = std::map<int32_t, float>;

// One fee case. The setup places items, records and settings; the fee function then runs on a
// const play state, so asking for a fee cannot change what the setup built. std::function lets a
// row hold lambdas with or without captures.
struct FeeFormulaRow {
    const char* name;
    // The second argument is the map of float settings, keyed by setting number.
    std::function<void(InGameState&, FeeFloats&)> setup;
    std::function<int32_t(const InGameState&)> fee;
    int32_t expected;
};

// The fee item's record: class, price, grade and level.
ItemInfo& PlaceFeeRecord(int32_t subclass, int32_t buyPrice, int32_t color = 1, int32_t level = 0)
{
    ItemInfo& info = PutItemInfo(kFeeItem, subclass);
    info.buy_price = buyPrice;
    info.color = color;
    info.level = level;
    // The reference leads to the record in the table, so a row can set more fields through it, as
    // the repair rows do with inst_max. The default color 1 and level 0 make both factors 1 and
    // let the price through unchanged.
    return info;
}

// Gives a stone its record. The color enters the embedding and removal fees as its square root: 1
// counts as 1, 4 as 2 and 9 as 3. The merit points matter to the activation fees instead, at 400
// for each point.
ItemInfo& FeeStone(uint16_t id, int32_t color, int32_t merit = 0)
{
    ItemInfo& info = PutItemInfo(id, 524293);
    info.color = color;
    info.meritorious_point = merit;
    return info;
}

// Puts the item into slot 40, the slot the fee functions in the rows ask about, with the wear the
// row needs.
ItemInstance& FeeWorn(InGameState& play, float durability, float maxDurability)
{
    ItemInstance& item = PlaceItem(play, 40, kFeeItem);
    item.durability = durability;
    item.maxDurability = maxDurability;
    return item;
}

// The robe record: merit 50, grade 2 (G 1.5), level column 0; the robe at
// level 2 with the stones given.
RobeInfo& FeeRobe(InGameState& play, int32_t maxSockets, std::initializer_list<uint16_t> stones)
{
    ItemInfo& info = PutItemInfo(kFeeRobe, 0x20000);
    info.meritorious_point = 50;
    info.color = 2;
    info.max_sockets = maxSockets;
    // Replaces a robe left from before, which is freed here. A reference returned by an earlier
    // call must not be used after this line.
    play.robes = std::make_unique<RobeInfo>();
    play.robes->robeId = kFeeRobe;
    play.robes->level = 2;
    int32_t socket = 0;
    // Fills the sockets from 0 upwards. A 0 in the list leaves its socket empty, which is how a
    // row gets a stone into socket 4 with nothing before it.
    for (uint16_t stone : stones)
        play.robes->stones[socket++] = stone;
    return *play.robes;
}

class FeeFormulas : public ItemFixture {
protected:
    // Runs each row from the same start: item table, play state and settings are put back first,
    // then the setup runs, and the fee is asked last. Later rows depend on this. "An empty slot"
    // follows rows that filled slot 40, and "no robe" follows rows that gave the player one, so
    // Enter has to drop both.
    void RunRows(const std::vector<FeeFormulaRow>& rows)
    {
        InGameState& play = GetInGameState();
        for (const FeeFormulaRow& row : rows) {
            // Adds the row's name to a failure message; the line reported is otherwise the same
            // for all rows.
            SCOPED_TRACE(row.name);
            PutTestItemTable();
            play.Enter();
            // A row thus sees just the settings it writes itself, and cannot pass on a value left
            // by the row before.
            services.serverFloats.clear();
            row.setup(play, services.serverFloats);
            EXPECT_EQ(row.fee(play), row.expected);
        }
    }
};

} // namespace

// The rows change one factor at a time. The grade factor G is 1 at color 1 and changes by 1.5 for
// each step, so it is 2.25 at color 3 and 1/2.25 at color -1. The level factor L is 1 at level 0
// and 2 at level 10.
TEST_F(FeeFormulas, GradeAndLevelFactorsAndTruncation)
{
    // The sign fee comes out as price x 200 x G x L x setting 42. With price 100 and the rest at 1
    // this is 20000.
    const auto signFee = [](const InGameState& play) { return play.GetItemSFee(40); };
    const std::vector<FeeFormulaRow> rows = {
        { "color 1 and level 0: G 1, L 1",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeeWeapon, 100);
              f[42] = 1;
              PlaceItem(play, 40, kFeeItem);
          },
          signFee, 20000 },
        { "color 0: G 1/1.5",
          [](InGameState& play, FeeFloats& f) {
              // 20000 / 1.5 is 13333.33, and the fraction is cut off.
              PlaceFeeRecord(kFeeWeapon, 100, 0);
              f[42] = 1;
              PlaceItem(play, 40, kFeeItem);
          },
          signFee, 13333 },
        { "color -1: G 1/2.25",
          [](InGameState& play, FeeFloats& f) {
              // 900 x 200 / 2.25 is exactly 80000, so this row tests the factor for a negative
              // color without any rounding in the way.
              PlaceFeeRecord(kFeeWeapon, 900, -1);
              f[42] = 1;
              PlaceItem(play, 40, kFeeItem);
          },
          signFee, 80000 },
        { "color 3 and level 10: G 2.25, L 2",
          [](InGameState& play, FeeFloats& f) {
              // 100 x 200 x 2.25 x 2 gives 90000: grade and level multiply, they are not added.
              PlaceFeeRecord(kFeeWeapon, 100, 3, 10);
              f[42] = 1;
              PlaceItem(play, 40, kFeeItem);
          },
          signFee, 90000 },
        { "a fee beyond 32 bits keeps its low 32",
          [](InGameState& play, FeeFloats& f) {
              // 2000000000 x 200 is 400000000000. Taking away 93 times 4294967296 leaves
              // 568041472, so the fee wraps around and is not held at the largest 32-bit value.
              PlaceFeeRecord(kFeeWeapon, 2000000000);
              f[42] = 1;
              PlaceItem(play, 40, kFeeItem);
          },
          signFee, 568041472 },
        { "an empty slot", [](InGameState&, FeeFloats& f) { f[42] = 1; }, signFee, 0 },
        { "an item without a record",
          [](InGameState& play, FeeFloats& f) {
              f[42] = 1;
              // The slot is filled this time, but the item has no record and so no price to start
              // from.
              PlaceItem(play, 40, kFeeNoRecord);
          },
          signFee, 0 },
        { "identify: the setting is single precision",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeeWeapon, 300, 1, 10);
              // 0.1f lies slightly above a tenth, so 300 x L 2 x 0.1f is a little more than 60 and
              // is cut to 60. Unlike the sign fee, there is no factor of 200.
              f[43] = 0.1f;
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemIdentifyFee(40); }, 60 },
        { "identify of a mount is the flat setting",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeeMount, 300);
              // Setting 43 is given as well, so a mount that wrongly took the price formula would
              // show 300 and not the flat 4321.9 cut to 4321.
              f[43] = 1;
              f[271] = 4321.9f;
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemIdentifyFee(40); }, 4321 },
    };
    RunRows(rows);
}

// The fee is price x setting 30 / inst_max for each missing whole point of durability. An item
// whose durability has fallen below the share in setting 31 is worn out: it loses part of its
// maximum, set by setting 32, and is repaired just up to what remains.
TEST_F(FeeFormulas, RepairFee)
{
    const auto repairFee = [](const InGameState& play) { return play.GetRepairFee(40); };
    // Writes the three repair settings in one call. The rows capture this lambda by reference,
    // which works because RunRows is called before the function returns.
    const auto settings = [](FeeFloats& f, float price, float brokenRatio, float brokenLoss) {
        f[30] = price;
        f[31] = brokenRatio;
        f[32] = brokenLoss;
    };
    const std::vector<FeeFormulaRow> rows = {
        { "an undamaged item is free",
          [&](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeeWeapon, 1000).inst_max = 100;
              settings(f, 0.5f, 0.2f, 0.01f);
              FeeWorn(play, 100, 100);
          },
          repairFee, 0 },
        { "half worn: the missing points priced",
          [&](InGameState& play, FeeFloats& f) {
              // 1000 x 0.5 / 100 is 5 for each point, and 50 points are missing, which makes 250.
              // Half the durability is above the 0.2 limit, so no maximum is lost.
              PlaceFeeRecord(kFeeWeapon, 1000).inst_max = 100;
              settings(f, 0.5f, 0.2f, 0.01f);
              FeeWorn(play, 50, 100);
          },
          repairFee, 250 },
        { "a tiny fee with a price becomes 1",
          [&](InGameState& play, FeeFloats& f) {
              // One missing point costs 10 x 0.001 / 1000, far below 1. As the item has a price
              // and is damaged, the fee is raised to 1 and not cut to 0.
              PlaceFeeRecord(kFeeWeapon, 10).inst_max = 1000;
              settings(f, 0.001f, 0.2f, 0.01f);
              FeeWorn(play, 99, 100);
          },
          repairFee, 1 },
        { "a damaged item without a price is free",
          [&](InGameState& play, FeeFloats& f) {
              // The raise to 1 does not apply here: with a price of 0 the fee stays 0 even though
              // 50 points are missing.
              PlaceFeeRecord(kFeeWeapon, 0).inst_max = 100;
              settings(f, 0.5f, 0.2f, 0.01f);
              FeeWorn(play, 50, 100);
          },
          repairFee, 0 },
        { "worn out with a loss of 0.5 repairs to maximum - 1",
          [&](InGameState& play, FeeFloats& f) {
              // 10 of 100 is below the 0.5 limit. The loss of 100 x 0.005 = 0.5 counts as 1, so
              // the item is repaired to 99, and 89 points at 1 each cost 89.
              PlaceFeeRecord(kFeeWeapon, 100).inst_max = 100;
              settings(f, 1, 0.5f, 0.005f);
              FeeWorn(play, 10, 100);
          },
          repairFee, 89 },
        { "worn out with a loss of 25.7 loses 25",
          [&](InGameState& play, FeeFloats& f) {
              // The loss is 100 x 0.257 = 25.7 and is cut to 25. Repairing from 10 to 75 takes 65
              // points at 1 each; rounding the loss to 26 would give 64.
              PlaceFeeRecord(kFeeTrinket, 100).inst_max = 100;
              settings(f, 1, 0.5f, 0.257f);
              FeeWorn(play, 10, 100);
          },
          repairFee, 65 },
        { "a fractional maximum repairs to its whole part",
          [&](InGameState& play, FeeFloats& f) {
              // The maximum of 100.7 counts as 100, so 50 points are missing and not 50.7.
              PlaceFeeRecord(kFeeWeapon, 100).inst_max = 100;
              settings(f, 1, 0.2f, 0.01f);
              FeeWorn(play, 50, 100.7f);
          },
          repairFee, 50 },
        { "less than one point missing is free",
          [&](InGameState& play, FeeFloats& f) {
              // Half a point is missing, which is no whole point, so the result is 0. The raise to
              // 1 seen above needs at least one missing point.
              PlaceFeeRecord(kFeeWeapon, 100).inst_max = 100;
              settings(f, 1, 0.2f, 0.01f);
              FeeWorn(play, 99.5f, 100);
          },
          repairFee, 0 },
        { "pet equipment has no repair fee",
          [&](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeePetEquip, 1000).inst_max = 100;
              settings(f, 0.5f, 0.2f, 0.01f);
              FeeWorn(play, 50, 100);
          },
          repairFee, 0 },
        { "nor has a consumable",
          [&](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeeConsumable, 1000).inst_max = 100;
              settings(f, 0.5f, 0.2f, 0.01f);
              FeeWorn(play, 50, 100);
          },
          repairFee, 0 },
        { "a maximum of 0 is free",
          [&](InGameState& play, FeeFloats& f) {
              // Durability divided by maximum would be 0 / 0 here, which gives no usable share to
              // hold against setting 31; the expected fee is 0.
              PlaceFeeRecord(kFeeWeapon, 1000).inst_max = 100;
              settings(f, 0.5f, 0.2f, 0.01f);
              FeeWorn(play, 0, 0);
          },
          repairFee, 0 },
    };
    RunRows(rows);
}

TEST_F(FeeFormulas, SocketEnhancementAndStoneFees)
{
    const std::vector<FeeFormulaRow> rows = {
        { "boring a trinket with 2 sockets, level 10",
          [](InGameState& play, FeeFloats&) {
              // The price is 0 and no setting is given, yet the fee is 3600: boring does not
              // depend on the buy price or on the settings map.
              PlaceFeeRecord(kFeeTrinket, 0, 1, 10);
              PlaceItem(play, 40, kFeeItem).socketCount = 2;
          },
          [](const InGameState& play) { return play.GetItemBFee(40); }, 3600 },
        { "boring a consumable costs nothing",
          [](InGameState& play, FeeFloats&) {
              PlaceFeeRecord(kFeeConsumable, 0, 1, 10);
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemBFee(40); }, 0 },
        { "boring a mount is the flat setting",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeeMount, 0);
              // The flat setting is cut like the other fees: 1234.9 becomes 1234.
              f[270] = 1234.9f;
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemBFee(40); }, 1234 },
        { "enhancement",
          [](InGameState& play, FeeFloats& f) {
              // 1000 x 0.5 x G 1.5 x 1.3 is 975, and a fixed 1 is added. The 1.3 comes from the
              // item's own level 3, a tenth for each level, and not from the level in the record.
              PlaceFeeRecord(kFeeWeapon, 1000, 2);
              f[37] = 0.5f;
              PlaceItem(play, 40, kFeeItem).level = 3;
          },
          [](const InGameState& play) { return play.GetItemLFee(40); }, 976 },
        { "enhancing a mount is the flat setting",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeeMount, 1000, 2);
              // Setting 37 is present so that a fee taken from the formula would differ from the
              // flat 777.
              f[37] = 0.5f;
              f[267] = 777;
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemLFee(40); }, 777 },
        { "embedding counts only the filled sockets (1 and 4: k 9)",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeeWeapon, 100);
              FeeStone(kFeeStone, 4);
              f[40] = 1;
              ItemInstance& item = PlaceItem(play, 40, kFeeItem);
              // Six sockets are open but two are filled, and with gaps between them. The factor k
              // is the filled count plus one, squared: (2 + 1) x (2 + 1) = 9. Price 100 x k 9 x 2
              // for the grade 4 stone, plus 1, makes 1801.
              item.socketCount = 6;
              item.socketStones[1] = kFeeStone;
              item.socketStones[4] = kFeeStone;
              PlaceItem(play, 41, kFeeStone);
          },
          [](const InGameState& play) { return play.GetItemEFee(40, 41); }, 1801 },
        { "embedding never costs more than 500000",
          [](InGameState& play, FeeFloats& f) {
              // Without the cap the fee would be 1000000 x 1 x 2 + 1 = 2000001.
              PlaceFeeRecord(kFeeWeapon, 1000000);
              FeeStone(kFeeStone, 4);
              f[40] = 1;
              PlaceItem(play, 40, kFeeItem);
              PlaceItem(play, 41, kFeeStone);
          },
          [](const InGameState& play) { return play.GetItemEFee(40, 41); }, 500000 },
        { "embedding without a stone",
          [](InGameState& play, FeeFloats& f) {
              // Slot 41, where the stone should lie, stays empty, so there is nothing to embed and
              // the fee is 0, without the added 1.
              PlaceFeeRecord(kFeeWeapon, 100);
              f[40] = 1;
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemEFee(40, 41); }, 0 },
        { "embedding into a mount is the flat setting",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeeMount, 100);
              FeeStone(kFeeStone, 4);
              // The formula would give 201 for this item and stone if setting 40 were 1; the mount
              // takes setting 268 instead.
              f[268] = 55;
              PlaceItem(play, 40, kFeeItem);
              PlaceItem(play, 41, kFeeStone);
          },
          [](const InGameState& play) { return play.GetItemEFee(40, 41); }, 55 },
        { "removing a stone of grade 9",
          [](InGameState& play, FeeFloats& f) {
              // 100 x 0.5 x 3 for the grade 9 stone, plus 1, is 151.
              PlaceFeeRecord(kFeeWeapon, 100);
              FeeStone(kFeeStone, 9);
              f[41] = 0.5f;
              PlaceItem(play, 40, kFeeItem).socketStones[2] = kFeeStone;
          },
          [](const InGameState& play) { return play.GetItemREFee(40, 2); }, 151 },
        { "removing from an empty socket",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeeWeapon, 100);
              f[41] = 0.5f;
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemREFee(40, 2); }, 0 },
        { "removing a stone without a record",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeeWeapon, 100);
              f[41] = 0.5f;
              // The socket is filled, but the stone's grade cannot be looked up, so the result is
              // the same 0 as for an empty socket.
              PlaceItem(play, 40, kFeeItem).socketStones[2] = kFeeNoRecord;
          },
          [](const InGameState& play) { return play.GetItemREFee(40, 2); }, 0 },
        { "removing from a mount is the flat setting",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeeMount, 100);
              FeeStone(kFeeStone, 9);
              f[269] = 66;
              PlaceItem(play, 40, kFeeItem).socketStones[2] = kFeeStone;
          },
          [](const InGameState& play) { return play.GetItemREFee(40, 2); }, 66 },
        { "activating the stone in socket 1",
          [](InGameState& play, FeeFloats&) {
              PlaceFeeRecord(kFeeWeapon, 100);
              // Merit 7 x 400 gives 2800. The item's price of 100 plays no part in it.
              FeeStone(kFeeStone, 1, 7);
              PlaceItem(play, 40, kFeeItem).socketStones[1] = kFeeStone;
          },
          [](const InGameState& play) { return play.GetItemEAIFee(40, 1); }, 2800 },
        { "activating socket 6",
          [](InGameState& play, FeeFloats&) {
              // An item has sockets 0 to 5, so 6 is the first index outside the range and costs
              // nothing.
              PlaceFeeRecord(kFeeWeapon, 100);
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemEAIFee(40, 6); }, 0 },
    };
    RunRows(rows);
}

TEST_F(FeeFormulas, FlatAndSingleConstantFees)
{
    const std::vector<FeeFormulaRow> rows = {
        { "unbinding uses the single-precision tenth",
          [](InGameState& play, FeeFloats& f) {
              // The tenth for each level is a float slightly above 0.1, so level 10 gives a factor
              // of about 2.0000000149. At this price that is 200000001.49, and the added 1 makes
              // 200000002 after cutting. A double-precision tenth would end in 1, and small prices
              // would not show the difference.
              PlaceFeeRecord(kFeeWeapon, 100000000);
              f[37] = 1;
              PlaceItem(play, 40, kFeeItem).level = 10;
          },
          [](const InGameState& play) { return play.GetItemUnBindFee(40); }, 200000002 },
        { "unbinding by the item's own grade",
          [](InGameState& play, FeeFloats& f) {
              // Here the grade counts by its square root, as for stones, and not by G: 100 x 2 + 1
              // = 201.
              PlaceFeeRecord(kFeeWeapon, 100, 4);
              f[37] = 1;
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemUnBindFee(40); }, 201 },
        { "the exterior change of a weapon",
          [](InGameState& play, FeeFloats& f) {
              // Both settings are given in this row and the next, so a mix-up between 38 and 39
              // shows. 5000.7 is cut to 5000.
              PlaceFeeRecord(kFeeWeapon, 100);
              f[38] = 5000.7f;
              f[39] = 9000;
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemTFee(40); }, 5000 },
        { "the exterior change of a mount",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeeMount, 100);
              f[38] = 5000.7f;
              f[39] = 9000;
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemTFee(40); }, 9000 },
        { "inheriting level 3 whatever the slots hold", [](InGameState&, FeeFloats&) {},
          [](const InGameState& play) { return play.GetItemPIFee(3); }, 300000 },
        { "spirit equipment kind 0",
          [](InGameState& play, FeeFloats&) {
              // The settings map stays empty in the spirit rows, so the amounts cannot come from
              // it; the kind passed as second argument selects them, and kind 2 has none.
              PlaceFeeRecord(kFeeWeapon, 100);
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemSEFee(40, 0); }, 1000000 },
        { "spirit equipment kind 1",
          [](InGameState& play, FeeFloats&) {
              PlaceFeeRecord(kFeeWeapon, 100);
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemSEFee(40, 1); }, 50000 },
        { "spirit equipment kind 2",
          [](InGameState& play, FeeFloats&) {
              PlaceFeeRecord(kFeeWeapon, 100);
              PlaceItem(play, 40, kFeeItem);
          },
          [](const InGameState& play) { return play.GetItemSEFee(40, 2); }, 0 },
        { "spirit equipment of an empty slot", [](InGameState&, FeeFloats&) {},
          [](const InGameState& play) { return play.GetItemSEFee(40, 0); }, 0 },
        { "pet equipment quality: rounded durabilities",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeePetEquip, 100);
              f[37] = 1;
              // 7.5 sits exactly on the half: rounded it counts as 8, cut off it would be 7. The
              // maximum of 10.4 counts as 10 either way.
              FeeWorn(play, 7.5f, 10.4f);
          },
          [](const InGameState& play) { return play.GetPetEquipQUpFee(40); }, 1834 },
        { "pet equipment quality: the single-precision factor",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeePetEquip, 2760);
              f[37] = 1;
              FeeWorn(play, 5, 5);
          },
          [](const InGameState& play) { return play.GetPetEquipQUpFee(40); }, 41854 },
        { "pet equipment quality of a durability rounding to 0",
          [](InGameState& play, FeeFloats& f) {
              PlaceFeeRecord(kFeePetEquip, 100);
              f[37] = 1;
              // 0.4 rounds to 0, and the fee is then plain 0, with no smallest fee of 1 in its
              // place.
              FeeWorn(play, 0.4f, 10);
          },
          [](const InGameState& play) { return play.GetPetEquipQUpFee(40); }, 0 },
    };
    RunRows(rows);
}

// A robe has no buy price here; the record's merit points x 100 take its place. With merit 50 and
// G 1.5 the common base of these rows is 7500.
TEST_F(FeeFormulas, RobeFees)
{
    const std::vector<FeeFormulaRow> rows = {
        { "level up",
          [](InGameState& play, FeeFloats& f) {
              // 7500 x 0.5 x 1.2 for robe level 2, plus 1, is 4501.
              FeeRobe(play, 4, {});
              f[37] = 0.5f;
          },
          [](const InGameState& play) { return play.GetRobesURFee(); }, 4501 },
        { "sign",
          [](InGameState& play, FeeFloats& f) {
              // 7500 x 200 gives 1500000, the same factor of 200 as for signing an item.
              FeeRobe(play, 4, {});
              f[42] = 1;
          },
          [](const InGameState& play) { return play.GetRobesSRFee(); }, 1500000 },
        { "identify",
          [](InGameState& play, FeeFloats& f) {
              FeeRobe(play, 4, {});
              f[43] = 0.5f;
          },
          [](const InGameState& play) { return play.GetRobesIRFee(); }, 3750 },
        { "embedding into the second socket",
          [](InGameState& play, FeeFloats& f) {
              // One socket is filled, so k is (1 + 1) x (1 + 1) = 4, and 7500 x 4 + 1 is 30001.
              FeeRobe(play, 6, { kFeeStone2 });
              FeeStone(kFeeStone, 1);
              f[40] = 1;
              PlaceItem(play, 41, kFeeStone);
          },
          [](const InGameState& play) { return play.GetRobesERFee(41); }, 30001 },
        { "embedding looks at four sockets only: all filled",
          [](InGameState& play, FeeFloats& f) {
              // The record allows six sockets, but after four stones there is no room left for
              // embedding, so the fee is 0.
              FeeRobe(play, 6, { kFeeStone2, kFeeStone2, kFeeStone2, kFeeStone2 });
              FeeStone(kFeeStone, 1);
              f[40] = 1;
              PlaceItem(play, 41, kFeeStone);
          },
          [](const InGameState& play) { return play.GetRobesERFee(41); }, 0 },
        { "embedding never costs more than 500000",
          [](InGameState& play, FeeFloats& f) {
              FeeRobe(play, 2, {});
              // Has to follow FeeRobe, which writes a merit of 50 into the same record. The
              // uncapped fee would be far above 500000.
              GetItemInfo(kFeeRobe)->meritorious_point = 1000000;
              FeeStone(kFeeStone, 1);
              f[40] = 1;
              PlaceItem(play, 41, kFeeStone);
          },
          [](const InGameState& play) { return play.GetRobesERFee(41); }, 500000 },
        { "embedding into a robe without sockets",
          [](InGameState& play, FeeFloats& f) {
              FeeRobe(play, 0, {});
              FeeStone(kFeeStone, 1);
              f[40] = 1;
              PlaceItem(play, 41, kFeeStone);
          },
          [](const InGameState& play) { return play.GetRobesERFee(41); }, 0 },
        { "removing the stone of socket 0",
          [](InGameState& play, FeeFloats& f) {
              FeeRobe(play, 4, { kFeeStone });
              // The grade 4 stone counts as 2: 7500 x 2 + 1 is 15001.
              FeeStone(kFeeStone, 4);
              f[41] = 1;
          },
          [](const InGameState& play) { return play.GetRobesCERFee(0); }, 15001 },
        { "activating the stone of socket 0",
          [](InGameState& play, FeeFloats&) {
              FeeRobe(play, 4, { kFeeStone });
              // Merit 3 x 400 is 1200. The stone's grade 4 has no effect on this fee.
              FeeStone(kFeeStone, 4, 3);
          },
          [](const InGameState& play) { return play.GetRobesActiveRFee(0); }, 1200 },
        { "activating socket 4",
          [](InGameState& play, FeeFloats&) {
              // The four zeros leave sockets 0 to 3 empty and put the stone into socket 4. It has
              // a valid record, so the 0 is due to the socket lying beyond the four a robe uses.
              FeeRobe(play, 6, { 0, 0, 0, 0, kFeeStone });
              FeeStone(kFeeStone, 4, 3);
          },
          [](const InGameState& play) { return play.GetRobesActiveRFee(4); }, 0 },
        { "no robe",
          [](InGameState&, FeeFloats& f) { f[42] = 1; },
          [](const InGameState& play) { return play.GetRobesSRFee(); }, 0 },
        { "a robe id without a record",
          [](InGameState& play, FeeFloats& f) {
              // The robe exists, but its id leads to no record, so there are no merit points to
              // price it by.
              FeeRobe(play, 4, {}).robeId = kFeeNoRecord;
              f[42] = 1;
          },
          [](const InGameState& play) { return play.GetRobesSRFee(); }, 0 },
    };
    RunRows(rows);
}
