-- The screens shown while the game blocks: the login's data tables and the
-- world's loading. Each shows a headline and a bar that CLGE_Loading moves.

function Progress_OnLoad(screen, headline, bar, text)
    Frame.regGameEvent(screen, CLGE_Loading)
    Frame.setText(headline, text)
    Frame.setText(bar, Sample_Bar(0))
end

function Progress_OnEvent(bar, id, fraction)
    if id == CLGE_Loading then
        Frame.setText(bar, Sample_Bar(fraction))
    end
end

function Auth_Headline()
    local world = Login.getLoginServerName()
    if world and world ~= "" then
        return "Logging in to " .. world .. "..."
    end
    return "Logging in..."
end
