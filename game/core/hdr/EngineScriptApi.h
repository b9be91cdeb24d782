#pragma once
// The script interface as the game engine registers it: the one explicit
// list of row modules (a module added anywhere below is listed here, and its
// names leave data/script_pending.txt), and the engine behind the script
// functions' checks and requests. The game engine registers and installs
// them from its Init and uninstalls them at Shutdown.

#include "ScriptApi.h"
#include "ScriptCall.h"
#include "SystemScriptApi.h"

#include <span>

std::span<const ScriptModule> ScriptApiModules();
// SelectChar and CreateChar: the character screens' data and operations.
ScriptModule SelectCharScriptRows();
// Login and ChgLine: the world list, the choice of world and the change of
// server line.
ScriptModule LoginScriptRows();
// Failed Login.getHttpFile calls of the run: only the first is a retry.
int32_t& WorldListRetryCount();
ScriptServices& GetEngineScriptServices();
// What the System script functions reach of the game engine.
SystemScriptServices& GetEngineSystemScriptServices();
