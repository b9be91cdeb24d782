#pragma once
// The client game event ids: the numbers through which game logic tells the
// interface that something happened (FireGameEvent). Scripts know the same
// ids by name, so every value here must equal its name's position in the
// published list.
//
// Only the ids the program raises or tests so far are named; the complete
// list of 1,071 names comes with the script globals of the event ids.

#include <cstdint>

enum ClientGameEvent : int32_t {
    CLGE_None = 0,
    CLGE_LoginGetServerList = 4,
    CLGE_LoginGetServerListRetry = 5,
    CLGE_Loading = 11,
    CLGE_ServerConnFailed = 13,
    CLGE_ServerDisconnected = 15,
    CLGE_UnitDestroy = 41,
    CLGE_ItemSlotUpdateForItem = 90,
    CLGE_FrameCurScaleIsZero = 629,
    CLGE_ETexDestAlpha = 777,
    CLGE_ScriptErr = 778,
    // The number of ids below it; no event has this id.
    CLGE_Max = 1070,
};
