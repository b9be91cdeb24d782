/*
 * Carries out what the play state and the interface ask of the rest of the client: units,
 * messages, script calls, settings, textures, relation checks, line changes and drawing. The
 * engine is looked up anew on each call that needs it, and when it is missing the call does
 * nothing or returns a neutral value. The state look buffer is the one thing kept here. The two
 * inter-battle calls form a pair: the first stores the home address that the second puts back, and
 * both raise the flag that marks a line change as pending.
 */
#include "EnginePlayServices.h"

#include "AuthState.h"
#include "ChangeLine.h"
#include "KPlatform.h"
#include "KRenderDevice.h"
#include "SystemScriptApi.h"
#include "ClientState.h"
#include "ForceMarkerTable.h"
#include "FrontEndLists.h"
#include "GameSeams.h"
#include "InGameState.h"
#include "KClient.h"
#include "KEngine.h"
#include "KGameEngine.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "KUnit.h"
#include "RelationPolicy.h"
#include "ScriptCall.h"
#include "ScriptHost.h"
#include "StateTable.h"
#include "SystemScriptApi.h"
#include "WingsTables.h"

namespace {

// The play state's neighbours as the game engine has them.
class GameEngineServices final : public PlayServices {
public:
    KUnit* FindUnit(uint32_t unitId) const override
    {
        KGameEngine* engine = GetGameEngine();
        return engine ? engine->FindUnit(unitId) : nullptr;
    }
    KUnit* SpawnUnit(uint32_t unitId, float x, float y, float z, int32_t pitch, int32_t yaw) override
    {
        KGameEngine* engine = GetGameEngine();
        return engine ? engine->SpawnUnit(unitId, x, y, z, pitch, yaw) : nullptr;
    }
    // The caller should treat the pointer as gone after this call and not use it again.
    void RemoveUnit(KUnit* unit) override
    {
        if (KGameEngine* engine = GetGameEngine())
            engine->RemoveUnit(unit);
    }
    void DestroyAllUnits() override
    {
        if (KGameEngine* engine = GetGameEngine())
            engine->DestroyAllUnits();
    }
    void SendLocked(NetMessage& message) override
    {
        if (KGameEngine* engine = GetGameEngine())
            engine->connection.SendLocked(message);
    }
    // The leading :: picks the free function. Without it the method would call itself without end.
    void FireGameEvent(int32_t id, const EventArg* args, int32_t count) override
    {
        ::FireGameEvent(id, args, count);
    }
    // The text is borrowed from the engine's own string, so it is meant for immediate use and not
    // for keeping.
    const char* MyUnitName() const override
    {
        KGameEngine* engine = GetGameEngine();
        return engine ? engine->myUnitName.Text() : "";
    }
    void FireUnitUpdate(int32_t propertyIndex, const EventArg* args, int32_t count) override
    {
        ::FireUnitUpdate(propertyIndex, args, count);
    }
    void CallScriptFunctionBool(const char* name, bool value) override
    {
        // Scripts may not be loaded yet, or no longer; the call is then dropped.
        if (!ScriptState)
            return;
        // The error text is needed by the signature only: a failed script call is ignored and does
        // not disturb play.
        KString error;
        (void)::CallScriptFunctionBool(name, value, error);
    }
    int32_t BossEntry() const override
    {
        const KGameEngine* engine = GetGameEngine();
        return engine ? engine->bossIEntry : 0;
    }
    KGeom* EffectGeom(PlayEffect which) const override
    {
        const KGameEngine* engine = GetGameEngine();
        if (!engine)
            return nullptr;
        // There is no default case, so a value without a case ends at the null below. A new effect
        // needs its own case here to be seen.
        switch (which) {
        case PlayEffect::LevelUp: return engine->updateEffect;
        case PlayEffect::Mount: return engine->mountEffect;
        case PlayEffect::Profession: return engine->profEffect;
        case PlayEffect::MoveDestination: return engine->moveDestEffect;
        case PlayEffect::AttackDamage: return engine->atcDmgEffect;
        case PlayEffect::AttackCritical: return engine->atcCritEffect;
        }
        return nullptr;
    }
    int32_t MouseMoveBlockState() const override
    {
        const KGameEngine* engine = GetGameEngine();
        // With no engine this gives -1, unlike the other integer queries here, which give 0.
        return engine ? engine->mouseMoveBlockState : -1;
    }
    KTexture* ForceMarkerIcon(int32_t profession) const override
    {
        const KString& path = GetForceMarkerPath(profession);
        // A profession without a marker has an empty path, which is answered with null before any
        // object lookup.
        return path.IsEmpty() ? nullptr : Cast<KTexture>(FindObjectByPath(path.Text()));
    }
    KGeom* SoulExtractEffect() const override
    {
        const KGameEngine* engine = GetGameEngine();
        return engine ? engine->soulOKEffect : nullptr;
    }
    KUnitAction* EngineUnitAction(PlayUnitAction which) const override
    {
        const KGameEngine* engine = GetGameEngine();
        if (!engine)
            return nullptr;
        // Only Prepare is tested; any other value gets the attack action.
        return which == PlayUnitAction::Prepare ? engine->prepareAction : engine->attackAction;
    }
    float MoveSetting(PlayMoveSetting which) const override
    {
        const KGameEngine* engine = GetGameEngine();
        if (!engine)
            return 0.0f;
        // A setting without a case reads as 0, the same as having no engine.
        switch (which) {
        case PlayMoveSetting::HeartbeatPeriod: return engine->moveHBFreq;
        case PlayMoveSetting::ForceValidDist: return engine->forceValidDist;
        case PlayMoveSetting::ForceMoveDist: return engine->forceMoveDist;
        }
        return 0.0f;
    }
    float CameraSetting(PlayCameraSetting which) const override
    {
        const KGameEngine* engine = GetGameEngine();
        if (!engine)
            return 0.0f;
        switch (which) {
        case PlayCameraSetting::ZoomSpeed: return engine->camZoomSpeed;
        case PlayCameraSetting::ZoomStep: return engine->camZoomStep;
        case PlayCameraSetting::CurDist: return engine->camCurDist;
        case PlayCameraSetting::RotScale: return engine->camRotScale;
        }
        return 0.0f;
    }
    float ChatInterval() const override
    {
        const KGameEngine* engine = GetGameEngine();
        return engine ? engine->chatInterval : 0.0f;
    }
    int32_t ChatCacheMax() const override
    {
        const KGameEngine* engine = GetGameEngine();
        return engine ? engine->chatCacheMax : 0;
    }
    int32_t ServerInt(int32_t index) const override
    {
        const KGameEngine* engine = GetGameEngine();
        // The range is tested before the table is read, and an index equal to kServerIntCount is
        // already outside. The caller cannot tell a 0 for a bad index from a 0 that the server
        // sent.
        return engine && index >= 0 && index < kServerIntCount ? engine->serverInts[index] : 0;
    }
    float ServerFloat(int32_t index) const override
    {
        const KGameEngine* engine = GetGameEngine();
        // The same range rule as for the integers, with the float table's own size.
        return engine && index >= 0 && index < kServerFloatCount ? engine->serverFloats[index] : 0.0f;
    }
    bool LineChangePending() const override { return ::LineChangePending; }
    bool TakeRequestBudget() override
    {
        KGameEngine* engine = GetGameEngine();
        // With no engine the request is allowed. The script services decide the other way and
        // refuse it, though both draw on the same counter in the engine.
        return !engine || ::TakeRequestBudget(engine->requestsThisSecond);
    }
    bool IsKeyDown(int32_t key) const override
    {
        const KEngine* engine = TheEngine;
        // Each link is tested before the next is followed, so a key reads as up until both the
        // engine and its client exist.
        return engine && engine->client && engine->client->IsKeyDown(key);
    }
    bool IsInterBattle() const override
    {
        const KGameEngine* engine = GetGameEngine();
        return engine && engine->IsInterBattle;
    }
    // Call this once per trip. A second call before PointLineHomeFromInterBattle would store the
    // battle address as the home address, and the way back would be lost.
    void PointLineAtInterBattle(const KString& address, uint16_t port) override
    {
        KGameEngine* engine = GetGameEngine();
        if (!engine)
            return;
        // The home name, address and port must be saved before the next lines overwrite the
        // address and port. If home is port 7000 and the battle server is port 8000, the saved
        // port becomes 7000 and the current port 8000.
        engine->InterBattleToWorldServerName = engine->worldServerName;
        engine->InterBattleToWorldIp = engine->worldServerAddr;
        engine->InterBattleToWorldPort = engine->worldServerPort;
        engine->worldServerAddr = address;
        engine->worldServerPort = port;
        engine->IsInterBattle = true;
        ::LineChangePending = true;
        // The reconnection takes the stored address, not a listed line.
        WorldChosen = false;
        UseChosenLine = false;
    }
    // Relies on an earlier PointLineAtInterBattle, since it copies back whatever that call saved.
    // The saved fields are not cleared afterwards.
    void PointLineHomeFromInterBattle() override
    {
        KGameEngine* engine = GetGameEngine();
        if (!engine)
            return;
        engine->worldServerName = engine->InterBattleToWorldServerName;
        engine->worldServerAddr = engine->InterBattleToWorldIp;
        engine->worldServerPort = engine->InterBattleToWorldPort;
        engine->IsInterBattle = false;
        ::LineChangePending = true;
        // Both choices are dropped for the same reason as on the way out: the address just
        // restored has to be the one used.
        WorldChosen = false;
        UseChosenLine = false;
    }
    KGeom* DuelFlagGeom() const override
    {
        const KGameEngine* engine = GetGameEngine();
        return engine ? engine->duelGeom : nullptr;
    }
    int32_t DesireIconCount() const override
    {
        const KGameEngine* engine = GetGameEngine();
        return engine ? engine->desireIcons.Count() : 0;
    }
    bool MayInteract(const KUnit* player, const KUnit* unit) const override
    {
        // Both pointers are tested first because the policy lookup below reads the unit's
        // location.
        if (!player || !unit)
            return false;
        // The place of the other unit decides which policy applies, not the place of the player.
        // Where no policy is found, interaction is refused.
        const RelationPolicy* policy = RelationPolicyTable::FindAt(unit->location);
        return policy && policy->MayInteract(player, unit);
    }
    bool MayAttack(const KUnit* player, const KUnit* unit) const override
    {
        if (!player || !unit)
            return false;
        InGameState& play = GetInGameState();
        // Unlike MayInteract and MayHelp, a missing policy does not end the matter here: the null
        // is passed on and CanAttack decides, with the force that holds the unit's place as a
        // further input.
        return play.CanAttack(RelationPolicyTable::FindAt(unit->location), player, unit,
                              play.regionMap.ForceAt(unit->location));
    }
    bool MayHelp(const KUnit* player, const KUnit* unit) const override
    {
        if (!player || !unit)
            return false;
        const RelationPolicy* policy = RelationPolicyTable::FindAt(unit->location);
        // A place without a policy allows no help.
        return policy && policy->MayHelp(player, unit);
    }
    KColor RelationColor(const KUnit* player, const KUnit* unit) const override
    {
        // A null unit is caught here, before its location is read, and a null player on the next
        // line. Either one gives opaque white, as does a place without a policy.
        const RelationPolicy* policy = unit ? RelationPolicyTable::FindAt(unit->location) : nullptr;
        return policy && player ? policy->NameColor(player, unit) : kOpaqueWhite;
    }
    KTexture* SelectionRingTexture() const override
    {
        const KGameEngine* engine = GetGameEngine();
        return engine ? engine->selProjTex : nullptr;
    }
    float AutoSelectDistance() const override
    {
        const KGameEngine* engine = GetGameEngine();
        return engine ? engine->autoSelDist : 0.0f;
    }
    float AutoSelectTimeout() const override
    {
        const KGameEngine* engine = GetGameEngine();
        return engine ? engine->autoSelTimeout : 0.0f;
    }
    KTexture* CursorTexture(PlayCursor which) const override
    {
        const KGameEngine* engine = GetGameEngine();
        if (!engine)
            return nullptr;
        switch (which) {
        case PlayCursor::Default: return engine->cursor;
        case PlayCursor::Loot: return engine->lootCursor;
        case PlayCursor::Attack: return engine->attackCursor;
        case PlayCursor::Dialog: return engine->dlgCursor;
        case PlayCursor::TransPoint: return engine->tpCursor;
        }
        return nullptr;
    }
    KTexture* NpcFunctionCursor(int32_t function) const override
    {
        const KGameEngine* engine = GetGameEngine();
        // The function number is used directly as an index, so it is checked against the list's
        // current length; with 5 cursors, 0 to 4 are valid and 5 gives null.
        if (!engine || function < 0 || function >= engine->npcCursors.Count())
            return nullptr;
        return engine->npcCursors[function];
    }
    // The health bar switches come from the attack display flags, not from the engine. They are
    // filled in first so that they are right even when the engine is missing and the other fields
    // keep their defaults.
    PlayOverheadLook OverheadLook() const override
    {
        PlayOverheadLook look;
        const AttackDisplayFlags& bars = GetAttackDisplayFlags();
        look.hpBarsEnabled = bars.openAttack != 0;
        look.hpBarsForAttackable = bars.showAttackable != 0;
        look.hpBarsForOthers = bars.showNotAttackable != 0;
        const KGameEngine* engine = GetGameEngine();
        if (!engine)
            return look;
        look.nameShowDist = engine->nameShowDist;
        look.unitNameFont = engine->unitNameFont;
        look.healthBar = engine->attackHPTex;
        // From here on the look points at the engine's own lists instead of copying them. It must
        // not be kept longer than the engine lives, and later changes to the lists show through
        // it.
        look.pkIcons = &engine->pkIcons;
        look.desireIcons = &engine->desireIcons;
        look.guildIcons = &engine->guildIcons;
        look.guildUnions = &engine->guildUnions;
        look.vipIcons = &engine->vipIcons;
        return look;
    }
    KTexture* NumberTexture(PlayNumberTexture which) const override
    {
        const KGameEngine* engine = GetGameEngine();
        if (!engine)
            return nullptr;
        // As with the effects, a kind without a case here gives null.
        switch (which) {
        case PlayNumberTexture::Normal: return engine->dhNormalTex;
        case PlayNumberTexture::Damage: return engine->dhDmgTex;
        case PlayNumberTexture::MagicDamage: return engine->dhMDmgTex;
        case PlayNumberTexture::Skill: return engine->dhSkillTex;
        case PlayNumberTexture::Heal: return engine->dhHealTex;
        case PlayNumberTexture::SkillPoints: return engine->dhSPTex;
        case PlayNumberTexture::Experience: return engine->dhExpTex;
        case PlayNumberTexture::Critical: return engine->dhCriticalTex;
        case PlayNumberTexture::Miss: return engine->dhMissTex;
        case PlayNumberTexture::OthersMiss: return engine->dhMMissTex;
        case PlayNumberTexture::Block: return engine->dhBlockTex;
        case PlayNumberTexture::Parry: return engine->dhParryTex;
        case PlayNumberTexture::Luck: return engine->dhLuckTex;
        case PlayNumberTexture::Immune: return engine->immueTex;
        case PlayNumberTexture::ScoreModify: return engine->dhInterBattleScoreModifyTex;
        case PlayNumberTexture::ExperienceLabel: return engine->experienceTex;
        case PlayNumberTexture::SkillPointsLabel: return engine->spTex;
        case PlayNumberTexture::HonourLabel: return engine->honorTex;
        case PlayNumberTexture::ScoreLabel: return engine->dhInterBattleScoreFrontTex;
        }
        return nullptr;
    }
    // The look lives in one buffer: valid until the next call, which is all
    // a field reaction needs.
    const UnitStateLook* FindStateLook(int32_t stateId) const override
    {
        // The cast turns a negative id into a very large one, -1 into 4294967295, so it is looked
        // up like any other id.
        const StateInfo* info = GetStateInfo(uint32_t(stateId));
        if (!info)
            return nullptr;
        // Every field is written on each call, so nothing of the previous state's look remains in
        // the buffer.
        m_stateLook.effects[0] = info->cl_eff0;
        m_stateLook.effects[1] = info->cl_eff1;
        // The bone names are borrowed from the state's own record, not copied into the buffer.
        m_stateLook.bones[0] = info->cl_eff_bone0.Text();
        m_stateLook.bones[1] = info->cl_eff_bone1.Text();
        m_stateLook.effectsOnAppear = info->cl_eff_loop;
        // An unnamed animation plays nothing.
        m_stateLook.anim = info->stateAnim == KName() ? "" : info->stateAnim.Text();
        return &m_stateLook;
    }
    bool FindWingsMount(int32_t wingsId, uint32_t& flyMountDisplay) const override
    {
        // For an unknown id the method returns false and leaves flyMountDisplay untouched.
        const WingsCollectInfo* wings = WingsCollectMap.find(wingsId);
        if (!wings)
            return false;
        flyMountDisplay = uint32_t(wings->displayid);
        return true;
    }
    void LoadInterface(const char* fileName) override
    {
        if (KGameEngine* engine = GetGameEngine())
            engine->LoadUi(fileName);
    }
    void DrawFrame() override
    {
        // Both the engine and its client may be missing; drawing is then skipped.
        if (KClient* client = TheEngine ? TheEngine->client : nullptr)
            client->DrawFrame();
    }
    void PresentFrame() override
    {
        KClient* client = TheEngine ? TheEngine->client : nullptr;
        // The render device is tested separately because a client can exist without one. The
        // loading screen is noted below in either case.
        if (client && client->renderDevice)
            client->renderDevice->Present();
        // The play state presents by itself only while the world loads,
        // behind its loading screen, which counts no progress.
        NoteLoadingShown(0);
    }
    void SetLoadBudget(uint32_t bytes) override
    {
        KClient* client = TheEngine ? TheEngine->client : nullptr;
        // The limit goes straight to the device and is not remembered here, so a call made before
        // the device exists has no effect.
        if (client && client->renderDevice)
            client->renderDevice->SetMaxLoadSize(bytes);
    }
    void LoadLevel(const char* name) override
    {
        if (TheEngine)
            TheEngine->LoadLevel(name);
    }
    void ResetLoginRetries() override { LoginRetryCount = 0; }
    // The function returns a reference, so assigning a fresh value resets every field of the wait
    // at once.
    void ClearInstanceMatchWait() override { GetInstanceMatchWait() = InstanceMatchWait {}; }
    // This is the ordinary way out and passes false; the quit forced by the server passes true.
    void QuitProgram() override { RequestQuit(false); }
    void SetInstanceServerLogin(bool toInstance) override
    {
        if (KGameEngine* engine = GetGameEngine())
            engine->connInstSv = toInstance;
    }
    // The number is only stored here.
    void SetEnterGameNumber(uint32_t number) override { LineChangeTicket = number; }
    void UnloadInterface() override { ::UnloadInterface(); }
    // Only raises a flag; the login itself is not started from this call.
    void RequestRelogin() override { ReloginRequested = true; }
    void RunLineChange(float dt) override { ChangeLineStep(dt); }
    KGeom* RouteMarkerGeom() const override
    {
        const KGameEngine* engine = GetGameEngine();
        return engine ? engine->moveDirEffect : nullptr;
    }

private:
    // Mutable because FindStateLook is const yet has to fill it. The service is a single shared
    // object, so two callers cannot each hold a look: the second lookup changes what the first one
    // sees.
    mutable UnitStateLook m_stateLook;
};

class GameEngineInterfaceHost final : public InterfaceHost {
public:
    // frameColors at frameColorId; none when the index is outside the list.
    bool CurrentFrameColors(KColor& front, KColor& back) const override
    {
        const KGameEngine* engine = GetGameEngine();
        // This also covers an empty list, since index 0 is not below a count of 0. On false
        // neither colour is written.
        if (!engine || engine->frameColorId < 0 || engine->frameColorId >= engine->frameColors.Count())
            return false;
        const KChgFrameColor& scheme = engine->frameColors[engine->frameColorId];
        front = scheme.frontGroundColor;
        back = scheme.backGroundColor;
        return true;
    }
    bool UpdateStateCursor() override
    {
        KGameEngine* engine = GetGameEngine();
        return engine && engine->UpdateStateCursor();
    }
    // Tests the state index only; it does not ask whether a current state object exists.
    bool InPlayState() const override { return IsClientState(CS_InGame); }
};

} // namespace

InterfaceHost& GetEngineInterfaceHost()
{
    static GameEngineInterfaceHost host;
    return host;
}

// The object is built on the first call and lives until the program ends, so callers may keep the
// reference.
PlayServices& GetEnginePlayServices()
{
    static GameEngineServices services;
    return services;
}
