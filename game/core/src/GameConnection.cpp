/*
 * Runs the client's side of the game server connection. Tick sends the timed messages and then
 * pumps the connection; OnMessage handles the messages that concern the connection or the engine
 * and passes the others to the current client state. OnDisconnected tells the interface when the
 * connection is lost, unless a line change caused it.
 */
#include "GameConnection.h"

#include "KLog.h"

#include "ClientState.h"
#include "ClientStates.h"
#include "FrontEndLists.h"
#include "GameSeams.h"
#include "InGameState.h"
#include "KEngine.h"
#include "KGameEngine.h"
#include "KPlatform.h"
#include "NetStartup.h"
#include "PlatClock.h"

namespace {

void ForceQuit()
{
    RequestQuit(true);
}

// Never null, because SetGameQuitHook turns null back into ForceQuit. OnMessage therefore calls it
// without a test.
GameQuitHook gQuitHook = ForceQuit;

// Seconds since the engine started: the sum of the frame times.
float RunningTime()
{
    return TheEngine ? TheEngine->time : 0.0f;
}

float LastFrameTime()
{
    return TheEngine ? TheEngine->frameTime : 0.0f;
}

void SendReal(GameConnection& connection, uint16_t id, float value)
{
    NetMessage message(id);
    ArchiveU32(message, value);
    connection.SendLocked(message);
}

// A system message cut short changes nothing: its zeros are not the
// server's values.
bool Complete(const NetMessageReader& reader)
{
    return !reader.HasOverrun();
}

// 1424, 56 and 647: an index into one of the server tables, then its value.
// An index outside the table is ignored.
template <typename T, size_t N, typename ReadValue>
void StoreServerValue(NetMessageReader& reader, T (&table)[N], ReadValue readValue)
{
    uint32_t index = 0;
    T value {};
    ArchiveU32(reader, index);
    readValue(reader, value);
    // The value was read into a local first, so a short message cannot leave a half-read value in
    // the table. The index is unsigned, so one comparison covers the whole range.
    if (Complete(reader) && index < N)
        table[index] = value;
}

} // namespace

void SetGameQuitHook(GameQuitHook hook)
{
    gQuitHook = hook ? hook : ForceQuit;
}

GameConnection::GameConnection(KGameEngine* owner) : m_owner(owner)
{
    // Both constructors must register this function, or line changes would depend on which one was
    // used.
    SetChangeLineStepFunction(SetChangeLineStep);
}

GameConnection::GameConnection(KGameEngine* owner, const NetKeys& keys) : TcpConnection(keys), m_owner(owner)
{
    SetChangeLineStepFunction(SetChangeLineStep);
}

void GameConnection::Tick(float dt)
{
    float now = RunningTime();
    float pingDelta = m_owner ? m_owner->pingDelta : 0.0f;
    // The comparison is strict: with a delta of 5 and the last ping at 10, nothing goes out at
    // 15.0 but the next later frame sends. With no owner the delta is 0, so every tick on which
    // time has advanced sends one.
    if (now - lastPingTime > pingDelta && !IsClientState(CS_Auth)) {
        SendReal(*this, MSG_KeepAlive, now);
        lastPingTime = now;
    }

    if (playReportActive) {
        if (IsClientState(CS_InGame)) {
            playReportTimer += dt;
            if (playReportTimer > kPlayReportPeriod) {
                // The time counts from the start message, not from the last report; the timer only
                // paces the sending. A difference of 60000 milliseconds is reported as 60 seconds.
                double elapsed = (double(plat::Clock().MillisecondCounter()) - double(playReportStart)) * 0.001;
                SendReal(*this, MSG_PlayTimeReport, float(elapsed));
                playReportTimer = 0;
            }
        } else {
            // Leaving play ends the reports for good; returning does not resume them until the
            // server sends a new start message.
            playReportActive = false;
        }
    }

    Pump(dt);
}

void GameConnection::SendLocked(NetMessage& message)
{
    // The pointer is kept so that the lock released is the one taken. With no lock the message is
    // sent directly.
    KLock* lock = GetNetLock();
    if (lock)
        Lock(lock);
    Send(message);
    if (lock)
        Unlock(lock);
}

void GameConnection::OnMessage(NetMessageReader& reader)
{
    switch (reader.Id()) {
    case MSG_PingReply: {
        float sent = 0;
        ArchiveU32(reader, sent);
        if (!Complete(reader))
            return;
        // One frame time is taken off because a reply waits for the next tick. Sent at 10.00, read
        // at 10.12 with a frame of 0.02, it gives 0.10 seconds; a long frame can push it below
        // zero, hence the clamp.
        float roundTrip = RunningTime() - sent - LastFrameTime();
        pingTime = roundTrip < 0 ? 0 : roundTrip;
        return;
    }
    case MSG_PlayReportStart:
        playReportActive = true;
        playReportStart = float(plat::Clock().MillisecondCounter());
        playReportTimer = 0;
        return;
    case MSG_InstanceServer: {
        KString host;
        uint16_t port = 0;
        ArchiveString(reader, host);
        ArchiveU16(reader, port);
        // Address and port are stored together or not at all, so they always belong to the same
        // server.
        if (Complete(reader) && m_owner) {
            m_owner->instServerAddr = host;
            m_owner->instServerPort = port;
        }
        return;
    }
    case MSG_ServerInt:
        if (m_owner)
            StoreServerValue<int32_t>(reader, m_owner->serverInts, [](auto& r, int32_t& v) { ArchiveU32(r, v); });
        return;
    case MSG_ServerFloat:
        if (m_owner)
            StoreServerValue<float>(reader, m_owner->serverFloats, [](auto& r, float& v) { ArchiveU32(r, v); });
        return;
    case MSG_ServerString:
        if (m_owner)
            StoreServerValue<KString>(reader, m_owner->serverStrings, [](auto& r, KString& v) { ArchiveString(r, v); });
        return;
    case MSG_ForceQuit:
        gQuitHook();
        return;
    case MSG_LineChangeOrder:
        SetState(TCP_LineChangeOrdered);
        return;
    default:
        // Only messages without a case above reach the client state.
        DispatchToClientState(GetCurrentClientState(), reader);
    }
}

void GameConnection::OnDisconnected()
{
    // The change of line closed the connection itself.
    if (LineChangePending)
        return;
    // Once a connection: the player's side of what the interface shows.
    LogLine("The game server closed the connection");
    if (IsClientState(CS_InGame)) {
        InGameState& play = GetInGameState();
        play.camera.ReleaseMouse();
        // The mouse is released in any case, but the event is held back if the disconnection has
        // already been announced.
        if (!DisconnectAnnounced) {
            play.serverDisconnected = 1;
            FireGameEvent(CLGE_ServerDisconnected, nullptr, 0);
        }
    } else if (IsClientState(CS_SelectChar)) {
        FireGameEvent(CLGE_ServerDisconnected, nullptr, 0);
    }
}
