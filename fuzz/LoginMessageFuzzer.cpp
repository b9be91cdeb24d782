// The login's states: the server list (the key tables) and the login itself
// (acceptance, refusals), each frame to both tables (StateMessageFuzzing.h).

#include "StateMessageFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareStateFuzzing({ CS_ServerList, CS_Auth });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzStateMessages(data, size);
}
