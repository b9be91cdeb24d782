-- The world: the player's frame (portrait, name, level, health and mana),
-- the target's frame, the radar with the clock and its buttons, the quest
-- tracker, the chat window with its edit line, the map window, and the keys
-- (W/Up walk, S/Down back, A/D and Left/Right turn, Q/E strafe, Space jump,
-- Enter chat, M map, Escape the system menu, the wheel zooms).

Play_QuestRows = 5
-- The bars' fill at full: the fill pictures are this many texels wide.
Play_BarTexels = 200
-- Where the quest leads: the old mill by the pool.
Play_QuestGoal = { 6, -5, 1, "Mill" }

-- Each binding calls its global function with true on press, false on release.
Play_Keys = {
    { "Sample_Forward", "Forward", IK_W }, { "Sample_Forward2", "Forward", IK_Up },
    { "Sample_Backward", "Backward", IK_S }, { "Sample_Backward2", "Backward", IK_Down },
    { "Sample_TurnLeft", "Turn left", IK_A }, { "Sample_TurnLeft2", "Turn left", IK_Left },
    { "Sample_TurnRight", "Turn right", IK_D }, { "Sample_TurnRight2", "Turn right", IK_Right },
    { "Sample_StrafeLeft", "Strafe left", IK_Q }, { "Sample_StrafeRight", "Strafe right", IK_E },
    { "Sample_Jump", "Jump", IK_Space }, { "Sample_Chat", "Chat", IK_Enter },
    { "Sample_ZoomIn", "Zoom in", IK_MouseWheelUp }, { "Sample_ZoomOut", "Zoom out", IK_MouseWheelDown },
    { "Sample_Map", "Map", IK_M }, { "Sample_Menu", "Menu", IK_Escape },
}

-- A press starts the movement, the release stops it.
local function Movement(start, stop)
    return function(down)
        if down then
            start()
        else
            stop()
        end
    end
end

Sample_Forward = Movement(Ctrl.forward, Ctrl.forwardStop)
Sample_Forward2 = Sample_Forward
Sample_Backward = Movement(Ctrl.backward, Ctrl.backwardStop)
Sample_Backward2 = Sample_Backward
Sample_TurnLeft = Movement(Ctrl.turnLeft, Ctrl.turnLeftStop)
Sample_TurnLeft2 = Sample_TurnLeft
Sample_TurnRight = Movement(Ctrl.turnRight, Ctrl.turnRightStop)
Sample_TurnRight2 = Sample_TurnRight
Sample_StrafeLeft = Movement(Ctrl.strafeLeft, Ctrl.strafeLeftStop)
Sample_StrafeRight = Movement(Ctrl.strafeRight, Ctrl.strafeRightStop)
Sample_Jump = Movement(Ctrl.jump, Ctrl.UpStop)

-- A wheel notch is a press and a release; the press zooms one step.
local function OnPress(action)
    return function(down)
        if down then
            action()
        end
    end
end

Sample_ZoomIn = OnPress(Camera.zoomIn)
Sample_ZoomOut = OnPress(Camera.zoomOut)

function Play_OnLoad(screen)
    Sample_Listen(screen, {
        CLGE_EnterLevel, CLGE_MyUnitCreate,
        CLGE_ChatYell, CLGE_ChatWord, CLGE_ChatPrivate, CLGE_ChatGroup, CLGE_ChatTeam, CLGE_ChatGuild,
        CLGE_ChatSystem, CLGE_ChatGM, CLGE_ChatRumour, CLGE_ChatTooFast,
        CLGE_QuestGain, CLGE_QuestStateUpdate, CLGE_QuestLost, CLGE_QuestCounterUpdate,
        CLGE_SelChange,
    })
    for _, index in ipairs(Play_WatchedProperties) do
        Frame.regUnitUpdate(screen, index)
    end
    for _, key in ipairs(Play_Keys) do
        Key.createBinding(key[1], key[2], 0, 0)
        Key.setBindingInfo(key[1], 0, key[3], 1)
    end
    EditBoxFrame.init(ChatInput, EBT_Plain, false)
    EditBoxFrame.setMaxCharNum(ChatInput, 120)
    TTextFrame.clear(ChatHistory)
    Play_ShowPlayer()
    Play_ShowTarget(0)
    Play_ShowQuests()
    Play_ShowClock()
end

-- A bar's fill: its share of the full picture, "now / most" over it.
function Play_ShowBar(bar, label, now, most)
    now = tonumber(now) or 0
    most = tonumber(most) or 0
    local share = 0
    if most > 0 then
        share = math.max(0, math.min(1, now / most))
    end
    Frame.setVCutScale(bar, share)
    if label then
        Frame.setText(label, most > 0 and (math.floor(now + 0.5) .. " / " .. math.floor(most + 0.5)) or "")
    end
end

-- The player: name, level, the bars, the portrait; the radar and the map
-- centre on the player.
Play_WatchedProperties = { ILevel, FHP, FHPMax_C, FMP, FMPMax_C }

function Play_ShowPlayer()
    Frame.setText(PlayerName, Unit.getMyName() or "")
    local id = Unit.getMyID()
    local level = id and Unit.getPI(id, ILevel)
    Frame.setText(PlayerLevel, level and ("Lv " .. level) or "")
    if not id or id == 0 then
        return
    end
    Play_ShowBar(PlayerHealth, PlayerHealthText, Unit.getPF(id, FHP), Unit.getPF(id, FHPMax_C))
    Play_ShowBar(PlayerMana, PlayerManaText, Unit.getPF(id, FMP), Unit.getPF(id, FMPMax_C))
    if Play_PortraitOf ~= id then
        Play_PortraitOf = id
        PortraitFrame.setUnitGuid(PlayerPortrait, id)
        RadarFrame.setCenterUnit(Radar, id)
        MapFrame.setUnit(ValeMap, id)
        RadarFrame.setMarkLoc(Radar, Play_QuestGoal[1], Play_QuestGoal[2], Play_QuestGoal[3], Play_QuestGoal[4])
    end
end

-- The target: shown while a unit is chosen, with its name, level and health.
Play_Target = 0

function Play_ShowTarget(id)
    Play_Target = tonumber(id) or 0
    if Play_Target == 0 or not Unit.isValid(Play_Target) then
        Play_Target = 0
        Frame.show(TargetFrame, false)
        return
    end
    Frame.setText(TargetName, Unit.getUnitName(Play_Target) or "")
    local level = Unit.getPI(Play_Target, ILevel)
    Frame.setText(TargetLevel, level and ("Level " .. level) or "")
    Play_ShowBar(TargetHealth, nil, Unit.getPF(Play_Target, FHP), Unit.getPF(Play_Target, FHPMax_C))
    PortraitFrame.setUnitGuid(TargetPortrait, Play_Target)
    Frame.show(TargetFrame, true)
end

function Play_OnUnitUpdate(index)
    Play_ShowPlayer()
    if Play_Target ~= 0 then
        Play_ShowTarget(Play_Target)
    end
end

-- The clock: the server's time under the radar, the hours swept over the
-- twelve-hour dial.
function Play_ShowClock()
    local text = System.getServerTime() or ""
    Frame.setText(ClockText, text)
    local hours, minutes = string.match(text, "(%d+):(%d+)$")
    hours, minutes = tonumber(hours) or 0, tonumber(minutes) or 0
    ClockFrame.setCurTime(ClockHour, ((hours % 12) + minutes / 60) / 12)
    ClockFrame.setSpeed(ClockHour, 0)
end

-- A button shows the picture of its state: 0 normal, 1 under the cursor,
-- 2 pressed, 3 disabled.
function Play_ButtonState(button, state)
    Frame.setTexInfoId(button, state)
end

-- The map window opens and closes on M, the Map button and its cross.
function Play_ToggleMap()
    Frame.show(MapWindow, not Frame.getShow(MapWindow))
end

function Sample_Map(down)
    if down then
        Play_ToggleMap()
    end
end

-- The system menu opens and closes on Escape and its Resume button. The
-- sound switch is the client's mute setting; the logout asks the server,
-- whose confirmation brings the character selection; Quit ends the game.
function Play_ToggleMenu()
    local shown = not Frame.getShow(SystemMenu)
    Frame.show(SystemMenu, shown)
    if shown then
        Frame.setText(MenuNote, "Escape: back to the game")
        Play_ShowSoundButton()
    end
end

function Sample_Menu(down)
    if down then
        Play_ToggleMenu()
    end
end

function Play_SoundMuted()
    return System.getClientProp("audSetting.isMute") == "true"
end

function Play_ShowSoundButton()
    Frame.setText(MenuSound, Play_SoundMuted() and "Sound on" or "Sound off")
end

function Play_ToggleSound()
    System.setClientProp("audSetting.isMute", Play_SoundMuted() and "false" or "true")
    Play_ShowSoundButton()
end

function Play_Logout()
    System.logout()
    Frame.setText(MenuNote, "Logging out...")
end

function Play_Quit()
    System.exitNow()
end

function Play_ToggleQuests()
    Frame.show(QuestTracker, not Frame.getShow(QuestTracker))
end

-- The quest tracker: every quest held, its name (or its number when the
-- quest table lacks it) and its state.
Play_QuestStates = { [0] = "in progress", [1] = "done", [2] = "failed" }

-- Every quest held is done.
function Play_QuestDone()
    local count = QuestInst.getNum() or 0
    for i = 1, count do
        local id, state = QuestInst.getInfo(i - 1)
        if state ~= 1 then
            return false
        end
    end
    return count > 0
end

function Play_ShowQuests()
    local count = QuestInst.getNum() or 0
    for i = 1, Play_QuestRows do
        local text = ""
        if i <= count then
            local id, state = QuestInst.getInfo(i - 1)
            if id then
                local name = Quest.getName(id)
                if not name or name == "" then
                    name = "Quest " .. id
                end
                text = name .. " - " .. (Play_QuestStates[state] or tostring(state))
            end
        end
        Frame.setText(Frame.getFrame("QuestLine" .. i), text)
    end
    Frame.setText(QuestTitle, "Quests (" .. count .. ")")
end

-- The chat window: each line a row of rich text, the sender's name as a
-- coloured link, the newest row at the bottom. A line keeps its emote tags
-- (<e i='n'/>, as a chat line carries them); anything else that looks like
-- markup is shown as typed.
-- The lines' markup, the newest last, as many as the window keeps.
Play_ChatKept = 50
Play_ChatLines = {}

local function Escaped(text)
    return (string.gsub(text, "[&<>'\"]",
        { ["&"] = "&amp;", ["<"] = "&lt;", [">"] = "&gt;", ["'"] = "&apos;", ['"'] = "&quot;" }))
end

function Play_ChatMarkup(text)
    local out, at = "", 1
    while true do
        local first, last, id = string.find(text, "<e i=[\"']?(%d+)[\"']?%s*/>", at)
        if not first then
            break
        end
        out = out .. Escaped(string.sub(text, at, first - 1)) .. "<e i='" .. id .. "'/>"
        at = last + 1
    end
    return out .. Escaped(string.sub(text, at))
end

function Play_AddChat(sender, text)
    if type(text) ~= "string" or text == "" then
        return
    end
    local line = #Play_ChatLines > 0 and "<n/>" or ""
    if type(sender) == "string" and sender ~= "" then
        line = line .. "<t r='1' g='0.8' b='0.35' t='" .. Escaped(sender) .. ":'/><s/>"
    end
    line = line .. Play_ChatMarkup(text)
    TTextFrame.appendText(ChatHistory, line, 1, 1, 1, 1, 1, 1)
    table.insert(Play_ChatLines, line)
    while #Play_ChatLines > Play_ChatKept do
        table.remove(Play_ChatLines, 1)
    end
    TTextFrame.scrollDownEnd(ChatHistory)
end

Play_QuestEvents = {}
for _, id in ipairs({ CLGE_QuestGain, CLGE_QuestStateUpdate, CLGE_QuestLost, CLGE_QuestCounterUpdate }) do
    Play_QuestEvents[id] = true
end

-- The channels whose events carry (sender, text) first.
Play_SpokenEvents = {}
for _, id in ipairs({ CLGE_ChatYell, CLGE_ChatPrivate, CLGE_ChatGroup, CLGE_ChatTeam, CLGE_ChatGuild }) do
    Play_SpokenEvents[id] = true
end

function Play_OnEvent(id, a0, a1, a2, a3)
    if Play_SpokenEvents[id] then
        Play_AddChat(a0, a1)
    elseif id == CLGE_ChatWord then
        Play_AddChat(a1, a2)
    elseif id == CLGE_ChatSystem then
        if a1 == true then
            Play_AddChat("", a3)
        end
    elseif id == CLGE_ChatGM or id == CLGE_ChatRumour then
        Play_AddChat("", a0)
    elseif id == CLGE_ChatTooFast then
        Play_AddChat("", "(wait a moment before speaking again)")
    elseif Play_QuestEvents[id] then
        Play_ShowQuests()
    elseif id == CLGE_SelChange then
        Play_ShowTarget(a0)
    elseif id == CLGE_EnterLevel or id == CLGE_MyUnitCreate then
        Play_ShowPlayer()
        Play_ShowQuests()
        Play_ShowClock()
    end
end

-- The chat edit line: Enter opens it, Enter again says its text on the
-- ordinary channel (heard around the player) and closes it, Escape closes it.
function Sample_Chat(down)
    if not down then
        return
    end
    Frame.show(ChatHint, false)
    Frame.show(ChatPrompt, true)
    Frame.show(ChatInput, true)
    EditBoxFrame.active(ChatInput)
end

function Play_CloseChat()
    EditBoxFrame.inactive(ChatInput)
    Frame.setText(ChatInput, "")
    EditBoxFrame.init(ChatInput, EBT_Plain, false)
    Frame.show(ChatInput, false)
    Frame.show(ChatPrompt, false)
    Frame.show(ChatHint, true)
end

function Play_ChatKey(key)
    if key == IK_Enter then
        local text = Frame.getText(ChatInput) or ""
        Play_CloseChat()
        if text ~= "" then
            Chat.yellMsg(text)
        end
    elseif key == IK_Escape then
        Play_CloseChat()
    end
end
