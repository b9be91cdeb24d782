// Every registered id against bodies cut short and random bodies, each in a
// heap block of exactly its size (the sanitizer build sees any read beyond
// it). A body cut anywhere before the end of a valid body changes nothing:
// the model's bytes stay equal, no event is raised and nothing is sent.

#include "HandlerCases.h"

#include <cstdlib>
#include <cstring>
#include <random>

namespace {

std::vector<uint16_t> RegisteredIds()
{
    std::vector<uint16_t> ids;
    for (int32_t id = 0; id < kMessageIdCount; ++id) {
        if (GetInGameState().messageHandlers.entries[id])
            ids.push_back(uint16_t(id));
    }
    return ids;
}

class TruncationSweep : public PlayStateFixture { };

} // namespace

TEST_F(TruncationSweep, EveryPrefixOfAValidBodyChangesNothing)
{
    for (const std::vector<HandlerCase>* table : AllHandlerCases())
        SweepPrefixes(*table);
}

TEST_F(TruncationSweep, EveryRegisteredIdAloneAndWithRandomBodies)
{
    std::vector<uint16_t> ids = RegisteredIds();
    ASSERT_FALSE(ids.empty());
    // PLAY_SWEEP_SEED repeats a run that failed.
    const char* given = std::getenv("PLAY_SWEEP_SEED");
    const uint32_t seed = given ? uint32_t(std::strtoul(given, nullptr, 10)) : std::random_device {}();
    SCOPED_TRACE("random body seed " + std::to_string(seed) + " (PLAY_SWEEP_SEED)");
    std::mt19937 random(seed);
    InGameState& play = GetInGameState();
    for (uint16_t id : ids) {
        loopback::Bytes body { uint8_t(id), uint8_t(id >> 8) };
        play.Enter();
        Dispatch(body);
        for (int round = 0; round < 64; ++round) {
            body.resize(2 + random() % 48);
            for (size_t i = 2; i < body.size(); ++i)
                body[i] = uint8_t(random());
            Dispatch(body);
        }
    }
    play.Enter();
}
