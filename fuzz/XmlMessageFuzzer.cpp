// The XML files the console command "msg <file>" names: a server message
// written as XML, handed to the current client state as if the server had
// sent it. The first byte picks the current state (its value modulo the
// five game states), the rest is the file.

#include "ClientState.h"
#include "FrontEndLists.h"
#include "FuzzSupport.h"
#include "InGameState.h"
#include "MemoryFiles.h"
#include "ServerListState.h"
#include "XmlMessage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    SetUpClientStates();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536)
        return 0;
    const int32_t state = data[0] % CS_ActorEditor;
    if (!IsClientState(state))
        SetClientState(state, true);
    FuzzFiles().Put("message.xml", data + 1, size - 1);
    (void)InjectXmlMessage("message.xml");
    WorldList.Empty();
    CharacterList.Empty();
    ForgetFuzzState();
    return 0;
}
