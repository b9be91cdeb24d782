-- The character creation: the figures of the professions, chosen in turn
-- with Up and Down or the arrows (each profession male, then female), or by
-- sex with "Male" and "Female"; the chosen one is shown in the unit frame on
-- the right, which the arrows under it turn while held. The name is typed in
-- the line below, Enter or "Create" creates, Escape or "Back" goes back to
-- the selection. The server's refusal is shown; its consent flies back to
-- the selection.

Create_Sexes = { [1] = "male", [0] = "female" }
-- The names the state refuses itself, and the server's.
Create_Errors = { [1] = "Type a name first", [2] = "The name is too long", [3] = "That name is taken" }
-- The display of each profession's figures by sex, as the sample's
-- CharInfo.xml gives them (the scripts have no function that asks).
Create_Displays = { [1] = { [1] = 1, [0] = 1 } }

function Create_OnLoad(screen)
    Create_Figures = {}
    for i = 0, (CreateChar.getProNum() or 0) - 1 do
        local name, id = CreateChar.getProInfo(i)
        if id then
            table.insert(Create_Figures, { id = id, name = name, sex = 1 })
            table.insert(Create_Figures, { id = id, name = name, sex = 0 })
        end
    end
    Create_Chosen = 0
    Create_Sent = false
    -- The interface is unloaded (the server took the name, or the state is
    -- left) right after the save event.
    Sample_Listen(screen, { CLGE_CharCreateError, CLGE_SaveAccount })
    Frame.hookInput(screen)
    EditBoxFrame.init(CreateName, EBT_Plain, false)
    EditBoxFrame.setMaxCharNum(CreateName, 20)
    EditBoxFrame.active(CreateName)
    Frame.setTexInfoId(CreateNameBack, 1)
    Frame.setText(CreateStatus, "Type a name, Enter: create    Escape: back")
    Create_ShowChoice()
    Create_Ready = true
end

-- The chosen figure on the panels: its name between the arrows, its sex's
-- button pressed, its look in the unit frame.
function Create_ShowChoice()
    local figure = Create_Figures[Create_Chosen]
    if not figure then
        Frame.setText(CreateLook, "Choose a figure")
        Sample_SetButtonRest(CreateMaleButton, 0)
        Sample_SetButtonRest(CreateFemaleButton, 0)
        Frame.show(CreateFigureHint, true)
        return
    end
    Frame.setText(CreateLook, figure.name .. ", " .. Create_Sexes[figure.sex])
    Sample_SetButtonRest(CreateMaleButton, figure.sex == 1 and 2 or 0)
    Sample_SetButtonRest(CreateFemaleButton, figure.sex == 0 and 2 or 0)
    local displays = Create_Displays[figure.id]
    local display = displays and displays[figure.sex]
    Frame.show(CreateFigureHint, display == nil)
    if display then
        UnitFrame.setDispID(CreateFigure, display)
        -- The figure faces the player.
        UnitFrame.setCurYaw(CreateFigure, 0)
    end
end

-- The figure i (from 1) becomes the chosen one and is revealed.
function Create_Pick(index)
    local figure = Create_Figures[index]
    if not figure then
        return
    end
    Create_Chosen = index
    CreateChar.setProID(figure.id)
    CreateChar.chgSex(figure.sex)
    Create_ShowChoice()
end

-- The next (1) or the previous (-1) figure.
function Create_Choose(step)
    local count = #Create_Figures
    if count == 0 then
        return
    end
    Create_Pick((Create_Chosen + step - 1) % count + 1)
end

-- The figure of the sex (1 male, 0 female) of the chosen profession, or of
-- the first when none is chosen yet.
function Create_ChooseSex(sex)
    local current = Create_Figures[Create_Chosen]
    for index, figure in ipairs(Create_Figures) do
        if figure.sex == sex and (not current or figure.id == current.id) then
            Create_Pick(index)
            return
        end
    end
end

-- Turning the figure left or right while an arrow is held: the one in the
-- frame and the one in the scene.
function Create_Turn(left, on)
    if on then
        UnitFrame.setCRBegin(CreateFigure, left)
        CreateChar.setURotBegin(left)
    else
        UnitFrame.setCREnd(CreateFigure, left)
        CreateChar.setURotEnd(left)
    end
end

function Create_Send()
    if Create_Sent then
        return
    end
    Sample_Click()
    if Create_Chosen == 0 then
        Frame.setText(CreateStatus, "Choose a figure first (Up/Down)")
        return
    end
    local name = Frame.getText(CreateName) or ""
    Create_Sent = name ~= "" and string.len(name) <= 20
    if Create_Sent then
        Frame.setText(CreateStatus, "Creating " .. name .. "...")
    end
    CreateChar.create(name)
end

function Create_Back()
    Sample_Click()
    CreateChar.toSelState()
end

function Create_OnKey(key)
    if key == IK_Enter then
        Create_Send()
    elseif key == IK_Up then
        Create_Choose(-1)
    elseif key == IK_Down then
        Create_Choose(1)
    elseif key == IK_Escape then
        CreateChar.toSelState()
    end
end

function Create_OnEvent(id, arg)
    if id == CLGE_CharCreateError then
        Create_Sent = false
        Frame.setText(CreateStatus, Create_Errors[tonumber(arg)] or ("The server refused the name (" .. tostring(arg) .. ")"))
    elseif id == CLGE_SaveAccount then
        Create_Ready = false
    end
end
