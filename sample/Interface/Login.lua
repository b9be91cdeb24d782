-- The login screen. The launcher names the world on the command line; when
-- the world list arrives that world (or else the first one) is offered in
-- the panel, and Enter or a click on "Connect" joins it; Escape or "Quit"
-- ends the game. The screen stands still until then.

function Login_OnLoad(screen)
    Login_World = nil
    Login_Joining = false
    Sample_Listen(screen, { CLGE_LoginGetServerList, CLGE_LoginGetServerListRetry,
                            CLGE_LoginGetServerListError, CLGE_ServerConnFailed })
    Frame.hookInput(screen)
end

-- The world the launcher chose when the list has it, else the first world.
function Login_FindWorld()
    local wanted = Login.getLoginServerName()
    local first = nil
    for i = 0, (Login.getGameLineNum() or 0) - 1 do
        local name = Login.getGameServerName(i)
        if name and name ~= "" then
            if name == wanted then
                return name
            end
            first = first or name
        end
    end
    return first
end

function Login_OnEvent(id)
    if id == CLGE_LoginGetServerList then
        Login_World = Login_FindWorld()
        if Login_World then
            Frame.setText(LoginWorld, Login_World)
            Frame.setTexInfoId(LoginWorld, 1)
            Frame.setText(LoginStatus, "Enter or Connect joins " .. Login_World)
        else
            Frame.setText(LoginStatus, "The world list names no world")
        end
    elseif id == CLGE_LoginGetServerListRetry or id == CLGE_LoginGetServerListError then
        Frame.setText(LoginStatus, "The world list cannot be fetched")
    elseif id == CLGE_ServerConnFailed then
        Login_Joining = false
        Frame.setText(LoginStatus, "Cannot reach " .. (Login_World or "the world") .. " - Enter tries again")
    end
end

-- Joins the chosen world once; the login state follows the server's answer.
function Login_Join()
    Sample_Click()
    if Login_Joining or not Login_World then
        return
    end
    Login_Joining = true
    Frame.setText(LoginStatus, "Connecting to " .. Login_World .. "...")
    Login.selGameInfo(Login_World)
end

function Login_Quit()
    Sample_Click()
    Login.exitLogin()
end

function Login_OnKey(key)
    if key == IK_Enter then
        Login_Join()
    elseif key == IK_Escape then
        Login_Quit()
    end
end
