// The play state's message handlers: the input is one received body (its
// id first), handed to the play state's table as the connection hands it.
// Every registered handler must stay inside the body, whatever its length,
// and a body cut short must change nothing.

#include "NetMessage.h"
#include "PlayStateFuzzing.h"

#include <cstdlib>
#include <cstring>
#include <memory>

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
    // A copy of exactly the input's size, so any read beyond it is caught.
    auto body = std::make_unique<uint8_t[]>(size ? size : 1);
    std::memcpy(body.get(), data, size);
    NetMessageReader reader(body.get(), int32_t(size));
    DispatchToClientState(&play, reader);
    play.Enter();
    ForgetFuzzState();
    return 0;
}
