// The character selection's messages that the play state shares.

#include "CharacterList.h"
#include "ClientStates.h"
#include "FrontEndLists.h"
#include "GameSeams.h"
#include "KGameEngine.h"
#include "KUnit.h"

namespace {

// Where the change of line goes on once the chosen line is ready.
constexpr int32_t kLineReadyStep = 6;

void ApplyLineSelected(const NoFields&)
{
    if (IsClientState(CS_SelectChar)) {
        LineChangePending = false;
        FireGameEvent(CLGE_LoginSelLineOk, nullptr, 0);
    } else {
        SetChangeLineStep(kLineReadyStep);
    }
}

using WorldListUpdate = wire::Counted<uint32_t, WorldEntry>;

void ApplyWorldListUpdate(const WorldListUpdate& message)
{
    WorldList.Empty();
    for (const WorldEntry& world : message.items) {
        if (world.wPort != 0 && !world.worldIP.IsEmpty())
            WorldList.Push(world);
    }
    FireGameEvent(CLGE_LoginGetServerList, nullptr, 0);
}

void ApplyClearLineChangeTicket(const NoFields&)
{
    LineChangeTicket = 0;
}

// The shortest list-form record: a name of no bytes.
constexpr int32_t kMinListRecordBytes = 84;
constexpr uint8_t kMaxLevel = 60;
constexpr int32_t kSitAnimLoop = 2;

struct CharacterListMessage {
    KString login;
    // False when a change of line runs outside the selection: the list
    // itself is left unread and untouched.
    bool hasList { false };
    uint32_t credit { 0 };
    KArray<CharacterEntry> entries;
};

std::optional<CharacterListMessage> DecodeCharacterList(WireIn& in)
{
    CharacterListMessage message;
    message.login = in.str();
    in.u32();
    message.hasList = !(LineChangePending && !IsClientState(CS_SelectChar));
    if (!message.hasList)
        return message;
    message.credit = in.u32();
    const int32_t count = in.u8();
    if (count * kMinListRecordBytes > in.remaining()) {
        in.fail();
        return std::nullopt;
    }
    for (int32_t i = 0; i < count; ++i)
        ReadCharListRecord(*message.entries.Push(CharacterEntry {}), in);
    return message;
}

SelectCharState* SelectionState()
{
    return dynamic_cast<SelectCharState*>(GetClientStateAt(CS_SelectChar));
}

void ApplyCharacterList(const CharacterListMessage& message)
{
    LastSelectedCharacter = 0;
    LineChangeLogin = message.login;
    SelectCharState* selection = SelectionState();
    if (message.hasList) {
        CharacterList.Empty();
        RemoveCharacterPreviews();
        if (selection)
            selection->accountCredit = message.credit;
        AccountCharacterCount = uint8_t(message.entries.Count());
        AnyCharacterNot60 = false;
        for (int32_t i = 0; i < message.entries.Count(); ++i) {
            CharacterEntry& entry = *CharacterList.Push(message.entries[i]);
            SpawnCharacterPreview(uint8_t(i));
            if (entry.level != kMaxLevel)
                AnyCharacterNot60 = true;
            if (entry.deleteFlag == 1) {
                entry.deleteTimeText = FormatDeleteTime(entry.deleteTime);
                if (KUnit* preview = CharacterPreviews[i])
                    preview->PlayActionAnim(KName::FromText("Sit"), false, kSitAnimLoop, false);
            }
        }
        // Every new greatest stamp on the way is chosen in turn.
        for (int32_t i = 0; i < CharacterList.Count(); ++i) {
            if (CharacterList[i].selectStamp >= CharacterList[LastSelectedCharacter].selectStamp) {
                LastSelectedCharacter = uint8_t(i);
                if (selection)
                    selection->SelectCharacter(uint8_t(i));
            }
        }
    }
    StayOnlineOpen = false;
    CharacterListReceived = true;
    FireGameEvent(CLGE_AuthWorldOk, nullptr, 0);
    const KGameEngine* engine = GetGameEngine();
    const float feePerSecond = engine ? engine->serverFloats[GSF_Fee_Sec] : 0.0f;
    const EventArg time[] = { EventArg::FromInt(int32_t(float(int32_t(message.credit)) * feePerSecond / 60.0f)),
                              EventArg::FromInt(int32_t(message.credit)), EventArg::FromInt(2) };
    FireGameEvent(CLGE_UpdateAccountTime, time, 3);
    if (LineChangePending) {
        if (IsClientState(CS_SelectChar)) {
            LineChangePending = false;
            if (selection)
                selection->Enter();
        } else {
            SetChangeLineStep(kLineReadyStep);
        }
    }
}

} // namespace

std::span<const MessageBinding> SelectCharBindings()
{
    static const MessageBinding bindings[] = {
        Bind<DecodeCharacterList, ApplyCharacterList>(680),
        Bind<ApplyLineSelected>(614),
        Bind<ApplyWorldListUpdate>(1171),
        Bind<ApplyClearLineChangeTicket>(1380),
    };
    return bindings;
}

void SelectCharState::RegisterHandlers()
{
    const HandlerFeature features[] = { { "character selection", SelectCharBindings() } };
    RegisterBindings(messageHandlers, features, 0);
}
