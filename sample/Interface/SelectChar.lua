-- The character selection: the account's characters with their levels in
-- the list, the chosen one's name, entering the world with it (Enter or
-- "Enter the world") and creating a new one (C, or the list's free row).
-- The state chooses a character itself when the list arrives; the screen
-- chooses the first only when the state did not.

Select_Rows = 4

function Select_OnLoad(screen)
    Select_Chosen = -1
    Select_Hovered = -1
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

-- Room for one more character: the server's most, when it names one.
function Select_HasRoom()
    local most = SelectChar.getMax() or 0
    return most <= 0 or Select_Count() < most
end

-- "Level 12 Wayfarer" for the character at the index.
function Select_Describe(index)
    local name, level, _, _, profession = SelectChar.getInfo(index)
    if not name then
        return ""
    end
    local text = "Level " .. tostring(level)
    if profession and profession ~= "" then
        text = text .. " " .. profession
    end
    return text
end

-- A row's picture: chosen, under the cursor or as it is.
function Select_RowPicture(index)
    local row = Frame.getFrame("SelectRow" .. (index + 1))
    if index == Select_Chosen then
        Frame.setTexInfoId(row, 2)
    elseif index == Select_Hovered then
        Frame.setTexInfoId(row, 1)
    else
        Frame.setTexInfoId(row, 0)
    end
end

-- The rows of the list (a character each, then one free row that creates
-- a new one while there is room), the chosen one marked, and its name.
function Select_Show()
    local count = Select_Count()
    local known = count > 0 or SelectChar.getAuthState()
    for i = 1, Select_Rows do
        local row = Frame.getFrame("SelectRow" .. i)
        local info = Frame.getFrame("SelectRow" .. i .. "Info")
        local name = nil
        if i <= count then
            name = SelectChar.getInfo(i - 1)
        end
        if name then
            Frame.setText(row, name)
            Frame.setText(info, Select_Describe(i - 1))
            Frame.show(row, true)
        elseif known and i == count + 1 and Select_HasRoom() then
            Frame.setText(row, "New character...")
            Frame.setText(info, "")
            Frame.show(row, true)
        else
            Frame.show(row, false)
        end
        Select_RowPicture(i - 1)
    end
    local chosen = Select_Chosen >= 0 and SelectChar.getInfo(Select_Chosen) or nil
    Frame.setText(SelectChosen, chosen or "")
    Frame.setText(SelectChosenInfo, chosen and Select_Describe(Select_Chosen) or "")
    Sample_SetButtonRest(SelectEnterButton, chosen and 0 or 3)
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

function Select_Hover(index, over)
    if over then
        Select_Hovered = index
    elseif Select_Hovered == index then
        Select_Hovered = -1
    end
    Select_RowPicture(index)
end

-- A click on a row: its character, or on the free row a new one.
function Select_Choose(index)
    if index >= 0 and index < Select_Count() then
        Sample_Click()
        SelectChar.sel(index)
    elseif index == Select_Count() then
        Select_Create()
    end
end

function Select_Create()
    if Select_Entering or not Select_HasRoom() then
        return
    end
    Sample_Click()
    SelectChar.toCrtState()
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
        if Select_Chosen > 0 then
            SelectChar.sel(Select_Chosen - 1)
        end
    elseif key == IK_Down then
        if Select_Chosen + 1 < Select_Count() then
            SelectChar.sel(Select_Chosen + 1)
        end
    elseif key == IK_C then
        Select_Create()
    end
end
