#include "ScriptApi.h"
#include "ScriptCall.h"

// The functions that do nothing by design: the client kept their names for
// scripts written against other builds, but they neither act nor answer.
// Each group of names below is one C function, as the manifest's alias
// groups say; the tag only keeps the functions apart.

namespace {

template <int Tag>
int DoNothing(lua_State*) noexcept
{
    return 0;
}

// Tests the play-state guard and answers nothing whatever its outcome.
int GuardOnly(lua_State*) noexcept
{
    Check(Need::Guard);
    return 0;
}

} // namespace

ScriptModule ScriptStubRows()
{
    static const ScriptRow rows[] = {
        { "System.log", DoNothing<0> },
        { "KYY.setAutoRegName", DoNothing<0> },
        { "KYY.runYYService", DoNothing<0> },
        { "KYY.loadInGame", DoNothing<0> },
        { "KYY.setUserName", DoNothing<0> },

        { "Relation.add", DoNothing<1> },
        { "Relation.del", DoNothing<1> },
        { "Formula.getPNum", DoNothing<1> },
        { "Formula.getPRate", DoNothing<1> },
        { "Guild.updateMemNum", DoNothing<1> },
        { "Pet.resetTalent", DoNothing<1> },
        { "GameInst.getTeamMemNum", DoNothing<1> },
        { "GameInst.getBillBoardColNum", DoNothing<1> },
        { "GameInst.getBillBoardRowNum", DoNothing<1> },
        { "GameInst.getBillBoradRowInfo", DoNothing<1> },
        { "KYY.freeInGame", DoNothing<1> },
        { "KYY.checkYYService", DoNothing<1> },
        { "KYY.isPipRunSuccess", DoNothing<1> },

        { "Guild.JoinGuildBattle", GuardOnly },
        { "Stallage.sell", GuardOnly },
        { "KYY.getPipShow", GuardOnly },
        { "KYY.getYYRun", GuardOnly },
        { "KYY.isJoinYYTeam", GuardOnly },
        { "SelBeaut.ClearSBInfo", GuardOnly },

        { "GameInst.getTeamMemScore", DoNothing<3> },
        { "GameInst.getBillBoardColName", DoNothing<3> },
        { "KYY.setPipShow", DoNothing<3> },

        { "KYY.joinTeam", DoNothing<4> },
        { "KYY.setYYRun", DoNothing<5> },
        { "KYY.setPipPosation", DoNothing<6> },
    };
    return rows;
}
