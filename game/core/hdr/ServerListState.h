#pragma once
// ServerListState: client state 0, the login screen's world list. On entry
// it starts the entry music, loads "Login.xml", downloads the world list from
// `_zoneWeb` into the current folder glued to `dbFileName`, reads it and tells
// the interface whether worlds are there (CLGE_LoginGetServerList, else
// CLGE_LoginGetServerListRetry). The login scripts then drive it: they hand
// over the account (SetLoginCredentials) and pick a world (SelectGameWorld),
// which connects and sends 391. The world server answers with 1111, which
// permutes the table key, and 1153, which sets four of its bytes and moves
// the client to the login state at the next tick.
//
// The table key is TableFileKey (game/tables), whose first value comes from
// the installation's TableKey setting.
//
// Main thread only; the download and the connect block it.

#include "ClientState.h"
#include "KArray.h"
#include "KString.h"
#include "WireFields.h"

#include <cstdint>

class KGameEngine;

// One world (server line) of the list. `state` is the server's status
// number, shown by the scripts and not interpreted here.
struct WorldEntry {
    KString name;
    KString worldIP;        // host name or dotted address
    uint16_t wPort { 0 };
    uint8_t state { 0 };

    // As message 1171 carries it.
    static constexpr auto kWire =
        wire::fields(&WorldEntry::name, &WorldEntry::worldIP, &WorldEntry::wPort, &WorldEntry::state);
};
K_RELOCATABLE(WorldEntry);

// The worlds to choose from: in name order after ParseWorldList, in the
// server's order after message 1171.
extern KArray<WorldEntry> WorldList;
// Index of the world SelectGameWorld chose last; 0 at start.
extern int32_t SelectedWorldIndex;

// Messages of this state.
enum ServerListMessage : uint16_t {
    MSG_WorldChosen = 391,          // client: no fields
    MSG_TableKeyPermute = 1111,     // server: 16 x u8 index
    MSG_TableKeySet = 1153,         // server: 4 x (u8 index, u8 value)
};

class ServerListState : public ClientState {
public:
    void Enter() override;
    // Unloads the whole interface.
    void Leave() override;
    // 1111 and 1153; no other message has a handler here.
    void RegisterHandlers() override;
};

/// \name The world list
// Reads the XML list at path: the children of the first top-level "Worlds"
// and of every top-level element after it, in document order, then sorted by
// name. Children that are not elements are passed over; a missing attribute
// reads as "" or 0; wPort keeps its low 16 bits and state its low 8. True
// when the file was read as XML (the list is then replaced, even by an empty
// one); false, list unchanged, otherwise.
bool ParseWorldList(KString path);
// Sorts count records in place by name, byte by byte as unsigned values (as
// strcmp); the order of equal names is not defined. Fewer than 2 do nothing.
void SortWorldList(WorldEntry* entries, int32_t count);
// The current folder followed by dbFileName, with a separator between
// unless one of the two has it.
KString WorldListPath(const KGameEngine& engine);
// Downloads `_zoneWeb` to WorldListPath and reads it; true when the list then
// holds at least one world.
bool FetchWorldList(const KGameEngine& engine);

/// \name What the login scripts call
void SetLoginCredentials(KString user, KString password);
// The first world named name, byte for byte: takes its name, address and
// port into the game engine, connects (blocking) and sends 391. A failed
// connect fires CLGE_ServerConnFailed. True when the connect succeeded.
bool SelectGameWorld(const char* name);

/// \name Handlers
// Byte i of the new key is byte (index i) of the old one, 0 for an index of
// 16 or more.
void OnKeyTablePermute(ClientState* state, NetMessageReader& reader);
// Four (index, value) pairs, an index of 16 or more skipped; then requests
// the login state for the next tick.
void OnKeyTableSet(ClientState* state, NetMessageReader& reader);
