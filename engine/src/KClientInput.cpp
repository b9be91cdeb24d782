/*
 * Routes mouse, key, character and input-method events to the interactions first and, when none of
 * them takes the event, to the current controller. OnKey also records presses and releases in
 * keyDown, which TickHeldKeys turns into held events and ReleaseAllKeys into releases.
 * ForwardToController goes straight to the controller, past the interactions.
 */
#include "KClient.h"

#include "KController.h"
#include "KInteraction.h"

namespace {

// Offers an event to the interactions in list order, by index because a
// handler may change the list; true when one took it.
template <typename Offer>
bool OfferToInteractions(KArray<KInteraction*>& interactions, Offer offer)
{
    for (int32_t i = 0; i < interactions.Count(); ++i) {
        if (interactions[i] && offer(*interactions[i]))
            return true;
    }
    return false;
}

} // namespace

void KClient::OnMouseMove(float dx, float dy)
{
    if (OfferToInteractions(interactions, [&](KInteraction& it) { return it.OnMouseMove(dx, dy); }))
        return;
    if (KController* controller = CurrentController())
        controller->OnMouseMove(dx, dy);
}

void KClient::OnKey(int32_t key, int32_t action)
{
    // A code outside the table is still offered, never recorded.
    if (key >= 0 && key < kKeyDownCount) {
        // The table is updated before the event is offered, so a key that an interaction takes
        // still counts as held. An action that is neither press nor release leaves the entry as it
        // was.
        if (action == kKeyPress)
            keyDown[key] = true;
        else if (action == kKeyRelease)
            keyDown[key] = false;
    }
    if (OfferToInteractions(interactions, [&](KInteraction& it) { return it.OnKey(key, action); }))
        return;
    if (KController* controller = CurrentController())
        controller->OnKey(key, action);
}

void KClient::OnKeyHeld(int32_t key, float dt)
{
    if (OfferToInteractions(interactions, [&](KInteraction& it) { return it.OnKeyHeld(key, dt); }))
        return;
    if (KController* controller = CurrentController())
        controller->OnKeyHeld(key, dt);
}

void KClient::OnChar(int32_t code, const char* text)
{
    if (OfferToInteractions(interactions, [&](KInteraction& it) { return it.OnChar(code, text); }))
        return;
    if (KController* controller = CurrentController())
        controller->OnChar(code, text);
}

void KClient::OnImeText(int32_t event, KString text)
{
    // Each consumer gets a copy of its own.
    if (OfferToInteractions(interactions, [&](KInteraction& it) { return it.OnImeText(event, text); }))
        return;
    if (KController* controller = CurrentController())
        controller->OnImeText(event, text);
}

void KClient::TickHeldKeys(float dt)
{
    for (int32_t key = 0; key < kKeyDownCount; ++key) {
        // The entry is read when its turn comes, so a key released by an earlier key's handler
        // gets no held event in this pass.
        if (keyDown[key])
            OnKeyHeld(key, dt);
    }
}

void KClient::ReleaseAllKeys()
{
    for (int32_t key = 0; key < kKeyDownCount; ++key) {
        // Going through OnKey clears the entry and lets the interactions and the controller see an
        // ordinary release.
        if (keyDown[key])
            OnKey(key, kKeyRelease);
    }
}

void KClient::ForwardToController(int32_t first, int32_t second)
{
    if (KController* controller = CurrentController())
        controller->OnForward(first, second);
}
