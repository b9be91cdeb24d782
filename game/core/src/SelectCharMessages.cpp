// The character selection's messages that the play state shares.

#include "ChangeLine.h"
#include "CharacterList.h"
#include "ClientStates.h"
#include "FrontEndLists.h"
#include "GameSeams.h"
#include "InstanceRanking.h"
#include "KEngine.h"
#include "KGameEngine.h"
#include "KGameNPC.h"
#include "KUnit.h"
#include "NetMessage.h"

namespace {

// Where the change of line goes on once the chosen line is ready.
constexpr int32_t kLineReadyStep = 6;

// The chosen line was accepted. In the selection this ends the change and tells the screen;
// elsewhere the change moves on to its ready step and LineChangePending stays set, and while it
// does DecodeCharacterList leaves a list unread.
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

// Replaces the whole list. Worlds without a port or an address are dropped, and the event fires
// even when none is left.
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

// Decoding fills this and leaves the shared lists alone, so a message that fails to decode changes
// none of them.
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
    // Read and dropped, to bring the reader to the fields behind it.
    in.u32();
    // The list is read in the selection, or in any state while no change of line is pending.
    message.hasList = !(LineChangePending && !IsClientState(CS_SelectChar));
    if (!message.hasList)
        return message;
    message.credit = in.u32();
    const int32_t count = in.u8();
    // Checked before the first record is read: a count of 3 needs at least 3 * 84 = 252 bytes. The
    // count comes from one byte, so the product cannot overflow.
    if (count * kMinListRecordBytes > in.remaining()) {
        in.fail();
        return std::nullopt;
    }
    for (int32_t i = 0; i < count; ++i)
        ReadCharListRecord(*message.entries.Push(CharacterEntry {}), in);
    return message;
}

// Null when the state at that place is of another type, so callers have to test it.
SelectCharState* SelectionState()
{
    return dynamic_cast<SelectCharState*>(GetClientStateAt(CS_SelectChar));
}

// Rebuilds the list and the previews from the message, chooses the character with the greatest
// stamp, reports the account time and then settles a pending change of line. The selection state
// may be missing, so each use of it is guarded.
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
        // Fits, since the count was read from a single byte.
        AccountCharacterCount = uint8_t(message.entries.Count());
        AnyCharacterNot60 = false;
        for (int32_t i = 0; i < message.entries.Count(); ++i) {
            // The entry goes into the list before its preview is spawned, because the spawn is
            // given nothing but the index.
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
            // Index 0 meets its own stamp and is chosen at once. With stamps 5, 9, 9, 3 the choice
            // goes 0, 1, 2 and stays there, so the later of two equal stamps wins.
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
    // A list left unread during a change of line reports the credit held.
    const uint32_t credit = selection ? selection->accountCredit : message.credit;
    // Credit times fee, divided by 60 and truncated: a credit of 1200 at a fee of 2 gives 40.
    // Without an engine the fee and therefore the time are 0.
    const EventArg time[] = { EventArg::FromInt(int32_t(float(int32_t(credit)) * feePerSecond / 60.0f)),
                              EventArg::FromInt(int32_t(credit)), EventArg::FromInt(2) };
    FireGameEvent(CLGE_UpdateAccountTime, time, 3);
    if (LineChangePending) {
        // Enter sets the scene up afresh, rebuilds the previews made above and chooses
        // LastSelectedCharacter again.
        if (IsClientState(CS_SelectChar)) {
            LineChangePending = false;
            if (selection)
                selection->Enter();
        } else {
            SetChangeLineStep(kLineReadyStep);
        }
    }
}

// The selection's own messages.

constexpr uint8_t kDisconnectWithValue = 3;
// Results of a DeleteReply; a value other than these two is passed on as an error.
constexpr uint8_t kDeleted = 0;
constexpr uint8_t kMarkedForDeletion = 1;
// The second argument of CLGE_DeleteCharError: a deletion, an undeletion.
constexpr int32_t kDeleteRefused = 2;
constexpr int32_t kUndeleteRefused = -1;
// The layer on which TickArrivals plays the arrival action. Both files have to use the same
// number, or StopAction would not end that action.
constexpr int32_t kSelectionOneShotLayer = 3;

// Request ids; both messages carry just the chosen character's name.
enum SelectCharRequest : uint16_t {
    MSG_DeleteChar = 713,
    MSG_UndeleteChar = 490,
};

struct DisconnectNotice {
    uint8_t reason { 0 };
    // Stays 0 unless the reason brings a value.
    uint32_t value { 0 };
};

// Decoded by hand because whether the value is read depends on the reason, which a fixed field
// list cannot express.
std::optional<DisconnectNotice> DecodeDisconnectNotice(WireIn& in)
{
    DisconnectNotice notice;
    notice.reason = in.u8();
    if (notice.reason == kDisconnectWithValue)
        notice.value = in.u32();
    return notice;
}

// The flag is set before the event, so whoever handles the event already finds it set.
void ApplyDisconnectNotice(const DisconnectNotice& notice)
{
    DisconnectAnnounced = true;
    if (notice.reason == kDisconnectWithValue)
        Raise(CLGE_ServerDisconnected, notice.reason, notice.value);
    else
        Raise(CLGE_ServerDisconnected, notice.reason);
}

struct EnterGameAccepted {
    uint32_t serverTime { 0 };
    // Not used after decoding, but listed in kWire so that its bytes are read.
    uint32_t unused { 0 };
    static constexpr auto kWire = wire::fields(&EnterGameAccepted::serverTime, &EnterGameAccepted::unused);
};

// The server time is set before the state changes, so the play state starts with it. The walking
// NPCs are destroyed here because Leave does not do it.
void ApplyEnterGameAccepted(SelectCharState& state, const EnterGameAccepted& message)
{
    if (TheEngine)
        TheEngine->SetServerTime(int32_t(message.serverTime));
    state.DestroySceneNpcs();
    SetClientState(CS_InGame, true);
}

std::optional<CharacterEntry> DecodeCharacterUpdate(WireIn& in)
{
    CharacterEntry record;
    ReadCharRecord(in, record);
    return record;
}

// What an update carries over; renameFlag, attribute1 and the deletion time
// stay the entry's.
void TakeUpdate(CharacterEntry& entry, const CharacterEntry& record)
{
    // Kept aside because the assignment below replaces the whole entry. deleteFlag is not among
    // them, so the record decides it.
    const uint8_t renameFlag = entry.renameFlag;
    const uint8_t attribute1 = entry.attribute1;
    const uint32_t deleteTime = entry.deleteTime;
    KString deleteTimeText = entry.deleteTimeText;
    entry = record;
    entry.renameFlag = renameFlag;
    entry.attribute1 = attribute1;
    entry.deleteTime = deleteTime;
    entry.deleteTimeText = deleteTimeText;
}

// Only the upper end is tested, so the index must not be negative. Callers have to test the result
// for null.
KUnit* PreviewAt(int32_t index)
{
    return index < CharacterPreviews.Count() ? CharacterPreviews[index] : nullptr;
}

// Finds the entry by name, takes the record over, dresses its preview and chooses it. The loop
// goes on after the match because the outer parts of the other previews are put on again as well.
void ApplyCharacterUpdate(SelectCharState& state, const CharacterEntry& record)
{
    for (int32_t i = 0; i < CharacterList.Count(); ++i) {
        CharacterEntry& entry = CharacterList[i];
        if (entry.name == record.name) {
            // Comes before the dressing and the choosing, since both work from the entry.
            TakeUpdate(entry, record);
            if (KUnit* preview = PreviewAt(i))
                DressPreviewLook(*preview, entry);
            // The flag is only raised here; ApplyCharacterList is what resets it.
            if (entry.level != kMaxLevel)
                AnyCharacterNot60 = true;
            LastSelectedCharacter = uint8_t(i);
            state.SelectCharacter(uint8_t(i));
        }
        // Every preview gets its outer parts again; without fashion it
        // loses the glass, mouth and back it was spawned with.
        if (KUnit* preview = PreviewAt(i)) {
            DressOuterParts(*preview, entry);
            if (entry.showFashion == 0) {
                preview->SetFashionGlass(0);
                preview->SetFashionMouth(0);
                preview->SetFashionBack(0);
            }
        }
    }
    Raise(CLGE_AuthWorldOk);
}

// The first entry of that name; -1 when none.
int32_t FindCharacterNamed(const KString& name)
{
    for (int32_t i = 0; i < CharacterList.Count(); ++i)
        if (CharacterList[i].name == name)
            return i;
    return -1;
}

// deleteTime is read with each reply but used only when the character was marked for deletion.
struct DeleteReply {
    uint8_t result { 0 };
    uint32_t deleteTime { 0 };
    static constexpr auto kWire = wire::fields(&DeleteReply::result, &DeleteReply::deleteTime);
};

// The index must lie within CharacterList; only the previews are checked here.
void SitIfMarked(int32_t index)
{
    if (KUnit* preview = PreviewAt(index); preview && CharacterList[index].deleteFlag == 1)
        preview->PlayActionAnim(KName::FromText("Sit"), false, kSitAnimLoop, false);
}

// Settles the deletion asked for by SendDeleteChar. The reply carries no name, so the character is
// found through pendingDeleteName, which is cleared at the end whatever the result; until then
// ToCreateState does nothing.
void ApplyDeleteReply(SelectCharState& state, const DeleteReply& reply)
{
    const int32_t index = FindCharacterNamed(state.pendingDeleteName);
    if (reply.result == kDeleted) {
        // Both refer to previews that are about to be removed.
        state.selectedIndex = SelectCharState::kNone;
        state.hoveredPreview = nullptr;
        RemoveCharacterPreviews();
        if (index >= 0)
            CharacterList.RemoveN(index, 1);
        // Previews are spawned anew because their indices must match the list: with entry 1 of
        // four gone, entries 2 and 3 become 1 and 2.
        for (int32_t i = 0; i < CharacterList.Count(); ++i) {
            SpawnCharacterPreview(uint8_t(i));
            SitIfMarked(i);
        }
        Raise(CLGE_NotTargetChar);
    } else if (reply.result == kMarkedForDeletion) {
        if (index >= 0) {
            CharacterEntry& entry = CharacterList[index];
            entry.deleteFlag = 1;
            entry.deleteTime = reply.deleteTime;
            entry.deleteTimeText = FormatDeleteTime(reply.deleteTime);
            const KGameEngine* engine = GetGameEngine();
            // Sent back to its own place. With the selection cleared below, TickArrivals treats it
            // like the unselected ones and seats it on arrival.
            if (KUnit* preview = PreviewAt(index); preview && engine && index < engine->selectCharLocs.Count())
                preview->MoveTo(engine->selectCharLocs[index], false);
            // Has to come before selectedIndex is cleared, which is what finds the chosen one.
            if (KUnit* chosen = PreviewAt(state.selectedIndex))
                chosen->StopAction(kSelectionOneShotLayer);
            state.selectedIndex = SelectCharState::kNone;
            Raise(CLGE_NotTargetChar);
        }
    } else {
        Raise(CLGE_DeleteCharError, reply.result, kDeleteRefused);
    }
    state.pendingDeleteName = "";
}

struct UndeleteReply {
    uint8_t result { 0 };
    static constexpr auto kWire = wire::fields(&UndeleteReply::result);
};

void ApplyUndeleteReply(SelectCharState& state, const UndeleteReply& reply)
{
    if (reply.result != 0) {
        Raise(CLGE_DeleteCharError, reply.result, kUndeleteRefused);
    } else if (const int32_t index = FindCharacterNamed(state.pendingUndeleteName); index >= 0) {
        // Cleared first: SelectCharacter would otherwise take the entry as still marked and raise
        // CLGE_UnDeleteChar instead of choosing it.
        CharacterList[index].deleteFlag = 0;
        state.SelectCharacter(uint8_t(index));
    }
    state.pendingUndeleteName = "";
}

struct RenameReply {
    KString name;
    uint8_t result { 0 };
    static constexpr auto kWire = wire::fields(&RenameReply::name, &RenameReply::result);
};

// Clears the rename flag of the entry that bears the replied name; the list's names are not
// changed here. The event goes out on success too, with result 0.
void ApplyRenameReply(const RenameReply& reply)
{
    if (reply.result == 0)
        for (CharacterEntry& entry : CharacterList)
            if (entry.name == reply.name)
                entry.renameFlag = 0;
    Raise(CLGE_CharChangeNameError, reply.result);
}

// A request naming the chosen character; false when its guard holds.
bool SendNamedRequest(uint16_t id, const KString& pendingName)
{
    if (ChosenCharacterName.IsEmpty() && !pendingName.IsEmpty())
        return false;
    if (KGameEngine* engine = GetGameEngine()) {
        NetMessage message(id);
        KString name = ChosenCharacterName;
        ArchiveString(message, name);
        engine->connection.SendLocked(message);
    }
    return true;
}

} // namespace

// The array is static because the returned span only points at it.
std::span<const MessageBinding> SelectCharOwnBindings()
{
    static const MessageBinding bindings[] = {
        Bind<DecodeDisconnectNotice, ApplyDisconnectNotice>(265),
        Bind<ApplyEnterGameAccepted>(478),
        Pass<507, CLGE_GamePlayPassWordError, F<uint32_t>, A<0>>,
        Bind<DecodeCharacterUpdate, ApplyCharacterUpdate>(654),
        Pass<971, CLGE_PlayerLoginAck, F<>>,
        Pass<1070, CLGE_LoginQueue, F<uint32_t>, A<0>>,
        Pass<1231, CLGE_SendPassword, F<>>,
        Bind<ApplyDeleteReply>(1289),
        Bind<ApplyUndeleteReply>(1375),
        Bind<ApplyRenameReply>(1398),
    };
    return bindings;
}

void SelectCharState::SendEnterGame()
{
    if (ChosenCharacterName.IsEmpty() && !pendingDeleteName.IsEmpty())
        return;
    SendEnterGameRequest();
}

// The name sent is remembered because the reply is matched by it.
void SelectCharState::SendDeleteChar()
{
    if (SendNamedRequest(MSG_DeleteChar, pendingDeleteName))
        pendingDeleteName = ChosenCharacterName;
}

// Works for a character marked for deletion although it is not selected: SelectCharacter sets the
// chosen name before it turns such an entry away.
void SelectCharState::SendUndeleteChar()
{
    if (SendNamedRequest(MSG_UndeleteChar, pendingUndeleteName))
        pendingUndeleteName = ChosenCharacterName;
}

// Emptying the list also lets the next Enter build the walkers again, which it does only for an
// empty list.
void SelectCharState::DestroySceneNpcs()
{
    for (KGameNPC* npc : sceneNpcs)
        CurrentLevelActors().DestroyActor(npc);
    sceneNpcs.Empty();
}

// These also serve the play state, which is why ApplyLineSelected and ApplyCharacterList ask which
// state is current.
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
    const HandlerFeature features[] = { { "character selection", SelectCharBindings() },
                                        { "character selection alone", SelectCharOwnBindings() } };
    RegisterBindings(messageHandlers, features, 0);
}
