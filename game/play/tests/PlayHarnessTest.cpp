// The play state on a real connection to the loopback game server.

#include "PlayHarness.h"

using loopback::BodyWriter;

namespace {

// Runs the play state over a real loopback connection to check frame assembly, dispatch order,
// routing by client state and outgoing requests. The tests build their own PlayHarness, let the
// server write frames, then compare trace lines or bytes. StandInSelection registers no handlers,
// so a frame arriving while it is current has nothing to run.
class StandInSelection : public ClientState {
public:
    void Enter() override { }
    void RegisterHandlers() override { }
};

} // namespace

TEST(PlayHarness, AFrameSplitOverTwoWritesRunsOnceAfterTheSecond)
{
    PlayHarness harness;
    // Cut inside the length and inside the body.
    for (const std::vector<size_t>& cuts : { std::vector<size_t> { 1 }, std::vector<size_t> { 5 } }) {
        size_t before = harness.events().size();
        // Cut 1 halves the two-byte length; cut 5 delivers the id and the u8 but none of the u32.
        harness.sendSplit(BodyWriter(559).u8(1).u32(2), cuts,
                          [&] { EXPECT_EQ(harness.events().size(), before) << "ran before the frame was whole"; });
        EXPECT_EQ(harness.events().size(), before + 1);
        EXPECT_EQ(harness.events().back(), "60 (int 2, int 1)");
    }
}

TEST(PlayHarness, TwoFramesInOneWriteBothRunInOrder)
{
    PlayHarness harness(7);
    harness.sendFrames({ BodyWriter(634).u8(1), BodyWriter(1422).u32(6), BodyWriter(634).u8(2) });
    // 1422 adds no trace line; its effect shows only in uiOptionFlags.
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "58 (int 1)", "58 (int 2)" }));
    EXPECT_EQ(harness.play().uiOptionFlags, 6u);
}

TEST(PlayHarness, APlayMessageDuringTheCharacterSelectionDoesNotRunThePlayHandler)
{
    PlayHarness harness(9);
    StandInSelection selection;
    ReplaceClientState(CS_SelectChar, &selection);
    ASSERT_TRUE(SetClientState(CS_SelectChar, true));
    harness.services().trace.clear();
    harness.sendFrames({ BodyWriter(1422).u32(6), BodyWriter(634).u8(1) });
    EXPECT_EQ(harness.play().uiOptionFlags, 0u);
    EXPECT_TRUE(harness.events().empty());
    // selection is destroyed before harness, whose destructor still resets the state machine, so
    // its pointer must go first.
    ReplaceClientState(CS_SelectChar, nullptr);
}

TEST(PlayHarness, RequestsGoOutOnTheConnection)
{
    PlayHarness harness(11);
    NetMessage request(1437);
    uint8_t slot = 3;
    uint32_t value = 0xA1B2C3D4;
    ArchiveU32(ArchiveU8(request, slot), value);
    CurrentPlayServices().SendLocked(request);
    harness.tick();
    harness.server().expect(1437).u8(3).u32(0xA1B2C3D4);
    ASSERT_EQ(harness.sent().size(), 1u);
    // Little-endian: 1437 is 0x059D, hence 9D 05.
    EXPECT_EQ(harness.sent()[0], (loopback::Bytes { 0x9D, 0x05, 3, 0xD4, 0xC3, 0xB2, 0xA1 }));
}
