#pragma once
// A backing of TableServices for the tests: a player name, the messages sent
// (as their bytes) and a play state whose learned skills and NPC names the
// test sets. Installed while it lives.

#include "EntryTable.h"
#include "NetMessage.h"
#include "SkillTable.h"
#include "TableServices.h"

#include <map>
#include <string>
#include <vector>

class FakePlayState final : public TablePlayState {
public:
    const SkillInfo* FindLearnedSkill(int32_t guid) const override
    {
        auto found = learned.find(int32_t(uint16_t(guid)));
        return found == learned.end() ? nullptr : GetSkillInfo(found->first, found->second);
    }
    KMap<uint32_t, EntryInfo>& NpcNameMap() override { return npcNames; }

    // Learned skill guid to learned level.
    std::map<int32_t, int32_t> learned;
    KMap<uint32_t, EntryInfo> npcNames;
};

class FakeTableServices final : public TableServices {
public:
    FakeTableServices() { InstallTableServices(this); }
    ~FakeTableServices() override { InstallTableServices(nullptr); }

    const char* MyUnitName() const override { return myUnitName.c_str(); }
    void SendLocked(NetMessage& message) override
    {
        sent.emplace_back(message.Data(), message.Data() + message.TotalSize());
    }
    TablePlayState* CurrentPlayState() const override { return playStateCurrent ? &play : nullptr; }

    std::string myUnitName;
    std::vector<std::vector<uint8_t>> sent;
    bool playStateCurrent { true };
    mutable FakePlayState play;
};
