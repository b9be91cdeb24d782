// The play state's frame: the play-time notices, the countdowns of the
// model, the member objects' frame updates and the timed waits.

#include "InGameState.h"

#include "KLevel.h"
#include "KTerrainSector.h"
#include "KUnit.h"
#include "NetMessage.h"
#include "QueuedBattles.h"
#include "Raise.h"

#include <cmath>

namespace {

// Runs the play state forward by dt seconds and turns waits that run out into interface events.
// While playerUnit is null nothing happens beyond clearing addNodeValue, so every countdown stands
// still until there is a player. Many timers are started elsewhere, for instance by the instance
// game messages, which store a time that Tick then runs. Order matters inside the frame: the
// one-second pulse is advanced before the item lifetimes that test it, and a requested return to
// the login ends the frame before the line change runs.
constexpr uint16_t kTickDiveMessage = 1407;
constexpr uint16_t kTickSurfaceMessage = 456;
constexpr float kTickFloorZ = -5000.0f;
constexpr float kTickRescueZ = 5000.0f;
constexpr float kTickStreamingPeriod = 10.0f;
constexpr float kIndulgeHalfHour = 1800.0f;
constexpr float kIndulgeQuarterHour = 900.0f;
constexpr float kDialogReach = 5.0f;
constexpr float kMailSendWait = 5.0f;
constexpr float kMountUseWait = 2.0f;
constexpr float kCodeAccountQueryWait = 5.0f;
constexpr float kTickMarketIdle = -1.0f;
constexpr int32_t kTickRipplesKept = 8;
constexpr float kTickRippleLife = 3.0f;
// The remaining account time is told every minute below five minutes and
// every five minutes below half an hour.
constexpr int32_t kTickCreditUrgentMinutes = 5;
constexpr int32_t kTickCreditLowMinutes = 30;
constexpr float kTickCreditUrgentInterval = 60.0f;
constexpr float kTickCreditLowInterval = 300.0f;

// Above 0: loses dt, and stops at 0 when it goes below.
template <typename T>
void TickCountDown(T& value, float dt)
{
    if (value > 0) {
        value -= dt;
        if (value < 0)
            value = 0;
    }
}

// The same, but a result of exactly 0 also counts as run out.
void TickCountDownToZero(float& value, float dt)
{
    if (value > 0) {
        value -= dt;
        if (value <= 0)
            value = 0;
    }
}

// Called once per pulse of about a second, so it takes off whole units and not dt. timeValue is
// not clamped: 0.5 becomes -0.5 and then rests, as only values above 0 are lowered.
void TickItemLifetime(ItemInstance* item)
{
    if (!item)
        return;
    if (item->expireTime > 0)
        item->expireTime -= 1;
    if (item->timeValue > 0)
        item->timeValue -= 1.0f;
}

template <size_t N>
void TickSlotLifetimes(OwnedItem (&slots)[N])
{
    for (OwnedItem& slot : slots)
        TickItemLifetime(slot.get());
}

float TickDistance(const KVector& a, const KVector& b)
{
    const KVector d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// A timer whose colour is 1 keeps running at its end; any other closes
// there once, telling the interface.
void TickInstGameTimers(KArray<InstGameTimer>& timers, float dt)
{
    for (InstGameTimer& timer : timers) {
        // A kept timer runs even when inactive and is held at its limit: counting up to 90, it is
        // set back to 90 whenever it passes it, and no close is raised.
        const bool keep = timer.color == 1;
        if (!keep && !timer.active)
            continue;
        bool ended = false;
        if (timer.countUp) {
            timer.timeLeft += dt;
            if (timer.timeLeft >= timer.time) {
                timer.timeLeft = timer.time;
                ended = true;
            }
        } else {
            timer.timeLeft -= dt;
            if (timer.timeLeft <= 0) {
                timer.timeLeft = 0;
                ended = true;
            }
        }
        if (ended && !keep) {
            // Clearing active makes the close come once, since the next frame skips the entry. It
            // stays in the list, where ApplyInstGameTimerOpen can find and restart it.
            timer.active = 0;
            Raise(CLGE_InstGameTimerClose, timer.timerId);
        }
    }
}

// A player wading through water leaves ripples; the list keeps eight, and
// the oldest gives way to a new one only once it is three seconds old.
void TickRipples(KLevel& level, const KTerrainSector* sector, const KUnit& player, float now, float dt)
{
    for (WaterRipple& ripple : level.ripples)
        ripple.age += dt;
    if (!(now - level.lastRippleTime > level.rippleInterval) || !sector || !sector->tile.hasWater)
        return;
    const float water = sector->tile.waterHeight;
    // The surface has to cut the box: with water at 100, a box from 99 to 101 leaves a ripple,
    // while one from 98 to 100 is wholly submerged and leaves none.
    if (!(player.boundBox.min.z <= water && player.boundBox.max.z > water))
        return;
    // Stored before the list is checked, so a ripple refused by a full list still uses up the
    // interval.
    level.lastRippleTime = now;
    if (level.ripples.Count() >= kTickRipplesKept) {
        if (level.ripples[0].age <= kTickRippleLife)
            return;
        level.ripples.RemoveN(0, 1);
    }
    level.ripples.Push({ player.location.x, player.location.y, player.location.z, 0.0f });
}

void TickSendBare(uint16_t id)
{
    NetMessage message(id);
    CurrentPlayServices().SendLocked(message);
}

} // namespace

void InGameState::Tick(float dt)
{
    // The add_node value lasts until the next frame.
    addNodeValue = 0;
    if (!playerUnit)
        return;
    PlayServices& services = CurrentPlayServices();

    TickPlayTime(dt);

    // secondTimer stays above 1 for the rest of the frame that passes it, which lets the lifetime
    // block below run, and is cleared one frame later. With a dt of 0.4 it goes 0.4, 0.8, 1.2 and
    // then 0.4 again, a pulse every third frame.
    if (secondTimer > 1.0f)
        secondTimer = 0;
    secondTimer += dt;

    KLevel* level = playerUnit->level;
    if (level && playerUnit->location.z < kTickFloorZ)
        level->PlaceActor(playerUnit, { playerUnit->location.x, playerUnit->location.y, kTickRescueZ },
                          playerUnit->rotation);

    if (level) {
        const KTerrainSector* sector = level->GetSectorAt(playerUnit->location);
        const bool underWater =
            sector && sector->tile.hasWater && playerUnit->boundBox.max.z < sector->tile.waterHeight;
        if (underWater) {
            // diving holds the state last told to the server, so a message goes out on a change
            // and not in each frame.
            if (diving == 0) {
                diving = 1;
                TickSendBare(kTickDiveMessage);
            }
        } else if (diving == 1) {
            diving = 0;
            TickSendBare(kTickSurfaceMessage);
        }
        TickRipples(*level, sector, *playerUnit, services.RunningTime(), dt);
    }

    regionMap.Update(playerUnit->location);

    if (secondTimer > 1.0f) {
        TickSlotLifetimes(itemSlots);
        TickSlotLifetimes(armoireSlots);
        TickSlotLifetimes(petEquipSlots);
        TickSlotLifetimes(viewedPetEquipSlots);
        // These items are held by value, so an itemId of 0 marks the empty place that a null
        // pointer marks in the slots above.
        for (ItemInstance& item : tradePeerItems) {
            if (item.itemId != 0)
                TickItemLifetime(&item);
        }
        for (StallItemInfo& stall : stallItems) {
            if (stall.item.itemId != 0)
                TickItemLifetime(&stall.item);
        }
        TickSlotLifetimes(myGuild.storage);
    }

    TickSkillCooldowns(dt);

    // Once the wait is over the server time passes the end; a difference
    // taken unsigned would wrap to about 4.29e9 seconds and never end.
    if (wishWellTime > 0) {
        // Worked out anew from the server's clock instead of taking dt off, so it cannot drift.
        // With start 1000, duration 60 and server time 1045, 15 seconds are left; at 1070 the
        // difference is -10 and becomes 0, which ends the wait.
        const int64_t left = int64_t(wishWellStart) + int64_t(wishWellDuration) - int64_t(services.ServerTime());
        wishWellTime = left > 0 ? float(left) : 0.0f;
    }

    TickPetSkillCooldowns(dt);
    for (AcceptedQuest& quest : acceptedQuests)
        TickCountDown(quest.timer, dt);
    TickActiveStates(dt);

    for (auto& node : QueuedBattles) {
        BattlePrepareEntry& battle = node.value;
        // The last running frame may leave the time slightly below 0; the frame after sets it to
        // -1, where it rests.
        if (battle.prepareTime > 0)
            battle.prepareTime -= dt;
        else
            battle.prepareTime = -1;
    }

    if (duelState != 0) {
        if (duelPrepareTime > 0) {
            duelPrepareTime -= dt;
            if (duelPrepareTime < 0)
                duelPrepareTime = 0;
        } else {
            duelSecondTimer += dt;
            if (duelSecondTimer > 1.0f) {
                Raise(CLGE_DuelPrepare, Trunc(duelPrepareTime + 1.0f));
                duelSecondTimer = 0;
            }
        }
        TickCountDown(duelTime, dt);
    }

    TickCountDown(onlineRewardTime, dt);
    TickCountDown(ppTime, dt);
    // The count value of each enum stands for no work in progress, as item 0 does for production,
    // and the matching timer is then left alone.
    if (myGuild.buildingInProgress != kGuildBuildingCount)
        TickCountDown(myGuild.buildTimeLeft, dt);
    if (myGuild.technicInProgress != kGuildTechnicCount)
        TickCountDown(myGuild.technicTimeLeft, dt);
    if (myGuild.produceItem != 0)
        TickCountDown(myGuild.produceTimeLeft, dt);
    if (myGuild.inBattle)
        TickCountDown(myGuild.battleTimeLeft, dt);
    for (PetInfo& pet : pets)
        TickCountDown(pet.possessionValue, dt);
    for (auto& node : npcLoot)
        TickCountDown(node.value.rollTimeLeft, dt);

    // Counts up, unlike the market waits. If the pending flag is still set after five seconds the
    // sending counts as failed, and flag and timer are reset for the next mail.
    if (mailSendPending) {
        mailSendTimer += dt;
        if (mailSendTimer > kMailSendWait) {
            mailSendTimer = 0;
            mailSendPending = 0;
            Raise(CLGE_MailSndFail);
        }
    }

    if (marketIssueTimer > 0) {
        marketIssueTimer -= dt;
        if (marketIssueTimer < 0) {
            marketIssueTimer = kTickMarketIdle;
            Raise(CLGE_MarketIsFaild);
        }
    }
    TickCountDown(lotteryTime, dt);
    TickCountDown(ptSkillTime, dt);
    TickCountDown(worldBossOpenTime, dt);
    int32_t which = 0;
    // The event carries the position in this list, 0 for the buyout and 1 for the cancel, so the
    // order of the two addresses matters.
    for (float* wait : { &marketBuyoutTimer, &marketCancelTimer }) {
        if (*wait > 0) {
            *wait -= dt;
            if (*wait < 0) {
                *wait = kTickMarketIdle;
                Raise(CLGE_MarketDealFailed, which);
            }
        }
        ++which;
    }

    if (dialogNpcId != 0) {
        // Looked up by id in each frame, as the unit may have gone since the dialog began; a
        // missing unit ends the dialog just as distance does.
        const KUnit* npc = services.FindUnit(dialogNpcId);
        if (!npc || TickDistance(npc->location, playerUnit->location) > kDialogReach) {
            Raise(CLGE_EndUnitAction);
            dialogNpcId = 0;
        }
    }

    if (sharedSkillCooldown != 0) {
        sharedSkillCooldown -= dt;
        if (sharedSkillCooldown < 0) {
            sharedSkillCooldown = 0;
            Raise(CLGE_SkillShareCooldownEnd);
        }
    }

    TickCountDownToZero(gambleTime, dt);
    TickCountDownToZero(rollboxTime, dt);
    for (float& cooldown : requestCooldowns)
        TickCountDownToZero(cooldown, dt);
    TickCountDownToZero(selBeaut.remainTime, dt);
    TickCountDownToZero(selBeautV.remainTime, dt);
    TickCountDownToZero(furnaceTime, dt);
    TickChatWaits();

    UpdateSkillValidity();
    UpdateGroundTargetMarker();
    UpdateTargetMarker();
    UpdateHoverUnit();

    camera.Update(dt);
    moveSync.Tick(dt);
    combatText.Tick(dt);
    camera.UpdateShake(dt);

    // Kept across stays in the world, as the streaming itself is.
    static float lastStreaming = services.RunningTime();
    // Free flight puts the update off without dropping it: lastStreaming stays as it is, so the
    // first frame afterwards passes the test if ten seconds are over.
    if (level && services.RunningTime() - lastStreaming > kTickStreamingPeriod && !camera.freeFly) {
        level->UpdateStreaming(playerUnit->location, false);
        lastStreaming = services.RunningTime();
    }

    // The time first runs to 0 or below, and the close is raised one frame later. A window opened
    // with a time of 0 therefore closes at the next tick.
    if (instGameResultOpen) {
        if (instGameResultTime > 0) {
            instGameResultTime -= dt;
        } else {
            instGameResultOpen = 0;
            Raise(CLGE_InstGameResultClose);
        }
    }
    TickInstGameTimers(instGameTimers, dt);

    TickCountDown(reviveCooldown, dt);
    // Counts up from a small positive start to the limit. 0 means no wait, so whoever starts it
    // has to store a value above 0.
    if (mountUseTimer > 0) {
        mountUseTimer += dt;
        if (mountUseTimer > kMountUseWait)
            mountUseTimer = 0;
    }
    if (codeAccountQueryTimer > 0) {
        codeAccountQueryTimer += dt;
        if (codeAccountQueryTimer > kCodeAccountQueryWait)
            codeAccountQueryTimer = 0;
    }
    if (flowerTimer > 0) {
        flowerTimer -= dt;
        if (flowerTimer < 0) {
            flowerTimer = 0;
            Raise(CLGE_RoseEnd);
        }
    }
    TickCountDown(autoPath.startPointTimer, dt);
    TickCountDown(validateCodeRetryTime, dt);
    TickBoothOrder(dt);
    TickAccountTime(services.RunningTime());
    TickAutoPath(dt);

    if (onlineRewardNumChanged) {
        Raise(CLGE_NotifyOnlineRewardNum, onlineRewardNum);
        onlineRewardNumChanged = 0;
    }

    // The flag is cleared so that this happens once. The return keeps the line change from running
    // after the interface is unloaded and the client state has changed.
    if (BackToLoginRequested) {
        services.UnloadInterface();
        SetClientState(CS_Auth, true);
        BackToLoginRequested = false;
        services.RequestRelogin();
        KeyInputBlocked = true;
        return;
    }
    services.RunLineChange(dt);
    if (passwordForgetTime > 0)
        passwordForgetTime -= dt;
}

void InGameState::TickSkillCooldowns(float dt)
{
    // An ended entry's successor moves into its place and is handled in the
    // same pass.
    for (int32_t i = 0; i < skillCooldowns.Count();) {
        SkillCooldownEntry& entry = skillCooldowns[i];
        // A negative time is passed over without an event and keeps its place, while one of
        // exactly 0 is run and ends in this pass.
        if (entry.remaining < 0) {
            ++i;
            continue;
        }
        entry.remaining -= dt;
        if (entry.remaining <= 0)
            entry.remaining = 0;
        Raise(CLGE_SkillCoolDownGoing, entry.type, entry.remaining);
        if (entry.remaining == 0) {
            // Raised before the removal, because afterwards the reference no longer stands for
            // this entry.
            Raise(CLGE_SkillCooldownEnd, entry.type);
            skillCooldowns.RemoveN(i, 1);
            continue;
        }
        ++i;
    }
}

void InGameState::TickPetSkillCooldowns(float dt)
{
    // Not clamped: the end is raised once, in the frame that crosses 0.
    for (int32_t p = 0; p < pets.Count(); ++p) {
        for (PetSkillSlot* slots : { pets[p].skills, pets[p].specialSkills }) {
            for (int32_t j = 0; j < kPetSkillSlotCount; ++j) {
                float& left = slots[j].cooldown;
                // A cooldown of 0.01 with a dt of 0.016 becomes -0.006, raises its end and fails
                // this test from then on.
                if (left > 0) {
                    left -= dt;
                    if (left <= 0)
                        Raise(CLGE_petSkillCooldownEnd, p, j);
                }
            }
        }
    }
}

void InGameState::TickActiveStates(float dt)
{
    // A state without an end (a negative time) keeps it.
    for (ActiveStateEntry& state : activeStates) {
        if (state.timeLeft >= 0)
            TickCountDown(state.timeLeft, dt);
    }
}

void InGameState::TickAccountTime(float now)
{
    constexpr int32_t kFeePerSecondSetting = 199;
    const int32_t credit = playerUnit->GetInt(IRemainCredit);
    // The credit is multiplied by the setting, which thus acts as seconds per unit of credit: 1200
    // units at 1.0 give 1200 seconds, 20 minutes and kind 2.
    const float seconds = float(credit) * CurrentPlayServices().ServerFloat(kFeePerSecondSetting);
    // Cut towards zero, so 299 seconds are 4 minutes and already urgent. Going through 64 bits
    // keeps the conversion from float defined well past the 32-bit range.
    const int32_t minutes = int32_t(int64_t(seconds / 60.0f));
    int32_t kind = 0;
    creditNoticeInterval = 0;
    if (minutes < kTickCreditUrgentMinutes) {
        creditNoticeInterval = kTickCreditUrgentInterval;
        kind = 1;
    } else if (minutes < kTickCreditLowMinutes) {
        creditNoticeInterval = kTickCreditLowInterval;
        kind = 2;
    }
    if (creditNoticeInterval != 0 && std::fmod(now, creditNoticeInterval) == 0.0f)
        Raise(CLGE_UpdateAccountTime, minutes, credit, kind);
}

// Adds up play time in whole steps and raises a notice on some of them. The timer restarts from 0,
// so the part of a frame beyond a step is dropped, and one long frame makes one step at most.
void InGameState::TickPlayTime(float dt)
{
    if (!IsIndulgeModeOn())
        return;
    indulgeTimer += dt;
    if (indulgeMode == 1 && indulgeTimer >= kIndulgeHalfHour) {
        ++indulgeSteps;
        indulgeSeconds += uint32_t(kIndulgeHalfHour);
        indulgeTimer = 0;
        // Counted from 0, notices come at 1800 and 5400 seconds, while 3600 passes in silence.
        if (indulgeSteps % 2 == 1)
            Raise(CLGE_IndulgeNotice, 1, indulgeSeconds);
    } else if (indulgeMode == 2 && indulgeTimer >= kIndulgeQuarterHour) {
        ++indulgeSteps;
        indulgeSeconds += uint32_t(kIndulgeQuarterHour);
        indulgeTimer = 0;
        // Three steps in four are told: 900, 1800 and 2700 seconds, but not 3600.
        if (indulgeSteps % 4 != 0)
            Raise(CLGE_IndulgeNotice, 2, indulgeSeconds);
    }
}
