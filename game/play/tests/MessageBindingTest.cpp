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
    4, 5, 6, 7, 12, 13, 15, 16, 19, 23, 24, 25, 29, 30, 31, 33,
    34, 36, 41, 43, 45, 47, 51, 53, 54, 55, 58, 59, 61, 63, 65, 68,
    69, 70, 71, 77, 79, 81, 82, 83, 86, 87, 88, 89, 90, 91, 92, 99,
    100, 101, 102, 103, 106, 109, 111, 112, 113, 114, 116, 117, 121, 125, 128, 129,
    130, 131, 132, 133, 138, 140, 141, 143, 146, 147, 149, 152, 155, 156, 158, 161,
    165, 166, 167, 170, 171, 174, 176, 177, 179, 181, 186, 188, 190, 192, 196, 199,
    201, 204, 205, 210, 211, 212, 213, 214, 215, 218, 219, 220, 223, 224, 225, 226,
    227, 229, 231, 233, 234, 235, 238, 239, 240, 242, 243, 244, 245, 248, 250, 251,
    252, 253, 255, 259, 261, 262, 264, 266, 267, 268, 273, 275, 277, 278, 280, 281,
    282, 283, 285, 289, 290, 292, 295, 298, 301, 302, 303, 304, 305, 306, 308, 311,
    313, 315, 317, 318, 319, 321, 324, 325, 326, 331, 332, 333, 334, 335, 336, 337,
    339, 340, 341, 342, 343, 344, 345, 349, 350, 351, 352, 357, 361, 362, 365, 366,
    368, 370, 371, 372, 373, 374, 376, 379, 381, 382, 383, 384, 386, 390, 392, 393,
    394, 396, 397, 399, 401, 403, 404, 405, 407, 408, 409, 411, 414, 415, 418, 419,
    420, 422, 423, 424, 425, 427, 428, 429, 432, 433, 434, 437, 440, 441, 442, 445,
    449, 450, 452, 454, 455, 457, 458, 459, 461, 462, 465, 466, 468, 472, 473, 475,
    476, 477, 480, 481, 483, 484, 485, 492, 493, 495, 498, 501, 502, 505, 506, 509,
    510, 511, 515, 516, 517, 518, 520, 521, 522, 523, 524, 525, 526, 528, 529, 532,
    535, 536, 537, 539, 540, 541, 542, 547, 548, 552, 554, 555, 556, 557, 559, 560,
    561, 564, 565, 567, 569, 570, 572, 575, 577, 578, 581, 583, 585, 586, 590, 591,
    594, 595, 597, 599, 600, 602, 603, 604, 605, 608, 609, 611, 612, 613, 615, 616,
    617, 619, 620, 621, 622, 623, 624, 625, 626, 628, 629, 631, 632, 634, 635, 640,
    641, 642, 643, 645, 648, 649, 650, 651, 652, 653, 655, 657, 660, 661, 665, 667,
    668, 669, 670, 671, 672, 677, 678, 683, 685, 687, 688, 689, 690, 692, 693, 694,
    706, 709, 710, 714, 717, 718, 721, 722, 723, 724, 725, 726, 727, 728, 729, 732,
    733, 735, 737, 738, 739, 740, 741, 742, 743, 744, 745, 746, 747, 749, 750, 751,
    753, 754, 757, 760, 761, 765, 767, 768, 769, 770, 771, 773, 774, 775, 776, 777,
    778, 779, 780, 781, 784, 785, 786, 788, 789, 790, 792, 794, 795, 796, 798, 799,
    802, 806, 807, 808, 809, 810, 811, 812, 813, 815, 819, 820, 822, 823, 827, 828,
    830, 831, 832, 833, 834, 836, 837, 838, 841, 843, 845, 846, 847, 849, 852, 855,
    856, 860, 861, 862, 864, 868, 872, 874, 876, 877, 879, 881, 882, 883, 885, 886,
    887, 888, 892, 895, 896, 898, 900, 901, 902, 903, 904, 910, 911, 914, 915, 916,
    917, 920, 922, 925, 929, 930, 935, 940, 942, 944, 947, 950, 954, 958, 961, 965,
    966, 968, 970, 977, 981, 982, 983, 984, 985, 986, 987, 989, 990, 994, 996, 997,
    998, 999, 1002, 1003, 1005, 1006, 1007, 1008, 1009, 1011, 1012, 1014, 1016, 1018, 1019, 1021,
    1025, 1026, 1027, 1029, 1030, 1031, 1032, 1033, 1035, 1036, 1037, 1038, 1041, 1043, 1044, 1046,
    1049, 1050, 1053, 1054, 1056, 1057, 1059, 1060, 1061, 1063, 1065, 1066, 1067, 1072, 1073, 1077,
    1079, 1080, 1083, 1085, 1086, 1087, 1089, 1090, 1091, 1092, 1093, 1094, 1095, 1096, 1097, 1098,
    1101, 1102, 1103, 1107, 1109, 1110, 1115, 1116, 1117, 1118, 1119, 1120, 1121, 1124, 1126, 1127,
    1132, 1136, 1137, 1140, 1141, 1142, 1144, 1145, 1147, 1148, 1151, 1152, 1154, 1161, 1162, 1163,
    1165, 1166, 1167, 1170, 1175, 1176, 1177, 1178, 1179, 1181, 1183, 1184, 1185, 1186, 1188, 1190,
    1191, 1192, 1193, 1194, 1196, 1197, 1199, 1201, 1203, 1204, 1205, 1208, 1209, 1211, 1212, 1214,
    1216, 1217, 1218, 1221, 1222, 1224, 1225, 1226, 1228, 1229, 1230, 1232, 1233, 1234, 1235, 1237,
    1239, 1242, 1243, 1245, 1247, 1248, 1251, 1252, 1253, 1259, 1262, 1263, 1264, 1265, 1268, 1269,
    1270, 1271, 1272, 1273, 1274, 1275, 1279, 1282, 1283, 1284, 1287, 1288, 1290, 1291, 1292, 1295,
    1296, 1297, 1298, 1300, 1301, 1302, 1303, 1304, 1306, 1307, 1309, 1312, 1314, 1315, 1316, 1320,
    1324, 1327, 1328, 1330, 1332, 1333, 1334, 1335, 1337, 1339, 1341, 1342, 1344, 1345, 1346, 1347,
    1349, 1350, 1352, 1353, 1354, 1355, 1356, 1361, 1362, 1364, 1365, 1367, 1368, 1370, 1371, 1372,
    1376, 1377, 1378, 1382, 1383, 1384, 1385, 1387, 1388, 1391, 1392, 1393, 1394, 1396, 1397, 1402,
    1404, 1405, 1408, 1409, 1411, 1413, 1414, 1417, 1420, 1421, 1422, 1423, 1425, 1426, 1428, 1431,
    1432, 1434, 1435, 1436, 1438, 1442, 1445, 1447, 1451, 1454, 1455, 1457,
};

int gRuns = 0;

// The two handlers neither read the body nor touch the state. Their addresses serve as markers: a
// test compares a table entry with CountRun to see which of two candidates was stored.
void CountRun(ClientState*, NetMessageReader&)
{
    ++gRuns;
}
void OtherRun(ClientState*, NetMessageReader&) { }

// A message of one plain record. Bind<ApplyPair> is given no decode function, so the record is
// filled from kWire instead.
struct Pair {
    uint8_t kind { 0 };
    KString name;
    // The order here is the order on the wire: the kind byte first, then the text. Swapping the
    // two would make the kind byte part of the text's count.
    static constexpr auto kWire = wire::fields(&Pair::kind, &Pair::name);
};

// A message whose layout depends on the state: a u32 only for kind 3.
struct Shaped {
    uint8_t kind { 0 };
    uint32_t extra { 0 };
};

// Takes the state as const, so decoding can choose a layout but can't change the model. The reads
// happen in wire order, since the kind decides whether more bytes follow.
std::optional<Shaped> DecodeShaped(const InGameState& play, WireIn& in)
{
    // Just the kind is given, so extra keeps its default of 0 when the u32 is not read.
    Shaped message { in.u8() };
    if (message.kind == 3 && play.uiOptionFlags == 0)
        message.extra = in.u32();
    // Returned even when u32() ran past the end. Decoding doesn't report the shortage itself; the
    // bound handler has to notice it before ApplyShaped runs, which the test with id 700 checks.
    return message;
}

// Writes the model and raises an event, so a test can tell from either one whether apply ran. A
// message without the u32 stores 0 and so overwrites an earlier value.
void ApplyShaped(InGameState& play, const Shaped& message)
{
    play.recruitmentState = message.extra;
    Raise(CLGE_AccountFailed, message.kind, message.extra);
}

// Needs no state, so it takes the message alone. The arguments go out in the opposite order to the
// wire: kind 2 and "Lin" give 581 (string "Lin", int 2).
void ApplyPair(const Pair& message)
{
    Raise(CLGE_AccountOK, message.name, message.kind);
}

class MessageBindingTest : public PlayStateFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, as it provides the state and services the tests
        // use.
        PlayStateFixture::SetUp();
        gRuns = 0;
    }

    // Runs a binding on its own table.
    void RunBinding(const MessageBinding& binding, const loopback::Bytes& body)
    {
        // Borrows the live table, so the body travels the same path as a registered message. The
        // body must start with the binding's own id, or dispatch looks up another entry.
        MessageHandlerTable& table = GetInGameState().messageHandlers;
        // The id indexes the table directly and must lie inside it. The tests use 700, 701 and
        // 702, which are absent from kRegisteredIds.
        MessageHandler saved = table.entries[binding.id];
        table.entries[binding.id] = binding.handler;
        Dispatch(body);
        // Puts the old entry back, so the binding doesn't outlive the call and later dispatches
        // see the table as registered.
        table.entries[binding.id] = saved;
    }
};

// A stand-in character selection with handlers under two shared ids.
class SelectionStandIn : public ClientState {
public:
    void Enter() override { }
    void RegisterHandlers() override
    {
        // 614 and 1380 are missing from kRegisteredIds, so the play state has no handler of its
        // own for them. 1422 is listed there, and OtherRun marks the selection's version of it,
        // which must not be taken over.
        messageHandlers.entries[614] = CountRun;
        messageHandlers.entries[1380] = CountRun;
        messageHandlers.entries[1422] = OtherRun;
    }
};

} // namespace

// Compares in both directions: a handler missing from the table and one missing from the list both
// fail. An id written twice in the list fails too, because the scan finds each id once.
TEST_F(MessageBindingTest, ThePlayStateRegistersExactlyTheListedIds)
{
    std::vector<uint16_t> stored;
    // The scan runs upwards, so stored comes out sorted, and listed is sorted to match. The list
    // may therefore be edited in any order.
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
    // The selection must be installed and its handlers filled in before RegisterInGameHandlers
    // runs, because that call takes the shared handlers from the current selection state.
    ReplaceClientState(CS_SelectChar, &selection);
    selection.RegisterHandlers();
    // A separate table, so the play state's own one stays as registered and can be compared with
    // below.
    MessageHandlerTable table;
    RegisterInGameHandlers(table);
    // The selection lives on this test's stack. Its pointer is taken out again before the checks,
    // so no later code reaches it after the test ends.
    ReplaceClientState(CS_SelectChar, nullptr);

    EXPECT_EQ(table.entries[614], CountRun);
    EXPECT_EQ(table.entries[1380], CountRun);
    // Empty in the selection: stays empty; not shared: the play state's own.
    EXPECT_EQ(table.entries[680], nullptr);
    EXPECT_EQ(table.entries[1171], nullptr);
    // The entry must equal the play state's handler and not OtherRun, which shows that an id
    // outside the shared ones is not copied.
    EXPECT_EQ(table.entries[1422], GetInGameState().messageHandlers.entries[1422]);
}

TEST_F(MessageBindingTest, RegistrationRefusesAnIdStoredTwiceOrOutOfRange)
{
    // 4 and 1457 are the lowest and highest ids accepted, so this row also checks both ends of the
    // range.
    const MessageBinding first[] = { { 4, CountRun }, { 1457, CountRun } };
    // 9 is free and 1457 clashes with the feature before it, so the fault must name the second
    // entry of the array.
    const MessageBinding twice[] = { { 9, CountRun }, { 1457, OtherRun } };
    const MessageBinding low[] = { { 3, CountRun } };
    const MessageBinding high[] = { { 1458, CountRun } };
    // Id 2 is below the lowest id, yet the "distinct ids" row expects no fault: an entry without a
    // handler is passed over and its id is not judged.
    const MessageBinding empty[] = { { 2, nullptr } };
    // An empty refusedId means that the row must register without a fault. The earlier feature is
    // set just for a clash; for an id out of range there is none to name.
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
        // Each row gets a fresh table, otherwise id 4 from the row before would already be taken.
        MessageHandlerTable table;
        // The last argument is the lowest id allowed. With 4, the row holding id 3 is refused
        // while the one holding 4 passes.
        std::optional<RegistrationFault> fault = StoreBindings(table, row.features, 4);
        ASSERT_EQ(fault.has_value(), row.refusedId.has_value());
        if (!fault)
            continue;
        EXPECT_EQ(fault->id, *row.refusedId);
        // In each refused row the offending feature stands last, so back() is the one the fault
        // must name.
        EXPECT_STREQ(fault->feature, row.features.back().name);
        if (row.earlier)
            EXPECT_STREQ(fault->earlierFeature, row.earlier);
        else
            EXPECT_EQ(fault->earlierFeature, nullptr);
        // The wording is left open here; the text just has to contain the refused number. The
        // exact sentence is checked once, below.
        EXPECT_NE(strstr(DescribeFault(*fault), std::to_string(*row.refusedId).c_str()), nullptr);
    }
    MessageHandlerTable table;
    const HandlerFeature clash[] = { { "guild", first }, { "arena", twice } };
    ASSERT_TRUE(StoreBindings(table, clash, 4));
    // The assignment inside the call empties the table first, so this second registration meets
    // nothing left from the ASSERT above and reports the clash on 1457 rather than one on id 4.
    EXPECT_STREQ(DescribeFault(*StoreBindings(table = MessageHandlerTable {}, clash, 4)),
                 "Message 1457 of arena is registered already by guild");
}

TEST_F(MessageBindingTest, IdsWithoutAHandlerAreDroppedWithoutATrace)
{
    InGameState& play = GetInGameState();
    // 0 to 3 lie below the range and 1458 and 65535 above it. 10 lies inside it but has no
    // handler, so an empty entry must behave like an id out of range.
    for (uint16_t id : { 0, 1, 2, 3, 1458, 65535, 10 }) {
        SCOPED_TRACE(id);
        loopback::Bytes body = BodyWriter(id).u32(0x01020304);
        // A byte image of the model taken before the dispatch catches a change in a field that the
        // test doesn't name.
        std::vector<uint8_t> before = ModelBytes(play);
        // The result counts the bytes left unread. The u32 after the id must be consumed although
        // no handler reads it.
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
    // Kind 3 with uiOptionFlags still 0 reads the u32, so 77 reaches the model. The next body
    // offers two bytes where four are needed, and 77 must survive it.
    RunBinding(binding, BodyWriter(700).u8(3).u32(77));
    EXPECT_EQ(play.recruitmentState, 77u);
    // The u32 is missing: dropped whole.
    RunBinding(binding, BodyWriter(700).u8(3).u16(1));
    EXPECT_EQ(play.recruitmentState, 77u);
    // Another kind carries no u32.
    RunBinding(binding, BodyWriter(700).u8(1));
    // The 0 proves that apply ran: extra kept its default and replaced the 77.
    EXPECT_EQ(play.recruitmentState, 0u);
    // The state changes the layout.
    play.uiOptionFlags = 1;
    // The same kind 3 without a u32 is now complete, because DecodeShaped skips the read when
    // uiOptionFlags isn't 0.
    RunBinding(binding, BodyWriter(700).u8(3));
    // Four messages give three events. The one cut short leaves no trace, neither in the model nor
    // here.
    EXPECT_EQ(services.trace, (std::vector<std::string> { "580 (int 3, int 77)", "580 (int 1, int 0)",
                                                          "580 (int 3, int 0)" }));
}

TEST_F(MessageBindingTest, AMessageOfOneRecordIsReadByItsFieldList)
{
    // The record type comes from ApplyPair's parameter, and Pair::kWire tells how to read it.
    const MessageBinding binding = Bind<ApplyPair>(701);
    RunBinding(binding, BodyWriter(701).u8(2).str("Lin"));
    // The text's count runs past the body: nothing is raised.
    RunBinding(binding, BodyWriter(701).u8(2).u16(40).raw({ 'a', 'b' }));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "581 (string \"Lin\", int 2)" }));
}

TEST_F(MessageBindingTest, RaiseMapsEachTypeByOneRule)
{
    // Narrow unsigned values widen without a sign, so 255 stays 255, while a u32 of 0xFFFFFFFF
    // shows as int -1 because the event's int is signed. 1 << 40 doesn't fit there and goes out as
    // int64. Trunc cuts towards zero: -2.9 becomes -2, not -3.
    Raise(CLGE_None, uint8_t(255), uint16_t(65535), uint32_t(0xFFFFFFFF), int32_t(-5), 1.5f, uint64_t(1) << 40,
          true, KString("k"), "c", Trunc(-2.9f));
    // Low32 keeps the lower half of the 64 bits, so 0x1234567800000009 gives 9. AsFloat converts
    // the value and not its bits: 7 becomes 7.0.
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
    // F lists the wire fields and A<n> picks one by its place in that list, counted from 0. A<1>
    // is the text and A<0> the u16. The arguments after F are raised in the order written, so the
    // event may mix constants with fields and differ from the wire order.
    const MessageBinding binding = Pass<702, CLGE_AccountOK, F<uint16_t, KString>, Str<"x">, A<1>, Int<-4>,
                                        Bool<false>, A<0>>;
    RunBinding(binding, BodyWriter(702).u16(9).str("y"));
    // The second u16 is read as the text's count of 1, but no character follows. The message is
    // dropped, which is why the trace holds a single event.
    RunBinding(binding, BodyWriter(702).u16(9).u16(1));
    EXPECT_EQ(services.trace,
              (std::vector<std::string> { "581 (string \"x\", string \"y\", int -4, bool false, int 9)" }));
}
