#pragma once
// The script functions of the player's guild and group battle, one row
// module per feature family; the game engine lists them with the others.

#include "GuildRecords.h"
#include "KArray.h"
#include "KString.h"
#include "ScriptApi.h"

#include <cstdint>

// Guild members, applicants, the guild's figures, other guilds, icons and
// the member counts by position (Guild, GuildMem).
ScriptModule GuildScriptRows();
// The guild's management requests (Guild).
ScriptModule GuildManageScriptRows();
// Buildings, research, production, storage, the trader, commands, expenses
// and passive effects (Guild, GuildBuild, GuildProduce, GuildCommand,
// GuildExpend).
ScriptModule GuildBuildScriptRows();
// Guild quests, guild battles and group battles (Guild, GuildQuest,
// GroupBattle).
ScriptModule GuildBattleScriptRows();

/// \name Positions in the guild (EGP_)
constexpr int32_t kGuildAdmin = 21;
constexpr int32_t kGuildSubAdmin = 20;
constexpr int32_t kGuildAssistant = 19;
constexpr int32_t kGuildSubAssistant = 18;
constexpr int32_t kGuildElder = 17;
// The player is not among the members.
constexpr int32_t kNoGuildPosition = -1;

// The position of the first member named name (bytes compared), or -1.
int32_t GuildPositionOf(const KArray<GuildMemberInfo>& members, const KString& name);

// Orders the members by the sort key of the guild window (0 to 11): a
// quicksort whose ranges of more than eight take their middle member as the
// pivot, finished by a selection sort that moves the greatest member to the
// end of a range. Members equal under the key (every pair under another
// key) end in no defined order, but the comparison is a strict weak order
// for every key, so the sort always ends.
void SortGuildMembers(KArray<GuildMemberInfo>& members, int32_t key);
