#pragma once
// The script tables of the actor viewer: EditorActor drives the viewer's
// edit and aim units, its action packages, the displayed model and the
// particle lists, reading and writing the viewer state directly; it answers
// nothing unless the viewer is the current client state. EAItem lists the
// item table's equipment slots and their items in every state. GameTest
// shows test numbers and a quest mark over the player's unit in play.

#include "ScriptApi.h"

ScriptModule ActorViewerScriptRows();
ScriptModule ItemSlotScriptRows();
ScriptModule GameTestScriptRows();
