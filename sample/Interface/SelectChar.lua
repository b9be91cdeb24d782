-- The character selection: the account's characters with their levels, the
-- chosen one's name, entering the world with it (Enter or "Enter") and
-- creating a new one (C).
-- The state chooses a character itself when the list arrives; the screen
-- chooses the first only when the state did not.

Select_Rows = 4

function Select_OnLoad(screen)
    Select_Chosen = -1
    Select_Entering = false
    -- The chat of the last stay in the world ends here, as the game's log does.
    Play_Chat = {}
    Sample_Listen(screen, { CLGE_AuthWorldOk, CLGE_SelectTargetChar, CLGE_ServerDisconnected })
    Frame.hookInput(screen)
    Select_Show()
end

function Select_Count()
    return SelectChar.getNum() or 0
end

-- The rows of the list, the chosen one marked, and the chosen one's name.
function Select_Show()
    local count = Select_Count()
    for i = 1, Select_Rows do
        local row = Frame.getFrame("SelectRow" .. i)
        local name, level = nil, nil
        if i <= count then
            name, level = SelectChar.getInfo(i - 1)
        end
        if name then
            local mark = (i - 1 == Select_Chosen) and "> " or "  "
            Frame.setText(row, mark .. name .. "   Level " .. tostring(level))
        else
            Frame.setText(row, "")
        end
    end
    local chosen = Select_Chosen >= 0 and SelectChar.getInfo(Select_Chosen) or nil
    Frame.setText(SelectChosen, chosen or "")
    if Select_Entering then
        return
    end
    if count > 0 then
        Frame.setText(SelectStatus, "Enter: play    Up/Down: choose    C: create")
    elseif SelectChar.getAuthState() then
        Frame.setText(SelectStatus, "This account has no character    C: create one")
    else
        Frame.setText(SelectStatus, "Waiting for the character list...")
    end
end

function Select_OnEvent(id, arg)
    if id == CLGE_SelectTargetChar then
        Select_Chosen = tonumber(arg) or -1
        Select_Show()
    elseif id == CLGE_AuthWorldOk then
        if Select_Chosen < 0 and Select_Count() > 0 then
            SelectChar.sel(0)
        end
        Select_Show()
    elseif id == CLGE_ServerDisconnected then
        Select_Entering = false
        Frame.setText(SelectStatus, "The server closed the connection")
    end
end

function Select_Choose(index)
    if index >= 0 and index < Select_Count() then
        SelectChar.sel(index)
    end
end

-- One enter request for the chosen character.
function Select_Enter()
    Sample_Click()
    if Select_Entering or Select_Chosen < 0 then
        return
    end
    local name = SelectChar.getInfo(Select_Chosen)
    if not name then
        return
    end
    Select_Entering = true
    Frame.setText(SelectStatus, "Entering the world as " .. name .. "...")
    SelectChar.login()
end

function Select_OnKey(key)
    if key == IK_Enter then
        Select_Enter()
    elseif key == IK_Up then
        Select_Choose(Select_Chosen - 1)
    elseif key == IK_Down then
        Select_Choose(Select_Chosen + 1)
    elseif key == IK_C and not Select_Entering then
        SelectChar.toCrtState()
    end
end
