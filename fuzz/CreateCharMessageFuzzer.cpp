// The character creation's table: the creation result (StateMessageFuzzing.h).

#include "StateMessageFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareStateFuzzing({ CS_CreateChar });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzStateMessages(data, size);
}
