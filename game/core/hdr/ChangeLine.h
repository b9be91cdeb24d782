#pragma once
// The change of server line: a step machine that the selection state's tick
// (and the play state's, once it has one) runs every frame. Others start or
// advance it with SetChangeLineStep (ClientState.h):
//   1  asks the server about the lines (187);
//   2  says goodbye (375, 1195) and marks the change pending;
//   4  waits chgLineDelta seconds of frames with the socket closed, then
//      reconnects, blocking, to the chosen world (or to worldServerAddr and
//      worldServerPort as they are when WorldChosen is clear);
//   5  logs in again with LineChangeLogin in place of the password (135);
//   6  leaves the current state's scene and asks to enter the game (144).
// Steps 4 to 6 run only while LineChangePending is set (FrontEndLists.h) and
// the selection or the play state is current. A failed reconnect raises
// CLGE_ServerConnFailed and is tried again in the next frame.

#include <cstdint>

// Seconds waited in step 4; 0 after a reconnect.
extern float LineChangeWait;
// The WorldList entry to move to; an index outside the list reconnects
// nowhere and counts as a failed reconnect.
extern int32_t ChosenWorldIndex;
// True at start: step 4 takes the server from WorldList and step 5 keeps the
// current state; clear, the engine's world server is used as it is and the
// selection state follows step 5.
extern bool WorldChosen;

// One frame of the machine; dt in seconds.
void ChangeLineStep(float dt);

// The enter-game request (144) with ChosenCharacterName and
// LineChangeTicket; myUnitName becomes the chosen name.
void SendEnterGameRequest();
