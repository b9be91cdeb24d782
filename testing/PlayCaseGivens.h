#pragma once
// "given" words that the script case tests on the real play state share:
// a server body fed through the play state's handlers, and the NPC in
// dialogue with its NPC functions.
//
//     given feed 16 05
//     given npc 300 NPCReducePK NPCGamble

#include "ClientState.h"
#include "EnumNameTable.h"
#include "InGameState.h"
#include "KUnit.h"
#include "NetMessage.h"

#include <cstdint>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

// The hex bytes ("16 05") as a body through the play state's dispatcher.
inline void FeedPlayBody(InGameState& play, const std::string& hex)
{
    std::vector<uint8_t> body;
    std::istringstream in(hex);
    unsigned value = 0;
    while (in >> std::hex >> value)
        body.push_back(uint8_t(value));
    NetMessageReader reader(body.data(), int32_t(body.size()));
    DispatchToClientState(&play, reader);
}

// Sets the bit of each NPC function named in the rest of the words (its
// bit n of INPCFlags0..2, property n / 32); false at a name that is none.
inline bool GiveNpcFunctions(KUnit& npc, std::istream& words)
{
    std::string function;
    while (words >> function) {
        const int32_t bit = FindEnumValue(function.c_str());
        if (bit < 0)
            return false;
        npc.SetInt(INPCFlags0 + bit / 32, npc.GetInt(INPCFlags0 + bit / 32) | int32_t(1u << (bit % 32)));
    }
    return true;
}
