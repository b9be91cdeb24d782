// The character selection's table: the character list, the server lines and
// the replies to its requests (StateMessageFuzzing.h).

#include "StateMessageFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareStateFuzzing({ CS_SelectChar });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzStateMessages(data, size);
}
