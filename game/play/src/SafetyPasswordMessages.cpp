// The safety password, the validation code of guarded operations and the
// recruitment notices. When the server approves a guarded request, the
// client sends that request again; the password itself never passes here.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "GroupInfo.h"
#include "ListHelpers.h"
#include "RequestKit.h"
#include "ValidatePictures.h"

namespace {

/// \name 466
struct PwdState {
    uint8_t hasPassword { 0 };
    uint8_t type { 0 };
    float forgetTime { 0 };
    static constexpr auto kWire = wire::fields(&PwdState::hasPassword, &PwdState::type, &PwdState::forgetTime);
};

// The three values are stored before the event is raised, so whoever handles CLGE_PwdStateUpdate
// finds the new state in play. The type kept here is also what ResendGuardedRequest later uses to
// work out the kind to switch to.
void ApplyPwdState(InGameState& play, const PwdState& message)
{
    play.hasSafetyPassword = message.hasPassword;
    play.pwdType = message.type;
    play.passwordForgetTime = message.forgetTime;
    Raise(CLGE_PwdStateUpdate);
}

/// \name 149, 518, 883, 225, 61: code 0 is quiet
struct PwdCode {
    uint8_t code { 0 };
    static constexpr auto kWire = wire::fields(&PwdCode::code);
};

// Code 0 ends here without an event; any other code goes on to the listeners unchanged.
void ApplyPwdRequestResult(const PwdCode& message)
{
    if (message.code != 0)
        Raise(CLGE_PwdReQuestResult, message.code);
}

/// \name 521
constexpr uint8_t kPwdAccepted = 0;
constexpr uint8_t kPwdForgetStarted = 13;
constexpr uint8_t kPwdWrong = 14;
// The guarded requests sent again as they were, without fields.
constexpr uint16_t kResentRequestIds[] = { 168, 172, 328, 946, 1113 };
// The guarded request that carries the password kind to switch to.
constexpr uint16_t kPwdKindSwitchId = 1020;

// One struct serves several message shapes. Only the code is always filled: errTimes has a meaning
// with kPwdWrong alone, messageId with kPwdAccepted alone, and otherwise they stay 0.
struct PwdChecked {
    uint8_t code { 0 };
    uint8_t errTimes { 0 };
    uint16_t messageId { 0 };
};

// The code must be read first because it decides what follows, which a fixed field list could not
// express. Bytes 14, 2 give errTimes 2 and leave messageId at 0; code 0 is followed by a 16-bit
// id; any other code, 13 included, ends after its one byte.
std::optional<PwdChecked> DecodePwdChecked(WireIn& in)
{
    PwdChecked message;
    message.code = in.u8();
    if (message.code == kPwdWrong)
        message.errTimes = in.u8();
    else if (message.code == kPwdAccepted)
        message.messageId = in.u16();
    return message;
}

// The id comes from the server's answer, so the table decides what may go out again. An id that is
// neither listed nor kPwdKindSwitchId sends nothing and reports nothing. A new guarded request has
// to be added here, and needs its own branch if it carries fields.
void ResendGuardedRequest(const InGameState& play, uint16_t id)
{
    for (uint16_t resent : kResentRequestIds) {
        if (id == resent) {
            SendFields(id);
            return;
        }
    }
    // The kind is worked out from the present state when resending: type 0 sends 1 and type 1
    // sends 0. This holds only while pwdType is 0 or 1.
    if (id == kPwdKindSwitchId)
        SendFields(id, U8 { uint8_t(1 - play.pwdType) });
}

void ApplyPwdChecked(InGameState& play, const PwdChecked& message)
{
    // A wrong password has its own event with the error count and returns early, so it does not
    // also raise CLGE_PwdReQuestResult.
    if (message.code == kPwdWrong) {
        play.pwdErrTimes = message.errTimes;
        Raise(CLGE_pwdErrTimes, play.pwdErrTimes);
        return;
    }
    // Both branches fall through to the result event below, so a started reset raises two events,
    // and an accepted password resends the request first and then reports code 0. Unlike in
    // ApplyPwdRequestResult, code 0 is not held back here.
    if (message.code == kPwdForgetStarted)
        Raise(CLGE_InForgetPwd);
    else if (message.code == kPwdAccepted)
        ResendGuardedRequest(play, message.messageId);
    Raise(CLGE_PwdReQuestResult, message.code);
}

/// \name 16, 1284
// The operation kind of a validation guarding a password message.
constexpr int32_t kPwdMessageOpType = 4;

// Shared by two messages that each fill a different half: 16 sets opType and 1284 sets messageId.
// The other one keeps its 0 and is not used by the matching Apply function.
struct ValidateImages {
    uint8_t opType { 0 };
    uint16_t messageId { 0 };
    WireValidatePictures pictures;
};

std::optional<ValidateImages> DecodeValidateImages(WireIn& in)
{
    ValidateImages message;
    message.opType = in.u8();
    // The byte after the kind is taken from the stream before ReadValidatePictures starts, because
    // arguments are evaluated before the call; the pictures are then read from where that byte
    // ended.
    ReadValidatePictures(in, in.u8(), message.pictures);
    return message;
}

std::optional<ValidateImages> DecodePwdValidateImages(WireIn& in)
{
    ValidateImages message;
    message.messageId = in.u16();
    ReadValidatePictures(in, in.u8(), message.pictures);
    return message;
}

// With no pictures the ones held are shown again.
void ApplyValidateImages(InGameState& play, const ValidateImages& message)
{
    // Only the kind is replaced; pwdMsgId keeps whatever an earlier 1284 left there.
    play.pwdOpType = message.opType;
    StoreValidatePictures(message.pictures, play.validateCodeB);
    play.validateImagesReady = 1;
}

void ApplyPwdValidateImages(InGameState& play, const ValidateImages& message)
{
    play.pwdMsgId = message.messageId;
    StoreValidatePictures(message.pictures, play.validateCodeB);
    // Message 1284 carries no kind, so the fixed one is set. It tells this case, where pwdMsgId
    // counts, from a kind received with message 16.
    play.pwdOpType = kPwdMessageOpType;
    play.validateImagesReady = 1;
}

/// \name 709, 437
struct RecruitmentList {
    wire::Counted<uint8_t, RecruitmentEntry> entries;
    uint32_t state { 0 };
    static constexpr auto kWire = wire::fields(&RecruitmentList::entries, &RecruitmentList::state);
};

void ApplyRecruitmentList(InGameState& play, const RecruitmentList& message)
{
    replaceAll(play.recruitments, message.entries.items);
    play.recruitmentState = message.state;
    Raise(CLGE_RecruitmentInfoUpdate);
}

// The list shrinks to this single notice and the state goes to 0, the same state in which
// ApplyRecruitmentMember empties the list when a member leaves.
void ApplyRecruitmentOwn(InGameState& play, const RecruitmentEntry& message)
{
    play.recruitments.Empty();
    play.recruitments.Push(message);
    play.recruitmentState = 0;
    Raise(CLGE_RecruitmentInfoUpdate);
}

/// \name 887: the player's own notice is gone
struct RecruitmentCode {
    uint8_t code { 0 };
    static constexpr auto kWire = wire::fields(&RecruitmentCode::code);
};

void ApplyRecruitmentCancel(InGameState& play, const RecruitmentCode& message)
{
    // Only code 0 touches the list, and at most one entry goes, found by its leader's name. The
    // event follows for any code, so a refusal is reported too.
    if (message.code == 0)
        removeFirst(play.recruitments,
                    [](const RecruitmentEntry& entry) { return IsMyUnitName(entry.leaderName.Text()); });
    Raise(CLGE_RecruitmentGroupCancelACK, message.code);
}

/// \name 1016
constexpr uint8_t kRecruitMemberLeft = 8;
constexpr uint8_t kRecruitGroupClosed = 9;

void ApplyRecruitmentMember(InGameState& play, const RecruitmentCode& message)
{
    if (message.code == kRecruitMemberLeft) {
        // The list is emptied only in state 0; in any other state it stays. The state goes out as
        // a second event argument, which the other codes do not have.
        const uint32_t state = play.recruitmentState;
        if (state == 0)
            play.recruitments.Empty();
        Raise(CLGE_RecruitmentGroupMemberACK, message.code, state);
        return;
    }
    // A closed group empties the list whatever the state was and sets the state back to 0. Codes
    // other than 8 and 9 change nothing and are only passed on.
    if (message.code == kRecruitGroupClosed) {
        play.recruitments.Empty();
        play.recruitmentState = 0;
    }
    Raise(CLGE_RecruitmentGroupMemberACK, message.code);
}

/// \name 219
void ApplyRecruitInvite(InGameState& play, const RecruitInvite& message)
{
    play.recruitInvite = message;
    Raise(CLGE_RecruitmentJoinGroupInvite, message.inviter, message.first, message.second, message.third);
}

template <uint16_t Id>
constexpr MessageBinding kPwdRequestResult = Bind<ApplyPwdRequestResult>(Id);
// Raises the same event as kPwdRequestResult but does not go through ApplyPwdRequestResult, so its
// test for code 0 does not apply to these ids.
template <uint16_t Id>
constexpr MessageBinding kPwdResult = Pass<Id, CLGE_PwdReQuestResult, F<uint8_t>, A<0>>;

} // namespace

std::span<const MessageBinding> SafetyPasswordBindings()
{
    // The array must be static: the returned span only refers to it, and would dangle if the array
    // ended with the call.
    static const MessageBinding bindings[] = {
        Bind<ApplyPwdState>(466),
        kPwdRequestResult<149>,
        kPwdRequestResult<518>,
        kPwdRequestResult<883>,
        kPwdRequestResult<225>,
        kPwdRequestResult<61>,
        kPwdResult<82>,
        kPwdResult<1230>,
        kPwdResult<881>,
        kPwdResult<524>,
        kPwdResult<942>,
        kPwdResult<345>,
        Pass<306, CLGE_InForgetPwd, F<>>,
        Pass<651, CLGE_OutForgetPwd, F<>>,
        Bind<DecodePwdChecked, ApplyPwdChecked>(521),
        Bind<DecodeValidateImages, ApplyValidateImages>(16),
        Bind<DecodePwdValidateImages, ApplyPwdValidateImages>(1284),
        Pass<751, CLGE_ValidateCodeOK, F<>>,
        Pass<1097, CLGE_ValidateCodeErr, F<>>,
        Pass<769, CLGE_ValidateCodeOverTime, F<>>,
        Pass<1176, CLGE_ValidateCodeChgImageErr, F<>>,
        Pass<837, CLGE_LevelUpFrequency, F<>>,
        Bind<ApplyRecruitmentList>(709),
        Bind<ApplyRecruitmentOwn>(437),
        Bind<ApplyRecruitmentCancel>(887),
        Bind<ApplyRecruitmentMember>(1016),
        Pass<631, CLGE_RecruitmentGroupInviteACK, F<KString, uint8_t>, A<0>, A<1>>,
        Bind<ApplyRecruitInvite>(219),
        Pass<1320, CLGE_RecruitmentJoinAnswerACK, F<uint8_t>, A<0>>,
    };
    return bindings;
}
