/*
 * Feeds input events straight into the client and compares the journal that the interactions and
 * the controller write. An event goes through the interactions in list order until one takes it,
 * and reaches the controller only if none did. Beside that path the client keeps a table of the
 * keys that are down, which the held-key and release-all calls walk.
 */
#include "ClientTesting.h"

namespace {

using Journal = std::vector<std::string>;

class ClientInputTest : public ClientTest { };

TEST_F(ClientInputTest, AKeyNobodyTakesReachesTheControllerAndIsRecordedWhileDown)
{
    UseController();
    client->OnKey(65, 1);
    EXPECT_TRUE(client->IsKeyDown(65));
    client->OnKey(65, 3);
    EXPECT_FALSE(client->IsKeyDown(65));
    EXPECT_EQ(ConsumerJournal(), (Journal { "controller key 65 1", "controller key 65 3" }));
}

TEST_F(ClientInputTest, OnlyPressAndReleaseChangeTheTable)
{
    UseController();
    client->OnKey(65, 1);
    // Event 2 is neither the press (1) nor the release (3). It leaves a key that is down as it
    // was, and below it does not mark key 66 as down, though it is still passed on.
    client->OnKey(65, 2);
    EXPECT_TRUE(client->IsKeyDown(65));
    client->OnKey(66, 2);
    EXPECT_FALSE(client->IsKeyDown(66));
    EXPECT_EQ(ConsumerJournal().back(), "controller key 66 2");
}

TEST_F(ClientInputTest, AnInteractionThatTakesAnEventHidesItFromTheRest)
{
    UseController();
    // A takes presses only. B and the controller therefore see the release of a key whose press
    // they were not shown.
    AddInteraction("A")->takePresses = true;
    AddInteraction("B");
    client->OnKey(65, 1);
    client->OnKey(65, 3);
    Journal expected { "A key 65 1", "A key 65 3", "B key 65 3", "controller key 65 3" };
    EXPECT_EQ(ConsumerJournal(), expected);
}

TEST_F(ClientInputTest, EveryKindOfEventIsOfferedInListOrderThenToTheController)
{
    UseController();
    AddInteraction("A");
    // B takes the move, so the expected journal has no move line for the controller. The other
    // three kinds run through to it.
    AddInteraction("B")->takeMoves = true;
    client->OnMouseMove(3, -4);
    client->OnChar(97, "a");
    client->OnImeText(2, KString("text"));
    client->OnKeyHeld(87, 0.25f);
    Journal expected { "A move 3 -4",     "B move 3 -4",      "A char 97 0", "B char 97 0",
                       "controller char 97 0", "A ime 2 0", "B ime 2 0", "controller ime 2 0",
                       "A held 87 0",     "B held 87 0",      "controller held 87 0" };
    EXPECT_EQ(ConsumerJournal(), expected);
}

TEST_F(ClientInputTest, HeldKeysAreDeliveredInAscendingKeyOrderOncePerFrame)
{
    UseController();
    // The larger code is pressed first, so the order 16, 87 below can only come from walking the
    // table and not from the order of the presses.
    client->OnKey(87, 1);
    client->OnKey(16, 1);
    ConsumerJournal().clear();
    client->TickHeldKeys(0.016f);
    EXPECT_EQ(ConsumerJournal(), (Journal { "controller held 16 0", "controller held 87 0" }));
}

TEST_F(ClientInputTest, ReleaseAllKeysReleasesInKeyOrderAndEmptiesTheTable)
{
    UseController();
    client->OnKey(65, 1);
    client->OnKey(1, 1);
    ConsumerJournal().clear();
    client->ReleaseAllKeys();
    EXPECT_EQ(ConsumerJournal(), (Journal { "controller key 1 3", "controller key 65 3" }));
    // Releasing has to clear the entries too, or TickHeldKeys would go on delivering keys that the
    // consumers were told are up.
    for (int32_t key = 0; key < kKeyDownCount; ++key)
        EXPECT_FALSE(client->IsKeyDown(key)) << key;
}

TEST_F(ClientInputTest, KeyCodesOutsideTheTableAreDispatchedButNeverRecorded)
{
    UseController();
    const int32_t codes[] = { 255, 256, -1, 100000 };
    for (int32_t code : codes) {
        client->OnKey(code, 1);
        EXPECT_FALSE(client->IsKeyDown(code)) << code;
    }
    // The array is read directly as well, because a code that was wrapped or clipped onto a valid
    // index would mark another key without IsKeyDown(code) showing it.
    for (int32_t key = 0; key < kKeyDownCount; ++key)
        EXPECT_FALSE(client->keyDown[key]) << key;
    EXPECT_EQ(ConsumerJournal().size(), 4u);
}

TEST_F(ClientInputTest, ForwardingNeedsAController)
{
    // Without a controller both calls do nothing and must not fail.
    client->ForwardToController(1, 2);
    client->OnKey(65, 1);
    EXPECT_TRUE(ConsumerJournal().empty());
    UseController();
    client->ForwardToController(1, 2);
    EXPECT_EQ(ConsumerJournal(), (Journal { "controller forward 1 2" }));
}

} // namespace
