#pragma once
// A game engine for the script function tests: one client state current
// (or none), a request budget that can be exhausted, and every request
// captured as hex text ("BF 00 02 00 61 62").

#include "ScriptCall.h"

#include <cstdio>
#include <string>
#include <vector>

class ScriptTestEngine final : public ScriptServices {
public:
    bool InClientState(int32_t index) const override { return index == state; }
    bool SpendRequestBudget() override
    {
        if (spent >= 100)
            return false;
        ++spent;
        return true;
    }
    void SendLocked(NetMessage& message) override
    {
        std::string text;
        char byte[4];
        for (int32_t i = 0; i < message.TotalSize(); ++i) {
            snprintf(byte, sizeof(byte), i ? " %02X" : "%02X", message.Data()[i]);
            text += byte;
        }
        sent.push_back(text);
    }

    int32_t state { -1 };
    int32_t spent { 0 };
    std::vector<std::string> sent;
};
