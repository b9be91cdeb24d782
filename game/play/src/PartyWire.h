#pragma once
// What the group and team messages share: a member's values as both carry
// them, messages read only while the play state holds what they need
// (their fields stay unread otherwise), and the change of a setting.

#include "InGameState.h"
#include "Raise.h"
#include "WireFields.h"
#include "WireIn.h"

#include <cstring>
#include <optional>

// Health and mana, position, two lists of 16 states, profession and level,
// in wire order, into a group or team member.
template <typename Member>
void ReadPartyMemberValues(WireIn& in, Member& member, uint16_t (&firstStates)[kPartyMemberStates],
                           uint16_t (&secondStates)[kPartyMemberStates])
{
    member.hp = in.f32();
    member.maxHp = in.f32();
    member.mp = in.f32();
    member.maxMp = in.f32();
    member.position.x = in.f32();
    member.position.y = in.f32();
    member.position.z = in.f32();
    for (uint16_t& state : firstStates)
        state = in.u16();
    for (uint16_t& state : secondStates)
        state = in.u16();
    member.profession = in.u8();
    member.level = in.u8();
}

/// \name What a message may need
inline bool HoldsGroup(const InGameState& play)
{
    return play.group != nullptr;
}
inline bool HoldsTeam(const InGameState& play)
{
    return play.team != nullptr;
}
inline bool HoldsPlayerUnit(const InGameState& play)
{
    return play.playerUnit != nullptr;
}
inline bool HoldsPlayerUnitAndTeam(const InGameState& play)
{
    return play.playerUnit && play.team;
}

// The whole record when Holds(play); otherwise nothing is read.
template <auto Holds, typename Msg>
std::optional<Msg> DecodeWhen(const InGameState& play, WireIn& in)
{
    if (!Holds(play))
        return std::nullopt;
    Msg message;
    wire::read(message, in);
    return message;
}

/// \name A party's settings
// The field takes a differing value and the interface hears the new one.
template <typename Field, typename Value>
void StoreChangedSetting(Field& field, const Value& value, ClientGameEvent event)
{
    if (field == Field(value))
        return;
    field = Field(value);
    Raise(event, field);
}
inline void StoreChangedSetting(KString& field, const KString& value, ClientGameEvent event)
{
    if (std::strcmp(field.Text(), value.Text()) == 0)
        return;
    field = value;
    Raise(event, field);
}
