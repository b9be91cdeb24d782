// Reputations 1347, 112; card instances 982, 243, 914; the play-time notice
// 1005; the validation pictures 885.

#include "HandlerCases.h"

#include "KMath.h"
#include "ReputationTables.h"

#include <map>

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

namespace notice_msg {

// The index under which the tests switch the indulge mode on. Left out of serverInts it reads as
// 0, which is off.
constexpr int32_t kIndulgeFlagSetting = 165;

// Zones 2 and 3 are held; the cases use 4 and 9 as zones that aren't.
void HoldReputations(InGameState& play)
{
    play.reputations.Push({ 2, 10 });
    play.reputations.Push({ 3, 20 });
}

// Card 5 is held twice with card 6 between, so an update that stops at the first match or reaches
// a neighbour is noticed. The slot is there to be emptied.
void HoldCards(InGameState& play)
{
    play.cardInstances.Push({ 5, 1, 100 });
    play.cardInstances.Push({ 6, 2, 200 });
    play.cardInstances.Push({ 5, 1, 300 });
    play.cardSlots.Push(CardSlot { 11, 1 });
}

// A picture of the size with alphas 1, 2, 3, ...
BodyWriter& Picture(BodyWriter& body, uint32_t width, uint32_t height)
{
    body.u32(width).u32(height);
    // The alphas count up from 1 row by row, so a pixel read from the wrong place has the wrong
    // value. They are single bytes: ExpectPicture compares with k + 1, so pictures must stay at
    // 255 pixels or fewer.
    for (uint32_t k = 0; k < width * height; ++k)
        body.u8(uint8_t(k + 1));
    return body;
}

// Builds an 885 body: a count byte, each picture as width, height and one alpha byte per pixel,
// then the byte kept as validateCodeTimes. That last byte is read correctly just when all pictures
// before it were consumed in full.
Bytes PicturesBody(const std::vector<std::pair<uint32_t, uint32_t>>& sizes, uint8_t times)
{
    BodyWriter body(885);
    body.u8(uint8_t(sizes.size()));
    for (const auto& [width, height] : sizes)
        Picture(body, width, height);
    body.u8(times);
    return body;
}

// The alpha bytes of a picture, and its tint the same for every pixel.
void ExpectPicture(const ValidateCodeImage& image, uint32_t width, uint32_t height)
{
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    // Stops the helper when the count is off, because the alphas checked below depend on it. It
    // ends this function alone; the calling check goes on.
    ASSERT_EQ(image.pixels.Count(), int32_t(width * height));
    for (int32_t k = 0; k < image.pixels.Count(); ++k) {
        // The alpha sits in the top byte, above red, green and blue.
        EXPECT_EQ(image.pixels[k] >> 24, uint32_t(k + 1));
        EXPECT_EQ(image.pixels[k] & 0xFFFFFF, image.pixels[0] & 0xFFFFFF);
    }
    // A picture of size 0 by 0 has no first pixel to look at.
    if (!image.pixels.IsEmpty()) {
        // The tint is random, so only its limits can be checked: red is 0 to 254, green and blue
        // are 0 to 49.
        EXPECT_LT((image.pixels[0] >> 16) & 0xFF, 255u);
        EXPECT_LT((image.pixels[0] >> 8) & 0xFF, 50u);
        EXPECT_LT(image.pixels[0] & 0xFF, 50u);
    }
}

// The server's settings as the tests set them.
class NoticeServices : public StubPlayServices {
public:
    // Looks the setting up at each call, so a test can change serverInts at any time. A setting
    // never stored counts as 0. The method is const, so it uses find and adds no entry.
    int32_t ServerInt(int32_t index) const override
    {
        auto found = serverInts.find(index);
        return found == serverInts.end() ? 0 : found->second;
    }
    std::map<int32_t, int32_t> serverInts;
};

} // namespace notice_msg

class NoticeMessages : public PlayStateFixtureOf<notice_msg::NoticeServices> {
protected:
    void TearDown() override
    {
        // The list of zones outlives a test. Without this, zone 4 from the test that appends it
        // would still be known when the case of message 112 expects the table to lack it.
        RepNameList.clearAndFree();
        PlayStateFixtureOf<notice_msg::NoticeServices>::TearDown();
    }
};

} // namespace

const std::vector<HandlerCase>& NoticeCases()
{
    using namespace notice_msg;
    static const std::vector<HandlerCase> cases = {
        { "1347 replaces a held zone's value and reports the old one", BodyWriter(1347).u8(3).u32(50),
          { "654 (int 3, int 50, int 20)" },
          [](const InGameState& play) {
              // Zone 3 is the second entry held, and it alone changes. The event carries the zone,
              // the new value 50 and the old value 20, so the old one must be read before it is
              // overwritten.
              ASSERT_EQ(play.reputations.Count(), 2);
              EXPECT_EQ(play.reputations[1].value, 50u);
              EXPECT_EQ(play.reputations[0].value, 10u);
          },
          HoldReputations },
        { "1347 for a zone not held adds nothing and reports the new value twice", BodyWriter(1347).u8(9).u32(50),
          { "654 (int 9, int 50, int 50)" },
          [](const InGameState& play) { EXPECT_EQ(play.reputations.Count(), 2); }, HoldReputations },
        { "112 for a zone the table lacks stores nothing and fires bare", BodyWriter(112).u8(4).u32(7), { "654 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.reputations.Count(), 2); }, HoldReputations },
        { "982 replaces the cards in wire order",
          BodyWriter(982).u16(2).u16(8).u8(3).u32(70000).u16(9).u8(4).u32(1), { "655 ()" },
          [](const InGameState& play) {
              // The three cards held before are gone, not added to. Each card is a u16 id, a u8
              // level and a u32 exp; 70000 wouldn't fit in 16 bits and so proves the width.
              ASSERT_EQ(play.cardInstances.Count(), 2);
              EXPECT_EQ(play.cardInstances[0].cardId, 8);
              EXPECT_EQ(play.cardInstances[0].level, 3);
              EXPECT_EQ(play.cardInstances[0].exp, 70000u);
              EXPECT_EQ(play.cardInstances[1].cardId, 9);
          },
          HoldCards },
        { "982 with count 0 empties the cards", BodyWriter(982).u16(0), { "655 ()" },
          [](const InGameState& play) { EXPECT_TRUE(play.cardInstances.IsEmpty()); }, HoldCards },
        { "243 updates every entry of the card and empties the slots", BodyWriter(243).u16(5).u8(7).u32(9),
          { "656 (int 5, int 7)" },
          [](const InGameState& play) {
              // Entries 0 and 2 are both card 5 and take the new level and exp. Entry 1 is card 6
              // and keeps level 2.
              EXPECT_EQ(play.cardInstances[0].level, 7);
              EXPECT_EQ(play.cardInstances[2].exp, 9u);
              EXPECT_EQ(play.cardInstances[1].level, 2);
              EXPECT_TRUE(play.cardSlots.IsEmpty());
          },
          HoldCards },
        { "243 for a card not held still empties the slots", BodyWriter(243).u16(77).u8(7).u32(9),
          { "656 (int 77, int 7)" },
          [](const InGameState& play) {
              // No entry is added or changed, yet the slots are emptied and the event is raised
              // just as for a held card.
              EXPECT_EQ(play.cardInstances[0].level, 1);
              EXPECT_EQ(play.cardInstances[1].exp, 200u);
              EXPECT_TRUE(play.cardSlots.IsEmpty());
          },
          HoldCards },
        { "914 replaces the card skills", BodyWriter(914).u8(2).u16(301).u16(65535), { "657 ()" },
          [](const InGameState& play) {
              // The skill held before is dropped. 65535 comes back as it was sent, so the id is
              // kept as unsigned 16 bits or wider.
              ASSERT_EQ(play.cardSkills.Count(), 2);
              EXPECT_EQ(play.cardSkills[0], 301);
              EXPECT_EQ(play.cardSkills[1], 65535);
          },
          [](InGameState& play) { play.cardSkills.Push(5); } },
        { "1005 with the indulge mode off only notices", BodyWriter(1005).u8(2).u8(3).u32(3600),
          { "678 (int 3, int 3600)" },
          [](const InGameState& play) {
              // The first byte is stored as the level, the second as the mode, then come the
              // seconds. The event carries the mode and the seconds.
              EXPECT_EQ(play.indulgeLevel, 2);
              EXPECT_EQ(play.indulgeMode, 3u);
              EXPECT_EQ(play.indulgeSeconds, 3600u);
              EXPECT_EQ(play.indulgeTimer, 0.0f);
              EXPECT_EQ(play.indulgeSteps, 0);
          },
          [](InGameState& play) {
              // Both start away from 0, so the check above can see that the notice resets them.
              play.indulgeTimer = 5;
              play.indulgeSteps = 2;
          } },
        { "885 stores the pictures with their alphas and shows them", PicturesBody({ { 3, 2 }, { 0, 0 } }, 4), {},
          [](const InGameState& play) {
              ExpectPicture(play.validateCodeA[0], 3, 2);
              ExpectPicture(play.validateCodeA[1], 0, 0);
              // The message brings two pictures. The slot after them keeps the pixel it was given,
              // so slots that get no picture are left alone.
              EXPECT_EQ(play.validateCodeA[2].pixels.Count(), 1);
              EXPECT_EQ(play.validateCodeTimes, 4);
              EXPECT_EQ(play.validateCodeRetryTime, 30.0f);
              EXPECT_EQ(play.validateCodeShown, 1);
          },
          [](InGameState& play) { play.validateCodeA[2].pixels.Push(1); } },
        { "885 reads pictures beyond the fourth and drops them",
          PicturesBody({ { 1, 1 }, { 1, 2 }, { 2, 1 }, { 1, 1 }, { 2, 2 }, { 1, 3 } }, 1), {},
          [](const InGameState& play) {
              // Six pictures arrive and four are kept. The two dropped must still be read to their
              // last alpha: the 1 expected in validateCodeTimes stands right behind them.
              ExpectPicture(play.validateCodeA[1], 1, 2);
              ExpectPicture(play.validateCodeA[3], 1, 1);
              EXPECT_EQ(play.validateCodeTimes, 1);
          } },
    };
    return cases;
}

TEST_F(NoticeMessages, EveryCaseOfTheNotices)
{
    for (const HandlerCase& row : NoticeCases())
        Run(row);
}

TEST_F(NoticeMessages, ReputationAddForATableZoneAppendsSilently)
{
    RepNameInfo* zone = NewRecord<RepNameInfo>();
    // Zone 4 is in the table but not yet held, unlike zone 4 in the table-driven case above, where
    // 112 stores nothing and raises a bare 654.
    zone->ReputationID = 4;
    zone->Name = "north";
    RepNameList.append(zone);
    InGameState& play = EnterPlay();
    play.reputations.Push({ 2, 10 });
    Dispatch(BodyWriter(112).u8(4).u32(70));
    // A stored zone raises no event at all; the change shows in the reputations alone.
    EXPECT_TRUE(services.trace.empty());
    ASSERT_EQ(play.reputations.Count(), 2);
    EXPECT_EQ(play.reputations[1].zoneId, 4);
    EXPECT_EQ(play.reputations[1].value, 70u);
}

TEST_F(NoticeMessages, TheMessageBoxShowsOnlyForTheFirstNoticeWhileIndulgeIsOn)
{
    // Set before the messages arrive, since the handler has to find the mode switched on.
    services.serverInts[notice_msg::kIndulgeFlagSetting] = 1;
    InGameState& play = EnterPlay();
    // The first notice raises 679 and then 678. The second, with mode 3, raises just 678.
    Dispatch(BodyWriter(1005).u8(1).u8(2).u32(60));
    Dispatch(BodyWriter(1005).u8(4).u8(3).u32(120));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "679 (int 2, int 1)", "678 (int 2, int 60)",
                                                          "678 (int 3, int 120)" }));
    // The second notice shows no box, but its level is stored all the same.
    EXPECT_EQ(play.indulgeLevel, 4);
}

TEST_F(NoticeMessages, ANoticeWithLevelZeroLeavesTheBoxDue)
{
    services.serverInts[notice_msg::kIndulgeFlagSetting] = 1;
    EnterPlay();
    // The 0 is the second byte, the one stored as indulgeMode. After it the next notice raises 679
    // again, whereas after mode 2 in the test above it didn't.
    Dispatch(BodyWriter(1005).u8(1).u8(0).u32(60));
    Dispatch(BodyWriter(1005).u8(1).u8(2).u32(60));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "679 (int 0, int 1)", "678 (int 0, int 60)",
                                                          "679 (int 2, int 1)", "678 (int 2, int 60)" }));
}

TEST_F(NoticeMessages, EachPictureTakesItsOwnTintInDrawOrder)
{
    InGameState& play = EnterPlay();
    // Seeded after EnterPlay, so numbers drawn on entering can't shift the sequence.
    KSeedRandom(1234);
    uint32_t tints[2];
    for (uint32_t& tint : tints) {
        // Three draws per picture, in the order red, green, blue. Separate statements fix that
        // order; inside one expression the compiler could choose another.
        const uint32_t red = uint32_t(KRand() % 255);
        const uint32_t green = uint32_t(KRand() % 50);
        const uint32_t blue = uint32_t(KRand() % 50);
        tint = red << 16 | green << 8 | blue;
    }
    // Back to the same seed, so the handler draws the same six numbers. One draw more, or one per
    // pixel, would give other tints.
    KSeedRandom(1234);
    Dispatch(notice_msg::PicturesBody({ { 2, 1 }, { 1, 1 } }, 0));
    // The second pixel of a 2 by 1 picture has alpha 2, which goes into the top byte above the
    // tint.
    EXPECT_EQ(play.validateCodeA[0].pixels[1], 0x02000000u | tints[0]);
    EXPECT_EQ(play.validateCodeA[1].pixels[0], 0x01000000u | tints[1]);
}

TEST_F(NoticeMessages, APictureLargerThanTheBodyIsDroppedBeforeAllocating)
{
    InGameState& play = EnterPlay();
    // A pixel already held shows whether the refused message touched the slot.
    play.validateCodeA[0].pixels.Push(9);
    BodyWriter body(885);
    // Multiplied in 32 bits, 0xFFFFFFFF times itself gives 1, which the three bytes left would
    // satisfy. The size must therefore be worked out in a wider type or checked in another way.
    body.u8(1).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u8(1).u8(2).u8(3);
    Dispatch(body);
    EXPECT_EQ(play.validateCodeA[0].pixels.Count(), 1);
    EXPECT_EQ(play.validateCodeShown, 0);
    BodyWriter wide(885);
    // 65536 times 65536 is 2 to the power of 32, which wraps to 0 in 32 bits and would pass for an
    // empty picture.
    wide.u8(1).u32(65536).u32(65536).u8(1);
    Dispatch(wide);
    // The width is still 0, so the sizes too are stored only after the whole message proved
    // readable.
    EXPECT_EQ(play.validateCodeA[0].width, 0u);
    EXPECT_TRUE(services.trace.empty());
}
