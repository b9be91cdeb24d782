/*
 * Gives the system script functions their view of the engine, the server tables, the connection,
 * the chat log and the edit boxes. Most calls go through the private Engine helper and yield zero,
 * false or an empty string when there is no engine. The setters write straight into engine fields
 * that other parts of the client read, so a change made by a script takes effect there too.
 */
#include "EngineScriptApi.h"

#include "CharacterList.h"
#include "ChatLog.h"
#include "ClientState.h"
#include "FrameClasses.h"
#include "FrameEvents.h"
#include "FrontEndLists.h"
#include "GameSeams.h"
#include "InGameState.h"
#include "KGameEngine.h"
#include "SystemScriptApi.h"

namespace {

// The script functions' view of the game engine.
class GameEngineSystemServices final : public SystemScriptServices {
public:
    KString AccountName() const override { return Engine() ? Engine()->userName : KString(); }
    bool OnInstanceServer() const override { return Engine() && Engine()->connInstSv; }
    float ChatInterval() const override { return Engine() ? Engine()->chatInterval : 0.0f; }
    float ChatLife() const override { return Engine() ? Engine()->chatLife : 0.0f; }
    // This count comes from a global, so it is available without an engine.
    int32_t CharacterCount() const override { return AccountCharacterCount; }
    float AutoSelectReach() const override { return Engine() ? Engine()->autoSelDist : 0.0f; }
    float PlayCameraReach() const override { return Engine() ? Engine()->camCurDist : 0.0f; }
    float CameraZoomStep() const override { return Engine() ? Engine()->camZoomStep : 0.0f; }
    void SetPlayCameraReach(float distance) override
    {
        // The distance is stored as given, with no limits applied. It is the same field that the
        // play services report as CurDist.
        if (KGameEngine* engine = Engine())
            engine->camCurDist = distance;
    }

    int32_t ServerInt(int32_t index) const override
    {
        return Engine() && index >= 0 && index < kServerIntCount ? Engine()->serverInts[index] : 0;
    }
    float ServerFloat(int32_t index) const override
    {
        return Engine() && index >= 0 && index < kServerFloatCount ? Engine()->serverFloats[index] : 0.0f;
    }
    KString ServerString(int32_t index) const override
    {
        // An index outside the table gives an empty string; the result is a copy, so it stays
        // valid if the server later sends a new value.
        return Engine() && index >= 0 && index < kServerStringCount ? Engine()->serverStrings[index] : KString();
    }

    int32_t FrameColorCount() const override { return Engine() ? Engine()->frameColors.Count() : 0; }
    int32_t FrameColorId() const override { return Engine() ? Engine()->frameColorId : 0; }
    void SetFrameColorId(int32_t id) override
    {
        // The id is not checked against the number of schemes. With 5 schemes and id 9,
        // CurrentFrameColors finds the index out of range and reports no colours.
        if (KGameEngine* engine = Engine())
            engine->frameColorId = id;
    }

    float Ping() const override { return Engine() ? Engine()->connection.pingTime : 0.0f; }
    int32_t ConnectionState() const override { return Engine() ? Engine()->connection.GetState() : 0; }
    int32_t TakeReceivedBytes() override { return Engine() ? Engine()->connection.TakeReceivedByteCount() : 0; }
    int32_t TakeSentBytes() override { return Engine() ? Engine()->connection.TakeSentByteCount() : 0; }

    // Set by the selection state's handlers of 654 and 680.
    bool SkipTianGong() const override { return AnyCharacterNot60; }

    // The selection state's "login" command sends the enter-game request.
    void SendEnterGame() override
    {
        // With no current state, the request is quietly not sent.
        if (ClientState* state = GetCurrentClientState())
            state->Exec("login");
    }
    // The arguments do not follow a numbered order: second comes before the text and third comes
    // last. Both flags are cut to 8 bits on the way.
    void AddChatLine(const ChatLogLine& line) override
    {
        ::AddChatLine(line.channel, line.sender, line.second, line.text, uint8_t(line.flag1), uint8_t(line.flag2),
                      line.third);
    }
    void UpdateNearbyPlayers() override { GetInGameState().UpdateNearbyPlayers(); }
    bool CancelLineChange() override
    {
        // False tells the script that there was nothing to cancel, and the step is left alone.
        // Otherwise the step goes back to 0; the pending flag is not cleared in this method
        // itself.
        if (!LineChangePending)
            return false;
        SetChangeLineStep(0);
        return true;
    }

    KGUIFrame* ActiveEditBox() const override
    {
        // The search runs from index 0, so if several boxes are active the lowest one in the stack
        // wins. Entries that are not chat edit boxes are skipped.
        for (int32_t i = 0; i < EditBoxStack.Count(); ++i) {
            auto* box = Cast<KGUIChatEditBoxFrame>(EditBoxStack[i]);
            if (box && box->active)
                return box;
        }
        return nullptr;
    }
    void TypeIntoEditBox(KGUIFrame* box, const KString& text) override
    {
        // A null frame or one of another class is ignored, so scripts may pass any frame.
        if (auto* edit = Cast<KGUIChatEditBoxFrame>(box))
            edit->InsertTyped(text.Text());
    }

private:
    // Asked again on each use and never stored, so no stale engine pointer can remain in this
    // object.
    static KGameEngine* Engine() { return GetGameEngine(); }
};

} // namespace

SystemScriptServices& GetEngineSystemScriptServices()
{
    static GameEngineSystemServices services;
    return services;
}
