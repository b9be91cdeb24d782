-- The message box of a lost connection: the game server closed it while
-- the player was in the world. It holds the keys while it shows; Enter or
-- its OK goes back to the first screen (a logout, which without a server
-- returns there at once).

function Lost_OnLoad(box)
    Lost_Shown = false
    Sample_Listen(box, { CLGE_ServerDisconnected })
end

function Lost_OnEvent(id)
    if id ~= CLGE_ServerDisconnected or Lost_Shown then
        return
    end
    Lost_Shown = true
    Frame.show(LostConnection, true)
    Frame.moveToTop(LostConnection)
    Frame.hookInput(LostConnection)
end

function Lost_OnKey(key)
    if key == IK_Enter or key == IK_Escape then
        Lost_Back()
    end
end

function Lost_Back()
    if not Lost_Shown then
        return
    end
    Sample_Click()
    Frame.unhookInput(LostConnection)
    Frame.show(LostConnection, false)
    System.logout()
end
