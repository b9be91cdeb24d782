-- The character creation: the figures of the professions, chosen in turn
-- with Up and Down (each profession male, then female), the name typed in
-- the line below, Enter to create, Escape to go back to the selection. The
-- server's refusal is shown; its consent flies back to the selection.

Create_Sexes = { [1] = "male", [0] = "female" }
-- The names the state refuses itself, and the server's.
Create_Errors = { [1] = "Type a name first", [2] = "The name is too long", [3] = "That name is taken" }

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
    Frame.setText(CreateLook, "Up/Down: choose a figure")
    Frame.setText(CreateStatus, "Type a name, Enter: create    Escape: back")
    Create_Ready = true
end

-- The figure i (from 1) becomes the chosen one and is revealed.
function Create_Choose(step)
    local count = #Create_Figures
    if count == 0 then
        return
    end
    Create_Chosen = (Create_Chosen + step - 1) % count + 1
    local figure = Create_Figures[Create_Chosen]
    CreateChar.setProID(figure.id)
    CreateChar.chgSex(figure.sex)
    Frame.setText(CreateLook, figure.name .. ", " .. Create_Sexes[figure.sex])
end

function Create_Send()
    if Create_Sent then
        return
    end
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
