// The world list and the key-table messages of the server list state: the
// input is read as the world list file, which must come out in name order,
// and as the two key-table messages (the permutation 1111 and the byte
// settings 1153), each a body with its id in front.

#include "FuzzSupport.h"
#include "MemoryFiles.h"
#include "NetMessage.h"
#include "ServerListState.h"
#include "TableFileKey.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFiles().Put("worlds.xml", data, size);
    WorldList.Empty();
    if (ParseWorldList("worlds.xml")) {
        for (int32_t i = 1; i < WorldList.Count(); ++i) {
            if (strcmp(WorldList[i - 1].name.Text(), WorldList[i].name.Text()) > 0)
                abort();
        }
    }
    WorldList.Empty();

    std::memset(TableFileKey, 0, sizeof(TableFileKey));
    NetMessageReader permute(data, int32_t(size));
    OnKeyTablePermute(nullptr, permute);
    NetMessageReader set(data, int32_t(size));
    OnKeyTableSet(nullptr, set);
    ForgetFuzzState();
    return 0;
}
