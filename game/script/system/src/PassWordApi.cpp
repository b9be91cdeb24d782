// PassWord and ValidateCode: the account's safety password and the code the
// server asks the player to type. The typed texts go out as they are, in
// the scripts' order, and are kept nowhere: they live only in the request
// body, which the network layer never writes to a log or trace. The
// password requests spend the budget before the play guard is tested.
#include "ServerFeatureScriptApi.h"

#include "InGameState.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

using namespace script_rows;

bool& PasswordEntryFlag()
{
    static bool flag = false;
    return flag;
}

namespace password_rows {

InGameState& Play()
{
    return GetInGameState();
}

using Counted = Steps<Budget, Guard>;

int HasPassword(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(Play().hasSafetyPassword)) : 0;
}

int PwdType(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(Play().pwdType)) : 0;
}

int OpPwdType(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Play().pwdOpType) : 0;
}

int PwdMessageId(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(Play().pwdMsgId)) : 0;
}

int InForgetState(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Play().passwordForgetTime > 0) : 0;
}

int ForgetTime(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Play().passwordForgetTime) : 0;
}

int PwdErrors(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(Play().pwdErrTimes)) : 0;
}

int UsesEntryFlag(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(PasswordEntryFlag()) : 0;
}

int SetEntryFlag(ScriptCall& c)
{
    if (c.need(Need::Guard))
        PasswordEntryFlag() = c.b(1);
    return 0;
}

int ValidateTimes(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(Play().validateCodeTimes)) : 0;
}

int ValidateTimeLeft(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(TruncI32(Play().validateCodeRetryTime)) : 0;
}

// No guard: the code is also asked for outside play.
int SendValidateCode(ScriptCall& c)
{
    const KString code = c.s(1);
    if (!code.IsEmpty())
        Request(1400).str(code).send();
    return 0;
}

} // namespace password_rows

ScriptModule PassWordScriptRows()
{
    using namespace password_rows;
    static const ScriptRow rows[] = {
        { "PassWord.hasPassWord", Body<HasPassword> },
        { "PassWord.getPwdType", Body<PwdType> },
        { "PassWord.getOpPwdType", Body<OpPwdType> },
        { "PassWord.getPwdMsgId", Body<PwdMessageId> },
        { "PassWord.checkForgetState", Body<InForgetState> },
        { "PassWord.getTime", Body<ForgetTime> },
        { "PassWord.getPwdErrTimes", Body<PwdErrors> },
        { "PassWord.isUseQqPwd", Body<UsesEntryFlag> },
        { "PassWord.setUseQqPwd", Body<SetEntryFlag> },
        { "PassWord.requestSetPwd", Send<Counted, 967> },
        // secret: the password texts
        { "PassWord.setPwd", Send<Counted, 1220, Str<Arg<1>>, Str<Arg<2>>> },
        { "PassWord.requestMadifyPwd", Send<Counted, 346> },
        // secret
        { "PassWord.madifyPwd", Send<Counted, 479, Str<Arg<1>>, Str<Arg<2>>, Str<Arg<3>>> },
        { "PassWord.requestCancelPwd", Send<Counted, 800> },
        // secret
        { "PassWord.cancelPwd", Send<Counted, 153, Str<Arg<1>>, Str<Arg<2>>> },
        // secret
        { "PassWord.validatePwd", Send<Counted, 865, Str<Arg<1>>, Str<Arg<2>>, U16<Arg<3>>> },
        // The second argument goes first.
        { "PassWord.changeImage", Send<Counted, 22, U16<Arg<2>>, U32<Arg<1>>> },
        { "PassWord.setPwdType", Send<Counted, 1020, U8<Arg<1>>> },
        { "PassWord.forgetPwd", Send<Counted, 814> },
        { "PassWord.requestClearForgetPwd", Send<Counted, 232> },
        // secret: the answers
        { "PassWord.clearForgetPwd", Send<Counted, 659, Str<Arg<1>>, Str<Arg<2>>> },

        { "ValidateCode.getTimes", Body<ValidateTimes> },
        { "ValidateCode.getReTime", Body<ValidateTimeLeft> },
        // secret: the code
        { "ValidateCode.send", Body<SendValidateCode> },
        { "ValidateCode.refresh", Send<NoSteps, 1338> },
    };
    return rows;
}
