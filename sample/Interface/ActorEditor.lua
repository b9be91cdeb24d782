-- The actor viewer. The hero (display 1) stands in front of the camera; the
-- hero's action package "heroacts" is opened and its walk played in a loop.
-- Tab chooses the next action and plays it, Enter plays the chosen one again.

Viewer_Actions = { "heroacts" }

function Viewer_OnLoad(screen)
    Viewer_Current = 0
    Sample_Listen(screen, { CLGE_EUnitActionsUpdate })
    Frame.hookInput(screen)
    -- The hero is made ten units ahead of the viewer's camera, high over
    -- its stage, and stands on the stage's floor there.
    EditorActor.createEditUnit()
    EditorActor.openActionPackage(Viewer_Actions[1])
    -- The walk, when the package has it.
    for i = 0, (EditorActor.getUnitActionNum() or 0) - 1 do
        if EditorActor.getUnitActionInfo(i) == "Walk" then
            Viewer_Current = i
        end
    end
    Viewer_Play()
end

-- The package's actions, the chosen one marked.
function Viewer_Show()
    Frame.setText(ViewerPackage, "Actions of " .. (EditorActor.getUnitActionPkgName() or "no package"))
    for i = 0, 1 do
        local name = EditorActor.getUnitActionInfo(i)
        local text = name and ((i == Viewer_Current and "> " or "   ") .. name) or ""
        Frame.setText(Frame.getFrame("ViewerAction" .. i), text)
    end
end

function Viewer_Play()
    EditorActor.setUnitAction(Viewer_Current)
    EditorActor.ActionGo(Viewer_Current, true)
    Viewer_Show()
end

function Viewer_OnEvent(id)
    if id == CLGE_EUnitActionsUpdate then
        Viewer_Show()
    end
end

function Viewer_OnKey(key)
    local count = EditorActor.getUnitActionNum() or 0
    if key == IK_Tab and count > 0 then
        Viewer_Current = (Viewer_Current + 1) % count
        Viewer_Play()
    elseif key == IK_Enter then
        Viewer_Play()
    end
end
