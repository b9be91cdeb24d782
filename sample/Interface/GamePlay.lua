-- The world: the player's name, level and portrait, the radar, the quest
-- tracker, the chat window and its edit line, and the keys (W/Up walk,
-- S/Down back, A/D and Left/Right turn, Q/E strafe, Space jump, Enter chat,
-- the wheel zooms).

Play_ChatRows = 8
Play_QuestRows = 5
-- Lines kept for the window; the selection starts them anew.
Play_ChatKept = 50
Play_Chat = Play_Chat or {}

-- Each binding calls its global function with true on press, false on release.
Play_Keys = {
    { "Sample_Forward", "Forward", IK_W }, { "Sample_Forward2", "Forward", IK_Up },
    { "Sample_Backward", "Backward", IK_S }, { "Sample_Backward2", "Backward", IK_Down },
    { "Sample_TurnLeft", "Turn left", IK_A }, { "Sample_TurnLeft2", "Turn left", IK_Left },
    { "Sample_TurnRight", "Turn right", IK_D }, { "Sample_TurnRight2", "Turn right", IK_Right },
    { "Sample_StrafeLeft", "Strafe left", IK_Q }, { "Sample_StrafeRight", "Strafe right", IK_E },
    { "Sample_Jump", "Jump", IK_Space }, { "Sample_Chat", "Chat", IK_Enter },
    { "Sample_ZoomIn", "Zoom in", IK_MouseWheelUp }, { "Sample_ZoomOut", "Zoom out", IK_MouseWheelDown },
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
    })
    Frame.regUnitUpdate(screen, ILevel)
    for _, key in ipairs(Play_Keys) do
        Key.createBinding(key[1], key[2], 0, 0)
        Key.setBindingInfo(key[1], 0, key[3], 1)
    end
    EditBoxFrame.init(ChatInput, EBT_Plain, false)
    EditBoxFrame.setMaxCharNum(ChatInput, 120)
    Play_ShowPlayer()
    Play_ShowQuests()
    Play_ShowChat()
end

-- The player
function Play_ShowPlayer()
    Frame.setText(PlayerName, Unit.getMyName() or "")
    local id = Unit.getMyID()
    local level = id and Unit.getPI(id, ILevel)
    Frame.setText(PlayerLevel, level and ("Level " .. level) or "")
    if id then
        PortraitFrame.setUnitGuid(PlayerPortrait, id)
        RadarFrame.setCenterUnit(PlayerRadar, id)
    end
end

-- The quest tracker: every quest held, its name (or its number when the
-- quest table lacks it) and its state.
Play_QuestStates = { [0] = "in progress", [1] = "done", [2] = "failed" }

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

-- The chat window: the last lines, newest at the bottom, "name: text".
function Play_ShowChat()
    local first = #Play_Chat - Play_ChatRows
    for i = 1, Play_ChatRows do
        Frame.setText(Frame.getFrame("ChatLine" .. i), Play_Chat[first + i] or "")
    end
end

function Play_AddChat(sender, text)
    if type(text) ~= "string" or text == "" then
        return
    end
    if type(sender) == "string" and sender ~= "" then
        text = sender .. ": " .. text
    end
    table.insert(Play_Chat, text)
    while #Play_Chat > Play_ChatKept do
        table.remove(Play_Chat, 1)
    end
    Play_ShowChat()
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
    elseif id == CLGE_EnterLevel or id == CLGE_MyUnitCreate then
        Play_ShowPlayer()
        Play_ShowQuests()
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
