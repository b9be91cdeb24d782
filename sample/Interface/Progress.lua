-- The screens shown while the game blocks: the login's data tables and the
-- world's loading. Each shows a headline and a loading bar whose fill
-- CLGE_Loading cuts to the progress.

function Progress_OnLoad(screen, headline, bar, label, text)
    Frame.regGameEvent(screen, CLGE_Loading)
    Frame.setText(headline, text)
    -- The figure shows once a load reports its progress.
    Sample_ShowBar(bar, nil, 0)
    Frame.setText(label, "")
end

function Progress_OnEvent(bar, label, id, fraction)
    if id == CLGE_Loading then
        Sample_ShowBar(bar, label, fraction)
    end
end

function Auth_Headline()
    local world = Login.getLoginServerName()
    if world and world ~= "" then
        return "Logging in to " .. world .. "..."
    end
    return "Logging in..."
end
