// Registration of the play state's handlers, dispatch by id, the
// decode-then-apply rule and typed events.

#include "HandlerCases.h"
#include "MessageBinding.h"

#include <algorithm>
#include <cstring>

using loopback::BodyWriter;

namespace {

// The ids the play state registers; grows as features land.
constexpr uint16_t kRegisteredIds[] = {
    4, 6, 7, 13, 15, 23, 29, 30, 34, 36, 41, 43, 45, 47, 58, 63,
    65, 69, 71, 77, 81, 83, 87, 90, 91, 92, 100, 106, 109, 113, 116, 117,
    121, 128, 129, 130, 132, 138, 140, 141, 143, 147, 152, 155, 156, 158, 165, 166,
    167, 170, 171, 177, 179, 186, 188, 196, 204, 210, 211, 213, 214, 215, 220, 223,
    226, 227, 231, 234, 235, 238, 239, 240, 245, 248, 251, 252, 253, 259, 261, 264,
    267, 268, 273, 277, 278, 281, 282, 289, 290, 295, 298, 301, 302, 303, 305, 311,
    313, 318, 319, 321, 325, 331, 336, 337, 343, 344, 349, 350, 351, 362, 365, 368,
    371, 373, 374, 376, 379, 381, 384, 392, 397, 403, 407, 409, 411, 415, 424, 425,
    427, 428, 429, 440, 441, 450, 452, 455, 457, 458, 459, 461, 468, 472, 475, 476,
    480, 483, 485, 495, 498, 501, 502, 506, 510, 511, 516, 517, 520, 522, 523, 525,
    535, 537, 541, 542, 547, 555, 557, 559, 560, 561, 564, 569, 570, 572, 578, 581,
    585, 586, 590, 594, 595, 602, 604, 605, 609, 613, 615, 617, 619, 620, 621, 623,
    625, 626, 628, 629, 634, 635, 640, 642, 645, 650, 653, 655, 660, 661, 667, 669,
    671, 692, 693, 694, 706, 714, 718, 722, 726, 727, 728, 729, 732, 733, 737, 739,
    740, 743, 744, 745, 753, 767, 770, 771, 773, 774, 775, 778, 779, 781, 785, 788,
    790, 794, 795, 799, 802, 807, 809, 810, 812, 813, 820, 822, 823, 827, 828, 831,
    832, 841, 843, 849, 856, 861, 862, 864, 868, 876, 877, 879, 882, 888, 892, 896,
    900, 901, 903, 910, 911, 916, 920, 922, 925, 929, 935, 944, 947, 950, 954, 968,
    984, 986, 987, 990, 994, 996, 999, 1003, 1006, 1007, 1008, 1009, 1012, 1018, 1021, 1025,
    1030, 1031, 1032, 1037, 1038, 1041, 1043, 1044, 1050, 1053, 1054, 1056, 1059, 1061, 1063, 1066,
    1073, 1077, 1079, 1085, 1087, 1089, 1090, 1091, 1093, 1095, 1098, 1101, 1102, 1103, 1107, 1115,
    1116, 1124, 1136, 1141, 1142, 1145, 1148, 1151, 1152, 1154, 1162, 1170, 1175, 1177, 1178, 1179,
    1181, 1183, 1184, 1188, 1190, 1191, 1192, 1194, 1197, 1201, 1203, 1204, 1205, 1208, 1217, 1218,
    1221, 1222, 1224, 1226, 1229, 1232, 1239, 1242, 1243, 1247, 1248, 1251, 1252, 1262, 1263, 1264,
    1265, 1268, 1270, 1271, 1273, 1279, 1287, 1288, 1291, 1292, 1298, 1300, 1303, 1306, 1312, 1314,
    1316, 1330, 1337, 1341, 1342, 1349, 1352, 1354, 1355, 1361, 1362, 1365, 1368, 1370, 1371, 1372,
    1376, 1382, 1383, 1384, 1385, 1394, 1396, 1397, 1402, 1404, 1405, 1414, 1420, 1422, 1423, 1426,
    1431, 1432, 1438, 1442, 1445, 1447, 1454,
    // Mail and loot.
    649, 1026, 339, 798, 641, 401, 366, 1225, 370, 394, 404, 1451, 552, 1036,
    // Market and system auction.
    1092, 608, 970, 382, 643, 505, 422, 333, 1428, 199, 1333,
    // Mall and point-coupon mall.
    1409, 1411, 1237, 600, 789, 1324, 1275, 683, 1393, 423,
    // Credit trade, mystery shops and black market.
    1259, 536, 622, 1216, 484, 792, 981, 1035, 591, 977, 1434, 1137, 1391, 1301, 1046, 492,
    // Formulas.
    1094, 1126, 811, 1228, 710,
};

int gRuns = 0;

void CountRun(ClientState*, NetMessageReader&)
{
    ++gRuns;
}
void OtherRun(ClientState*, NetMessageReader&) { }

struct Pair {
    uint8_t kind { 0 };
    KString name;
    static constexpr auto kWire = wire::fields(&Pair::kind, &Pair::name);
};

// A message whose layout depends on the state: a u32 only for kind 3.
struct Shaped {
    uint8_t kind { 0 };
    uint32_t extra { 0 };
};

std::optional<Shaped> DecodeShaped(const InGameState& play, WireIn& in)
{
    Shaped message { in.u8() };
    if (message.kind == 3 && play.uiOptionFlags == 0)
        message.extra = in.u32();
    return message;
}

void ApplyShaped(InGameState& play, const Shaped& message)
{
    play.recruitmentState = message.extra;
    Raise(CLGE_AccountFailed, message.kind, message.extra);
}

void ApplyPair(const Pair& message)
{
    Raise(CLGE_AccountOK, message.name, message.kind);
}

class MessageBindingTest : public PlayStateFixture {
protected:
    void SetUp() override
    {
        PlayStateFixture::SetUp();
        gRuns = 0;
    }

    // Runs a binding on its own table.
    void RunBinding(const MessageBinding& binding, const loopback::Bytes& body)
    {
        MessageHandlerTable& table = GetInGameState().messageHandlers;
        MessageHandler saved = table.entries[binding.id];
        table.entries[binding.id] = binding.handler;
        Dispatch(body);
        table.entries[binding.id] = saved;
    }
};

// A stand-in character selection with handlers under two shared ids.
class SelectionStandIn : public ClientState {
public:
    void Enter() override { }
    void RegisterHandlers() override
    {
        messageHandlers.entries[614] = CountRun;
        messageHandlers.entries[1380] = CountRun;
        messageHandlers.entries[1422] = OtherRun;
    }
};

} // namespace

TEST_F(MessageBindingTest, ThePlayStateRegistersExactlyTheListedIds)
{
    std::vector<uint16_t> stored;
    for (int32_t id = 0; id < kMessageIdCount; ++id) {
        if (GetInGameState().messageHandlers.entries[id])
            stored.push_back(uint16_t(id));
    }
    std::vector<uint16_t> listed(std::begin(kRegisteredIds), std::end(kRegisteredIds));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(stored, listed);
}

TEST_F(MessageBindingTest, TheSelectionsHandlersOfTheSharedIdsJoinThePlayTable)
{
    SelectionStandIn selection;
    ReplaceClientState(CS_SelectChar, &selection);
    selection.RegisterHandlers();
    MessageHandlerTable table;
    RegisterInGameHandlers(table);
    ReplaceClientState(CS_SelectChar, nullptr);

    EXPECT_EQ(table.entries[614], CountRun);
    EXPECT_EQ(table.entries[1380], CountRun);
    // Empty in the selection: stays empty; not shared: the play state's own.
    EXPECT_EQ(table.entries[680], nullptr);
    EXPECT_EQ(table.entries[1171], nullptr);
    EXPECT_EQ(table.entries[1422], GetInGameState().messageHandlers.entries[1422]);
}

TEST_F(MessageBindingTest, RegistrationRefusesAnIdStoredTwiceOrOutOfRange)
{
    const MessageBinding first[] = { { 4, CountRun }, { 1457, CountRun } };
    const MessageBinding twice[] = { { 9, CountRun }, { 1457, OtherRun } };
    const MessageBinding low[] = { { 3, CountRun } };
    const MessageBinding high[] = { { 1458, CountRun } };
    const MessageBinding empty[] = { { 2, nullptr } };
    struct Row {
        const char* name;
        std::vector<HandlerFeature> features;
        std::optional<uint16_t> refusedId;
        const char* earlier;
    } rows[] = {
        { "distinct ids", { { "a", first }, { "e", empty } }, std::nullopt, nullptr },
        { "an id twice", { { "a", first }, { "b", twice } }, 1457, "a" },
        { "below 4", { { "a", first }, { "c", low } }, 3, nullptr },
        { "1458", { { "d", high } }, 1458, nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MessageHandlerTable table;
        std::optional<RegistrationFault> fault = StoreBindings(table, row.features, 4);
        ASSERT_EQ(fault.has_value(), row.refusedId.has_value());
        if (!fault)
            continue;
        EXPECT_EQ(fault->id, *row.refusedId);
        EXPECT_STREQ(fault->feature, row.features.back().name);
        if (row.earlier)
            EXPECT_STREQ(fault->earlierFeature, row.earlier);
        else
            EXPECT_EQ(fault->earlierFeature, nullptr);
        EXPECT_NE(strstr(DescribeFault(*fault), std::to_string(*row.refusedId).c_str()), nullptr);
    }
    MessageHandlerTable table;
    const HandlerFeature clash[] = { { "guild", first }, { "arena", twice } };
    ASSERT_TRUE(StoreBindings(table, clash, 4));
    EXPECT_STREQ(DescribeFault(*StoreBindings(table = MessageHandlerTable {}, clash, 4)),
                 "Message 1457 of arena is registered already by guild");
}

TEST_F(MessageBindingTest, IdsWithoutAHandlerAreDroppedWithoutATrace)
{
    InGameState& play = GetInGameState();
    for (uint16_t id : { 0, 1, 2, 3, 1458, 65535, 5 }) {
        SCOPED_TRACE(id);
        loopback::Bytes body = BodyWriter(id).u32(0x01020304);
        std::vector<uint8_t> before = ModelBytes(play);
        EXPECT_EQ(Dispatch(body), 0) << "the rest of the message is read";
        EXPECT_TRUE(services.trace.empty());
        EXPECT_TRUE(ModelBytes(play) == before) << "the model changed";
    }
    // Shorter than an id: id 0.
    Dispatch({ 0x8E });
    EXPECT_TRUE(services.trace.empty());
}

TEST_F(MessageBindingTest, DecodeMayLookAtTheStateAndApplyRunsOnlyWhenAllWasRead)
{
    const MessageBinding binding = Bind<DecodeShaped, ApplyShaped>(700);
    InGameState& play = GetInGameState();
    RunBinding(binding, BodyWriter(700).u8(3).u32(77));
    EXPECT_EQ(play.recruitmentState, 77u);
    // The u32 is missing: dropped whole.
    RunBinding(binding, BodyWriter(700).u8(3).u16(1));
    EXPECT_EQ(play.recruitmentState, 77u);
    // Another kind carries no u32.
    RunBinding(binding, BodyWriter(700).u8(1));
    EXPECT_EQ(play.recruitmentState, 0u);
    // The state changes the layout.
    play.uiOptionFlags = 1;
    RunBinding(binding, BodyWriter(700).u8(3));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "580 (int 3, int 77)", "580 (int 1, int 0)",
                                                          "580 (int 3, int 0)" }));
}

TEST_F(MessageBindingTest, AMessageOfOneRecordIsReadByItsFieldList)
{
    const MessageBinding binding = Bind<ApplyPair>(701);
    RunBinding(binding, BodyWriter(701).u8(2).str("Lin"));
    // The text's count runs past the body: nothing is raised.
    RunBinding(binding, BodyWriter(701).u8(2).u16(40).raw({ 'a', 'b' }));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "581 (string \"Lin\", int 2)" }));
}

TEST_F(MessageBindingTest, RaiseMapsEachTypeByOneRule)
{
    Raise(CLGE_None, uint8_t(255), uint16_t(65535), uint32_t(0xFFFFFFFF), int32_t(-5), 1.5f, uint64_t(1) << 40,
          true, KString("k"), "c", Trunc(-2.9f));
    Raise(CLGE_Max, Low32(0x1234567800000009ULL), AsFloat(7));
    Raise(CLGE_UnitDestroy);
    EXPECT_EQ(services.trace,
              (std::vector<std::string> {
                  "0 (int 255, int 65535, int -1, int -5, float 1.5, int64 1099511627776, bool true, string \"k\", "
                  "string \"c\", int -2)",
                  "1070 (int 9, float 7)", "41 ()" }));
}

TEST_F(MessageBindingTest, PassRowsTakeConstantsAndFieldsInAnyOrder)
{
    const MessageBinding binding = Pass<702, CLGE_AccountOK, F<uint16_t, KString>, Str<"x">, A<1>, Int<-4>,
                                        Bool<false>, A<0>>;
    RunBinding(binding, BodyWriter(702).u16(9).str("y"));
    RunBinding(binding, BodyWriter(702).u16(9).u16(1));
    EXPECT_EQ(services.trace,
              (std::vector<std::string> { "581 (string \"x\", string \"y\", int -4, bool false, int 9)" }));
}
