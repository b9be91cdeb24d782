-- Helpers every screen of the sample uses.

-- A button's picture for its state: 0 as it is, 1 under the cursor, 2
-- pressed, 3 not to be pressed (the four pictures of Interface.Button). A
-- button at rest shows its resting picture: pressed for the chosen one of a
-- pair, and one that cannot be pressed stays so under the cursor.
Sample_ButtonRest = {}

function Sample_ButtonState(button, state)
    local rest = Sample_ButtonRest[button] or 0
    if state == 0 or rest == 3 then
        state = rest
    end
    Frame.setTexInfoId(button, state)
end

function Sample_SetButtonRest(button, state)
    Sample_ButtonRest[button] = state
    Frame.setTexInfoId(button, state)
end

-- A loading bar's fill cut to the fraction (0 to 1) and its figure in per
-- cent on the label.
function Sample_ShowBar(fill, label, fraction)
    fraction = tonumber(fraction) or 0
    if fraction < 0 then
        fraction = 0
    elseif fraction > 1 then
        fraction = 1
    end
    Frame.setVCutScale(fill, fraction)
    if label then
        Frame.setText(label, math.floor(fraction * 100 + 0.5) .. "%")
    end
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
