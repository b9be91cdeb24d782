// The play state's message handlers over one stay: the input is a run of
// received frames (FuzzSupport.h), each body handed to the play state's real
// dispatch in a block of exactly its size, with a frame's update between
// them, so that every message meets the units, items and lists the ones
// before it made. The stay then ends as leaving the world ends it, and the
// next input starts a stay of its own.

#include "NetMessage.h"
#include "PlayStateFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PreparePlayStateFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    InGameState& play = GetInGameState();
    play.Enter();
    ForEachFrameBody(data, size, [](const uint8_t* body, size_t length) {
        InGameState& state = GetInGameState();
        NetMessageReader reader(body, int32_t(length));
        DispatchToClientState(&state, reader);
        state.Tick(0.1f);
    });
    play.Leave();
    ForgetFuzzState();
    return 0;
}
