// The pet record: every field of the wire form in its place, the skills'
// total cool-downs from the skill table, the effective talents, the copy,
// reading over a record and the booth's pet form. No sockets.

#include "PetWireTesting.h"
#include "PlayTesting.h"

#include "PetRecords.h"
#include "RecordContainers.h"
#include "SkillTable.h"
#include "WireIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using loopback::BodyWriter;

namespace {

// The BodyWriter converts to plain bytes on return, so a test can pass them straight to
// ReadPetBody or, as the last test does, cut them short first.
loopback::Bytes PetBody(const WirePet& pet)
{
    BodyWriter body(1);
    WritePet(body, pet);
    return body;
}

// Reads the body's pet over the record; answers whether the body was
// consumed exactly and without running short.
bool ReadPetBody(const loopback::Bytes& bytes, PetInfo& pet)
{
    ReceivedBody body(bytes);
    WireIn in(body.reader);
    ReadPetInfo(in, pet);
    // Both halves are needed: failed() catches a reader that asked for more than the body holds,
    // while remaining() catches one that skipped a field and left bytes over.
    return !in.failed() && in.remaining() == 0;
}

// Copies a C array into a vector so that EXPECT_EQ compares element by element; two raw arrays
// would compare by address. The count must not exceed the array's length.
std::vector<float> PetRecordFloats(const float* values, int32_t count)
{
    return std::vector<float>(values, values + count);
}

class PetRecord : public ::testing::Test {
protected:
    // The skill table is global, so rows added by one test would otherwise still be found by the
    // next.
    void TearDown() override { FreeSkillTable(); }

    static void AddSkillRow(int32_t guid, int32_t level, float coolDown)
    {
        // Runs before every put, so a repeated call has to keep the rows already there: the
        // cool-down test adds three and expects to find both the first and the last.
        skillInfoByGuid.prepare();
        auto* skill = NewRecord<SkillInfo>();
        skill->guid = guid;
        skill->level = level;
        skill->cool_down = coolDown;
        // The table holds the pointer itself and this helper never deletes the record.
        skillInfoByGuid.put(guid, skill);
    }

    StubPlayServices services;
};

} // namespace

TEST_F(PetRecord, EveryWireFieldLandsInItsPlace)
{
    PetInfo pet;
    // The pet's wire form has no slot id, so a value set beforehand must still be there after the
    // read.
    pet.slotId = 6;
    ASSERT_TRUE(ReadPetBody(PetBody(WirePet {}), pet));
    EXPECT_EQ(pet.slotId, 6);
    EXPECT_EQ(pet.color, 0x00C0FFEEu);
    EXPECT_EQ(pet.dispId, 501u);
    EXPECT_EQ(pet.value8, 0x88888888u);
    EXPECT_EQ(pet.value12, 12u);
    EXPECT_EQ(pet.hp, 50);
    EXPECT_EQ(pet.hpMax, 100);
    EXPECT_EQ(pet.mp, 30);
    EXPECT_EQ(pet.mpMax, 60);
    EXPECT_EQ(pet.level, 23);
    // The fractions used here, such as 1234.5 and 1.25, are exact in binary, so plain equality
    // needs no tolerance.
    EXPECT_EQ(pet.exp, 1234.5f);
    EXPECT_EQ(PetRecordFloats(pet.baseAttributes, 5), (std::vector<float> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(PetRecordFloats(pet.attributes, 5), (std::vector<float> { 11, 12, 13, 14, 15 }));
    const PetDerivedBlock& stored = pet.storedDerived;
    EXPECT_EQ(PetRecordFloats(stored.combatB, 4), (std::vector<float> { 21, 22, 23, 24 }));
    EXPECT_EQ(PetRecordFloats(stored.combatC, 4), (std::vector<float> { 41, 42, 43, 44 }));
    // Record order: hit, avoidance, speed, critical, critical power, magic
    // critical, magic critical power, heal power, heal effect.
    EXPECT_EQ(PetRecordFloats(stored.derivedB, 9), (std::vector<float> { 31, 32, 39, 33, 35, 34, 36, 37, 38 }));
    EXPECT_EQ(PetRecordFloats(stored.derivedC, 9), (std::vector<float> { 51, 52, 59, 53, 55, 54, 56, 57, 58 }));
    EXPECT_EQ(pet.talentValue, -7);
    EXPECT_EQ(PetRecordFloats(pet.talents, 5), (std::vector<float> { 10, 20, 30, 40, 50 }));
    // With savvy and intelligence at 0 both factors are 1 and nothing is added, which leaves the
    // effective talents equal to the base ones.
    EXPECT_EQ(PetRecordFloats(pet.effectiveTalents, 5), (std::vector<float> { 10, 20, 30, 40, 50 }));
    EXPECT_EQ(pet.name, "\xB0\xA2\xB8\xA3");
    EXPECT_EQ(pet.proId, 707);
    EXPECT_EQ(pet.needLevel, 20);
    EXPECT_EQ(pet.attrib, 3);
    EXPECT_EQ(pet.petType, 2);
    EXPECT_EQ(pet.bValue, 0.5f);
    EXPECT_EQ(pet.loyalty, 88);
    EXPECT_EQ(pet.life, 900);
    EXPECT_EQ(pet.growth, 1.25f);
    EXPECT_EQ(pet.maxSkills, 4);
    EXPECT_EQ(pet.maxSpecialSkills, 2);
    EXPECT_EQ(pet.changeA, 61);
    EXPECT_EQ(pet.changeC, 62);
    EXPECT_EQ(pet.changeB, 63);
    EXPECT_EQ(pet.grade, 64);
    EXPECT_EQ(pet.growthTalentCount[0], 65);
    EXPECT_EQ(pet.growthTalentCount[1], 66);
    EXPECT_EQ(pet.possessionLevel, 67);
    EXPECT_EQ(pet.possessionValue, 6.5f);
    EXPECT_EQ(pet.skills[0].skillId, 300);
    EXPECT_EQ(pet.skills[0].level, 2);
    EXPECT_EQ(pet.skills[0].cooldown, 1.5f);
    EXPECT_EQ(pet.skills[0].autoCast, 1);
    // Checking slot 5 as well as slot 0 exposes a loop that ends early or reads a slot at the
    // wrong width.
    EXPECT_EQ(pet.skills[5].skillId, 9);
    EXPECT_EQ(pet.specialSkills[0].skillId, 400);
    EXPECT_EQ(pet.specialSkills[5].skillId, 401);
    EXPECT_EQ(pet.specialSkills[5].cooldown, 2);
    EXPECT_EQ(std::vector<uint8_t>(pet.gradeValues, pet.gradeValues + 8),
              (std::vector<uint8_t> { 71, 72, 73, 74, 75, 76, 77, 78 }));
    EXPECT_EQ(pet.demonState, 79);
    EXPECT_EQ(PetRecordFloats(pet.talentD, 5), (std::vector<float> { 81, 82, 83, 84, 85 }));
    EXPECT_EQ(std::vector<uint8_t>(pet.talentGrades, pet.talentGrades + 5),
              (std::vector<uint8_t> { 91, 92, 93, 94, 95 }));
}

TEST_F(PetRecord, ReadingOverKeepsWhatTheWireDoesNotCarry)
{
    PetInfo pet;
    pet.slotId = 3;
    pet.liveDerived.hp = 77;
    pet.liveDerived.derivedC[kPetSpeed] = 5;
    pet.extraByte = 8;
    pet.changeD = 900;
    pet.changeE = 901;
    // Unlike the fields above, the name is on the wire; its replacement proves that the read
    // really wrote to this record.
    pet.name = "old";
    ASSERT_TRUE(ReadPetBody(PetBody(WirePet {}), pet));
    EXPECT_EQ(pet.slotId, 3);
    EXPECT_EQ(pet.liveDerived.hp, 77);
    EXPECT_EQ(pet.liveDerived.derivedC[kPetSpeed], 5);
    EXPECT_EQ(pet.extraByte, 8);
    EXPECT_EQ(pet.changeD, 900);
    EXPECT_EQ(pet.changeE, 901);
    EXPECT_EQ(pet.name, "\xB0\xA2\xB8\xA3");
}

TEST_F(PetRecord, TotalCoolDownsComeFromTheSkillTable)
{
    // Rows must be in place before the read, because the totals are looked up while the pet is
    // being read.
    AddSkillRow(300, 2, 12.5f);
    AddSkillRow(301, 2, 99.0f); // another level than the pet's
    AddSkillRow(400, 3, 40.0f);
    WirePet wire;
    // An empty slot reads its level, cool-down and flag all the same.
    wire.skills[1] = { 0, 2, 4.0f, 1 };
    PetInfo pet;
    ASSERT_TRUE(ReadPetBody(PetBody(wire), pet));
    EXPECT_EQ(pet.skills[0].totalCooldown, 12.5f);
    EXPECT_EQ(pet.skills[1].totalCooldown, 0);
    EXPECT_EQ(pet.skills[1].level, 2);
    EXPECT_EQ(pet.skills[1].cooldown, 4.0f);
    EXPECT_EQ(pet.skills[1].autoCast, 1);
    EXPECT_EQ(pet.skills[2].totalCooldown, 0);
    // This slot holds skill 9, for which no row was added, so a missing row gives a total of 0
    // rather than an error.
    EXPECT_EQ(pet.skills[5].totalCooldown, 0);
    EXPECT_EQ(pet.specialSkills[0].totalCooldown, 40.0f);
}

TEST_F(PetRecord, EffectiveTalentsFollowSavvyAndIntelligence)
{
    struct Case {
        uint8_t savvy;
        uint8_t intelligence;
    };
    // 16 x 16 wraps to 0 as a byte; 0 and 0 leave the base talents.
    const Case cases[] = { { 0, 0 }, { 16, 0 }, { 3, 2 }, { 17, 9 }, { 255, 255 } };
    for (const Case& c : cases) {
        SCOPED_TRACE("savvy " + std::to_string(c.savvy) + ", intelligence " + std::to_string(c.intelligence));
        PetInfo pet;
        const float talents[5] = { 10, 20.5f, 0, -3, 1000 };
        std::copy(std::begin(talents), std::end(talents), pet.talents);
        pet.savvy = c.savvy;
        pet.intelligence = c.intelligence;
        // Writing the inputs directly leaves effectiveTalents stale until this call.
        pet.RecomputeTalents();
        // The product is computed as int, so the byte wrap has to be written out: 17 x 17 = 289
        // gives 33, and 255 x 255 = 65025 gives 1.
        const double square = double((c.savvy * c.savvy) % 256);
        for (int32_t i = 0; i < 5; ++i) {
            // The square is added after the savvy factor but before the intelligence factor, so
            // intelligence scales it too. For savvy 3, intelligence 2 and talent 10: 10 x 1.0927 +
            // 9 = 19.927, times 1.0373 gives about 20.67. The sum stays in double and is rounded
            // to float once; rounding at each step could differ in the last bit and fail the exact
            // comparison.
            const double expected = std::pow(1.0185, c.intelligence) * (std::pow(1.03, c.savvy) * talents[i] + square);
            EXPECT_EQ(pet.effectiveTalents[i], float(expected)) << "talent " << i;
        }
    }
    // Checks the wrap without the modulo used above: the result is about 16.05, where an unwrapped
    // square would give about 272.05.
    PetInfo sixteen;
    sixteen.talents[0] = 10;
    sixteen.savvy = 16;
    sixteen.RecomputeTalents();
    EXPECT_EQ(sixteen.effectiveTalents[0], float(std::pow(1.03, 16) * 10));
}

TEST_F(PetRecord, ACopyTakesEveryFieldAndOwnsItsName)
{
    PetInfo source;
    ASSERT_TRUE(ReadPetBody(PetBody(WirePet {}), source));
    // These five fields do not come from the wire, so they are set by hand to show that Copy takes
    // them as well.
    source.slotId = 9;
    source.liveDerived.mpMax = 44;
    source.extraByte = 1;
    source.changeD = 2;
    source.changeE = 3;
    PetInfo copy;
    copy.Copy(source);
    // Changed only after the copy, so a name shared between the two records would show up as
    // "gone" below.
    source.name = "gone";
    EXPECT_EQ(copy.slotId, 9);
    EXPECT_EQ(copy.liveDerived.mpMax, 44);
    EXPECT_EQ(copy.extraByte, 1);
    EXPECT_EQ(copy.changeD, 2);
    EXPECT_EQ(copy.changeE, 3);
    EXPECT_EQ(copy.name, "\xB0\xA2\xB8\xA3");
    EXPECT_EQ(copy.skills[0].skillId, 300);
    EXPECT_EQ(copy.storedDerived.derivedB[kPetSpeed], 39);
}

TEST_F(PetRecord, ABoothPetCarriesItsSlotIdBehindThePet)
{
    BodyWriter body(1);
    body.u8(4);
    WritePet(body, WirePet {});
    // Behind the pet come the slot id, the price kind and the price, in that order; the distinct
    // values 17 and 2 reveal a swap of the two bytes.
    body.u8(17).u8(2).u32(5000);
    ReceivedBody received(body);
    WireIn in(received.reader);
    StallPetInfo entry;
    ReadStallPetInfo(in, entry);
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(in.remaining(), 0);
    EXPECT_EQ(entry.boothSlot, 4);
    EXPECT_EQ(entry.pet.slotId, 17);
    EXPECT_EQ(entry.pet.proId, 707);
    EXPECT_EQ(entry.priceKind, 2);
    EXPECT_EQ(entry.price, 5000u);
}

TEST_F(PetRecord, APetCutShortFailsTheReader)
{
    const loopback::Bytes whole = PetBody(WirePet {});
    // Samples the cuts at 2, 9, 16 and so on, always below the full size, so the body ends at many
    // different places in the record.
    for (size_t length = 2; length < whole.size(); length += 7) {
        loopback::Bytes cut(whole.begin(), whole.begin() + ptrdiff_t(length));
        PetInfo pet;
        ReceivedBody body(cut);
        WireIn in(body.reader);
        ReadPetInfo(in, pet);
        // The failure must last until the whole read is over, since it is only asked for here.
        // EXPECT rather than ASSERT lets the loop go on and report each bad length.
        EXPECT_TRUE(in.failed()) << "cut to " << length;
    }
}
