#pragma once
// A game engine for the script function tests: one client state current
// (or none), a request budget that can be exhausted, and every request
// captured as hex text ("BF 00 02 00 61 62").

#include "ScriptCall.h"
#include "ScriptHarness.h"

#include <string>
#include <vector>

class ScriptTestEngine final : public ScriptServices {
public:
    bool InClientState(int32_t index) const override { return index == state; }
    bool SpendRequestBudget() override { return TakeRequestBudget(spent); }
    void SendLocked(NetMessage& message) override { sent.push_back(HexOf(message)); }

    int32_t state { -1 };
    int32_t spent { 0 };
    std::vector<std::string> sent;
};
