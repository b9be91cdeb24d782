-- Helpers every screen of the sample uses.

-- A text progress bar: "[#####-----] 50%" for a fraction from 0 to 1.
function Sample_Bar(fraction, cells)
    cells = cells or 20
    fraction = tonumber(fraction) or 0
    if fraction < 0 then
        fraction = 0
    elseif fraction > 1 then
        fraction = 1
    end
    local full = math.floor(fraction * cells + 0.5)
    return "[" .. string.rep("#", full) .. string.rep("-", cells - full) .. "] "
        .. math.floor(fraction * 100 + 0.5) .. "%"
end

-- Listens for every event of the list.
function Sample_Listen(frame, events)
    for _, id in ipairs(events) do
        Frame.regGameEvent(frame, id)
    end
end

-- The click of a pressed button (a sound of make_sample_sounds).
function Sample_Click()
    System.playSound("SampleSound.Click")
end
