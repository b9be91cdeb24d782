// The requests of trades, the group, the team and duels.

#include "InGameState.h"

#include "NetMessage.h"
#include "PlayServices.h"

namespace {

void SendSocialNames(uint16_t id, const char* first, const char* second)
{
    NetMessage message(id);
    KString a(first ? first : "");
    ArchiveString(message, a);
    if (second) {
        KString b(second);
        ArchiveString(message, b);
    }
    CurrentPlayServices().SendLocked(message);
}

} // namespace

void InGameState::RequestGroupDecline(const char* inviter)
{
    if (!playerUnit || !inviter || !*inviter)
        return;
    SendSocialNames(330, inviter, CurrentPlayServices().MyUnitName());
}

void InGameState::RequestTeamDecline(const char* inviter)
{
    if (!playerUnit || !inviter || !*inviter)
        return;
    SendSocialNames(237, inviter, nullptr);
}
