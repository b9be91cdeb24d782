// The unattended player's feed file: the input is its whole text. What
// parses is also played for as many frames as it has steps and more, with
// every wait answered by the input's own bytes, so that waits, holds and
// failures all run, and loads shown between the frames at progresses the
// bytes choose; nothing reaches an engine.

#include "FuzzSupport.h"
#include "PlayFeed.h"

#include <string>

namespace {

const uint8_t* gBytes = nullptr;
size_t gSize = 0;
size_t gAt = 0;

// The next input byte's low bit, round and round.
bool NextBit()
{
    return gSize > 0 && (gBytes[gAt++ % gSize] & 1) != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gBytes = data;
    gSize = size;
    gAt = 0;
    std::string error;
    std::optional<PlayFeed> feed = PlayFeed::Parse(InputText(data, size), error);
    if (!feed)
        return 0;
    feed->currentState = [] { return NextBit() ? 2 : 4; };
    feed->unitKnown = [](uint32_t) { return NextBit(); };
    feed->connected = [] { return NextBit(); };
    feed->loadsDone = [] { return NextBit(); };
    feed->expressionHolds = [](const std::string&, std::string& failure) {
        if (NextBit() && NextBit())
            failure = "no interface";
        return NextBit();
    };
    static double clock = 0;
    feed->now = [] { return clock += NextBit() ? 40.0 : 0.5; };
    feed->post = [](uint32_t, uintptr_t, intptr_t) { };
    feed->moveCursor = [](int32_t, int32_t) { };
    feed->command = [](const char*) { };
    feed->quit = [] { };
    feed->setFrameTime = [](float) { };
    const size_t frames = feed->Steps().size() * 4 + 8;
    for (size_t i = 0; i < frames && !feed->Finished(); ++i) {
        feed->AfterFrame();
        if (NextBit())
            feed->AtLoadingShown(NextBit() ? 1.0f : NextBit() ? 0.3f : 0.0f);
    }
    return 0;
}
