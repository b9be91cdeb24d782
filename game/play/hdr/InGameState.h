#pragma once
// InGameState: client state 4, play. Besides being a state it is the one
// place where the client keeps its model of the logged-in game: the player's
// unit and target, the items, skills and quests, the social lists, the
// guild, pets and booths, the market and mall pages and the values of the
// many smaller features. Message handlers write the model; the interface's
// script functions read it (and some write it) after IsClientState(CS_InGame)
// answers true.
//
// There is exactly one, made at program start (GetInGameState): its
// constructor stores it as entry 4 of the client state table, and it lives
// until the program ends. It is neither copied nor assigned; its model is
// grouped into the feature sub-records it derives from, each with a Reset
// that puts its members back to how the play state was made (lists and
// maps empty, owned records freed, references null, numbers 0, and
// guildQuestsAllDone 1). Entering and leaving play call them.
//
// The play state owns every list, map, text and record it holds; units
// belong to the game engine's unit map and actors to the level, so members
// that name those are references only. Main thread only.

#include "AutoPathState.h"
#include "ClientState.h"
#include "FeatureModel.h"
#include "GuildModel.h"
#include "ItemModel.h"
#include "KCombatText.h"
#include "KCameraController.h"
#include "KHotkeyTable.h"
#include "KMoveSync.h"
#include "KRegionMap.h"
#include "MarketModel.h"
#include "PetModel.h"
#include "PlayerModel.h"
#include "ProgressModel.h"
#include "SkillUse.h"
#include "SocialModel.h"

#include <cstdint>
#include <vector>

class InGameState;
class KUnit;
class RelationPolicy;
struct SkillInfo;
struct ActionPath;
struct PlayOverheadLook;

// Money outside 0..kMaxMoney is ignored when received and read as 0.
constexpr int64_t kMaxMoney = 1000000000000;

// Unit properties 0 to 803 may have a reaction; the last one (804) has none.
constexpr int32_t kUnitFieldHandlerCount = 804;

// A reaction to a change of one unit property, run after the unit's slot
// holds the new value: the property's previous and new 32-bit values (read
// as integer or float as the property is), and whether the value came with
// the unit entering view.
using UnitFieldHandler = void (InGameState::*)(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);

struct UnitFieldHandlerTable {
    UnitFieldHandler entries[kUnitFieldHandlerCount] {};
};

class InGameState final : public ClientState,
                          public PlayerModel,
                          public ItemModel,
                          public ProgressModel,
                          public SocialModel,
                          public GuildModel,
                          public MarketModel,
                          public PetModel,
                          public FeatureModel {
public:
    // Stores the new state as entry 4 of the client state table.
    InGameState();
    InGameState(const InGameState&) = delete;
    InGameState& operator=(const InGameState&) = delete;

    /// \name The client state's operations
    // Starts a stay in the world: every member back to its starting value
    // (lists and maps empty, owned records freed, -1 for "none" where the
    // model has one), the camera linked, the unit field table emptied.
    // Raises no event.
    void Enter() override;
    // Ends the stay: frees everything it built, destroys every unit of the
    // world, keeps QueuedBattles only when all of it is the leaving
    // character's, and clears the client's dead-view flag.
    void Leave() override;
    // RegisterInGameHandlers into messageHandlers.
    void RegisterHandlers() override;
    // The per-frame update: the movement sync.
    void Tick(float dt) override;
    // The play state's console words (ConsoleWords.cpp): true when the
    // first word is one of them, whatever follows; false for any other line.
    bool Exec(const char* line) override;
    // The 2D pass: the names, bars and icons over the units near the
    // player, the combat numbers and any pending verification picture
    // (InGameStateRender.cpp). Nothing without a player unit.
    void Render(KCanvas* canvas) override;

    /// \name The model
    // Every sub-record back to how the play state was made.
    void ResetModel();

    /// \name Relations
    // NOTE: CanAttack is defined beside the relation policies in the game
    // engine's library.
    // Whether the attacker may attack the target under the policy; false
    // when any of the three is null. A totem (ICurTotemOwnerGUID set) is
    // judged by its owner, and an owner out of view gives true.
    bool CanAttack(const RelationPolicy* policy, const KUnit* attacker, const KUnit* target,
                   int32_t regionForce) const;
    // True when a is the player's unit (as the unit map knows it) and some
    // member of the player's group, respectively team, is unit b
    // (PlayLookups.cpp).
    bool IsInMyGroup(const KUnit* a, const KUnit* b) const;
    bool IsInMyTeam(const KUnit* a, const KUnit* b) const;

    /// \name Units in view (UnitViewMessages.cpp)
    // Runs after a property's new value is in the unit's slot (oldValue
    // and newValue are the slot's bits before and after): the state slot's
    // effects and animation, the NPC look-at rule, then the property's
    // reaction, if it has one. appearing: the value came with the unit
    // entering view.
    void ApplyUnitFieldChange(KUnit* unit, int32_t propertyIndex, uint32_t oldValue, uint32_t newValue,
                              bool appearing);
    // CLGE_UnitUpdate and the property's unit-update event, for the
    // player's unit, a group member (by its extra value) and the target
    // only; nothing without a player unit.
    void NotifyUnitUpdate(uint32_t unitId, int32_t propertyIndex, int32_t integer, float real);
    // Lets go of every reference the play state holds to a unit about to
    // be destroyed (the player, target, hover, boss and camera units).
    void ForgetUnit(const KUnit* unit);

    /// \name Unit field reactions (UnitFieldReactions.cpp)
    // Empties unitFieldHandlers and stores the reactions.
    void InstallUnitFieldHandlers();

    /// \name Relation and membership queries (RelationQueries.cpp)
    // Byte-for-byte comparisons with the block list and the instant-message
    // partners.
    bool IsBlocked(const char* name) const;
    bool HasImChat(KString name) const;
    // The dialogue NPC when it is in view and offers the service of NPC
    // function bit (0..95); null otherwise.
    KUnit* GetServiceNpc(int32_t functionBit) const;
    // True, restarting the wait, once chatInterval seconds have passed since
    // the last chat line; otherwise CLGE_ChatTooFast and false.
    bool CanSendChat();
    // money when it lies in 0..kMaxMoney, else 0.
    int64_t GetMoney() const;
    // False outside 0..255.
    bool GetGafBit(int32_t bit) const;
    // 0 outside 0..11.
    int32_t GetGuildTechnicLevel(int32_t technic) const;
    // Applies the client's hidePlayers to the players, flagged NPCs and
    // other players' pets in view; group and team members stay shown.
    void UpdateNearbyPlayers();
    // Fills autoSelectUnits with the living units the player may attack
    // within the search radius (autoSelectInfo), nearest to the player
    // first. A centre of -10000 on every axis becomes the player's place.
    void AutoSelectUnit();

    // ---- Requests and skills -------------------------------------------

    /// \name Exit, control and GM requests (Requests.cpp)
    // Each sends its message in the request kit's shape (RequestKit.h);
    // a failed gate or check sends nothing.
    // 27: the value and the text.
    void RequestGmLevel(int32_t value, const char* text);
    // 1215: the text; null is sent empty.
    void RequestGmCommand(const char* text);
    // 1130 while the player is dead.
    void RequestRevive(int32_t kind);
    // 1195 once per exit: nothing while exitRequested is set; afterwards
    // exitRequested is 1 and exitMode the mode (1 exit, 0 logout). After the
    // server went (serverDisconnected), a logout returns to the server list
    // at the next tick and an exit closes the client.
    void RequestExit(int32_t mode);
    // 269 only while an exit is under way.
    void RequestLogoutNow();
    // 1108 once to stop a change of server line (its step back to 0), and
    // once more to stop an exit under way, which is then forgotten.
    void RequestExitCancel();
    // 953, 17, 1452 with a living player; 17 also needs the moving pawn
    // (the mount, else the player) standing or walking on the ground.
    void RequestSwitchTools();
    void RequestSwitchSitState();
    void RequestSwitchFashionShow();
    // 416 and 271, without checks.
    void RequestStartAttack();
    void RequestStopAttack();
    // 20 with the word holding the bit when setting it changes the word;
    // nothing for a bit outside 0..255.
    void RequestSetGaf(int32_t bit);
    // Every GAF word to 0, one 20 per word, words 0 to 7 in order.
    void ClearGaf();
    // 1437 when the value suits the kind (1 a bag item's itemId, 2 an
    // instId of the equipment or the bags, 3 a usable skill, 4 0..7); false
    // without sending otherwise. Kind 3 also takes the skill off
    // firstLearnedSkills.
    bool RequestShortCutChange(uint8_t barSlot, uint8_t kind, uint32_t value);

    /// \name The skill-use check (SkillCheck.cpp)
    // Whether the player could cast the skill now, with the server's codes,
    // tested in a fixed order; changes nothing.
    SkillCheckResult CheckSkillUse(const SkillInfo& skill) const;
    // Once per frame: re-checks every learned skill, raising
    // CLGE_SkillInvalid and CLGE_SkillValid as it gains or loses the health
    // and mana codes, and keeps the result on the entry.
    void UpdateSkillValidity();
    // The learned entry of the skill; null when it is not learned.
    LearnedSkillEntry* FindLearnedSkill(uint16_t skillId);
    const LearnedSkillEntry* FindLearnedSkill(uint16_t skillId) const;

    /// \name Skill requests (SkillRequests.cpp)
    // Casts a learned skill (1168, or 873 in self-cast mode); a
    // ground-targeted one arms on its first use and casts with its point
    // (508) on the second. False when the skill cannot be used at all.
    bool UseSkill(uint16_t skillId, bool direct);
    // Casts a skill of the pet-trainer set.
    void UsePTSkill(uint16_t skillId);
    // Casts the skill of the item in the slot and uses the item (945);
    // phase 1 marks the item, phase 2 confirms a marked one.
    bool UseItemSkill(uint16_t skillId, int32_t slot, int32_t phase);
    // 241 while a skill is being prepared; forgets any armed skill.
    void RequestSkillCancel();
    // 122 once per permission (petCastArmed); kind 0 a normal, 1 a special
    // skill of the pet whose slotId is petId.
    void RequestPetCastSkill(uint8_t petId, uint8_t skillIndex, uint8_t kind);
    // 1305, or 700 at the guild-skill NPC for a guild skill, when the
    // player meets the next level's needs.
    void LearnSkill(uint16_t skillId);
    // 736 without checks.
    void RequestGuildTechnicLearn(uint16_t technicId);
    // The steps the casts share. ArmGroundSkill answers true when a
    // ground-targeted skill was only armed (nothing more to send); on its
    // second use it sends the point (508) and answers false. CastSkill arms,
    // then sends the cast message and starts the shared cooldown.
    bool ArmGroundSkill(const SkillInfo& skill, uint16_t skillId);
    void CastSkill(const SkillInfo& skill, uint16_t skillId, uint16_t castMessage);
    void StartSharedSkillCooldown();
    // Forgets the armed ground skill and the item whose skill was in use.
    void ForgetItemSkill();

    /// \name Skill messages (SkillMessages.cpp)
    // Every learned skill's working cooldown, range and preparation time
    // from its columns and the modifiers of the learned skills.
    void RecomputeSkillWorkingValues();
    // A frame of the states on the player: each time left counts down to
    // 0; a state without an end keeps its negative time.
    void TickActiveStates(float dt);
    // The pets' skill cool-downs; raises the end of each.
    void TickPetSkillCooldowns(float dt);

    // ---- End of requests and skills ------------------------------------

    // ---- Items: bag queries, category lists and item requests ----

    /// \name Bag queries (ItemQueries.cpp); none changes anything
    // The item in the slot; null for an empty slot and outside 0..249.
    ItemInstance* ItemAt(int32_t slot) const;
    // The empty slots of the base bag, plus those of the usable part (the
    // first capacity slots) of each extension bag whose bag item is there.
    int32_t CountEmptyBagSlots() const;
    // How many more of the item fit in the bags: 0 for an id without a
    // record; CountEmptyBagSlots for an item that does not stack;
    // otherwise stack_max per empty usable bag slot plus the room left on
    // each stack of the same item there.
    int32_t GetFreeRoomForItem(int32_t itemId) const;
    // The stack counts of the items in slots 0-129 of that subclass.
    int32_t CountBagItemsByType(int32_t subclass) const;
    // The occupied slots among 0-129 whose item class (the subclass's upper
    // 16 bits) is itemClass.
    int32_t CountBagItemsByClass(int32_t itemClass) const;
    // All 20 slots of the bag item's range are empty, whatever its
    // capacity; false for a slot other than 26..29.
    bool IsBagEmpty(int32_t bagSlot) const;
    // The item in the slot is a bag (capacity above 0).
    bool IsBagWithCapacity(int32_t slot) const;
    // False without a player unit and from 150 + IBankCapacity on; an
    // extension bag slot only within the usable part of a present bag.
    bool IsSlotUsable(int32_t slot) const;
    // The item in the slot lists the equipment position among its slots.
    bool CanEquipAt(int32_t slot, int32_t position) const;
    // A worn item (slots 0-25) blocks the equipment position.
    bool IsItemLocked(int32_t position) const;
    // The item in the slot blocks no position, or one of those it blocks
    // is empty.
    bool HasFreeLockedSlot(int32_t slot) const;

    /// \name The item category lists (ItemQueries.cpp)
    // Mode 1 adds the bag slot (26..129) to its item's category list, mode
    // 0 removes it, each raising the list's event when the list changes.
    void IndexItemSlot(int32_t slot, int32_t mode);

    /// \name Item requests (ItemRequests.cpp)
    // Each checks in a fixed order and sends one message, or refuses,
    // raising at most one event; none moves an item itself.
    // 1158 when the slot rules allow the move (reasons of a refusal in
    // CLGE_ItemSwapFailed); force sends at once. True when sent.
    bool SwapItem(int32_t from, int32_t to, bool force);
    // 584: destroys the item in the slot. True when sent.
    bool RequestItemDelete(int32_t slot);
    // Uses the item: an event for the items the interface handles itself,
    // 945 for an item skill, or the arming of its ground-targeted skill.
    bool UseItem(int32_t slot);
    // 1308 at the shop when every purchase condition holds, or at the guild
    // trader when the guild's trade money covers the price.
    void BuyItem(uint16_t itemId, uint16_t count);
    // 67: buys back the item last sold (itemRevokeInfo) at the shop.
    void RequestItemRevoke();
    // 936: sells count of the slot's stack at the shop or guild trader.
    void RequestItemSell(int32_t slot, int32_t count);
    // 1189: moves count of the stack in from onto to.
    void RequestItemSplit(int32_t from, int32_t to, int32_t count, bool force);
    // Puts the bag slot (30..129) aside for dismantling.
    bool AddDisItem(int32_t slot);

    // ---- End of the items block ----
    /// \name Targeting and pointer input (Targeting.cpp)
    // Makes the unit (null: none) the target. A change stops the old
    // target's selection action, turns it back to the rotation it had before
    // it faced the player, sends 607 and raises the selection events; the
    // marker, the dialogue NPC and the loot events follow also when the unit
    // is the target already. interact (a click's select mode): a unit with
    // loot stops there, an attackable one is attacked, a near NPC opens
    // dialogue and a creature turns to face the player.
    void SelectTarget(KUnit* unit, uint8_t interact);
    // Clears the target, then selects the next unit around the player that
    // the kinds of GetSelectUnitTypeMask allow, nearest first; the
    // candidates are gathered again after the engine's timeout.
    void AutoSelectTarget();
    // The turning ring under the target; destroyed without one.
    void UpdateTargetMarker();
    // The circle at the ground point of the skill waiting for one; it keeps
    // its place while the cursor points at nothing.
    void UpdateGroundTargetMarker();
    // Destroys both markers; their level is about to go (leaving play, or
    // entering another level).
    void DestroyTargetMarkers();
    // Finds the unit under the cursor (hoverUnit), makes it glow in its
    // relation colour, and answers it (null: none).
    KUnit* UpdateHoverUnit();
    // The camera drag: the right button turns the character while moving.
    void OnMouseMove(float dx, float dy) override;
    // Mouse buttons drive the camera; F12 hides the players around; every
    // other key goes to the key bindings unless moveInputBlocked.
    void OnMouseButton(int32_t key, int32_t action);
    void OnKey(int32_t key, int32_t action) override;
    // The cursor over hoverUnit: loot, attack, dialogue, transfer or the NPC
    // function's own; false when the default cursor should show.
    bool UpdateCursor() override;

    // The ride along an action path: the way's path record (none when the
    // table lacks it), and whether the movement sender should start it.
    ActionPath* currentActionPath { nullptr };
    uint8_t actionPathStartPending { 0 };
    // The add_node console word's value; the next frame forgets it.
    uint8_t addNodeValue { 0 };

    /// \name Lookups of the play state's lists (PlayLookups.cpp)
    // Each answers the position of the first matching entry, -1 for none.
    int32_t FindSoulState(uint8_t key) const;
    int32_t FindStallItem(uint8_t boothSlot) const;
    int32_t FindStallPet(uint32_t boothSlot) const;
    int32_t FindBoothItemSlot(uint8_t bagSlot) const;
    int32_t FindBoothPetSlot(uint8_t petSlot) const;
    // The pet's slotId, -1 for an index outside pets.
    int32_t GetPetSlotId(int32_t index) const;
    bool IsValidPetIndex(int32_t index) const;
    // Some pet is summoned (cState 1).
    bool HasSummonedPet() const;
    bool HasPetInSlot(int32_t slotId) const;
    // The first record with the key; null when none.
    BoothInfo* FindBooth(uint32_t ownerId);
    UnitVipIconEntry* FindUnitEntry(uint32_t unitId);
    AchievementInfo* FindAchievement(uint16_t id);
    AchievementInfo* FindAchievementCounter(uint16_t id);
    // Frees the unit's VIP icon entry; nothing without one.
    void RemoveUnitEntry(uint32_t unitId);
    // The achievement's id at the index; 0 outside the list.
    uint16_t GetAchievementId(int32_t index) const;
    // The loot mark of the unit, when in view, for the loot list (null: none).
    void UpdateUnitLootEffect(uint32_t unitId, const LootEntry* loot);
    // Every 5 seconds while booths are known: the booths of the nearest
    // owners first, those out of view last.
    void TickBoothOrder(float dt);
    // The console words test_action and add_node.
    void SetTestActionPath(int32_t wayId);
    void SetAddNodeValue(int32_t value);
    // ---- Group, team, trade and duel ---------------------------------

    /// \name Trade, group, team and duel requests (SocialRequests.cpp)
    // Each sends its one message in the request kit's shape (RequestKit.h)
    // only when its checks pass; a failed check sends nothing and raises
    // at most one event. A null name is empty; the player's own name
    // (myUnitName) is never invited. The leader's requests need the player
    // to lead the party and, where they name one, a member.
    // name: the partner; unitId: its unit, 0 when unknown.
    void RequestTradeInvite(const char* name, uint16_t unitId);
    void RequestTradeAccept(const char* inviter);
    void RequestTradeDecline(const char* inviter);
    // Offers the bag item of slot (30..129) at trade position 0..5; true
    // when sent.
    bool RequestTradeAddItem(int32_t slot, int32_t position);
    // Takes back the item of trade position 0..5; true when sent.
    bool RequestTradeDelItem(int32_t position);
    void RequestTradeAddMoney(int64_t money);
    void RequestTradeLock();
    // Sets tradeConfirmState: once per trade.
    void RequestTradeConfirm();
    void RequestTradeCancel();
    void RequestGroupInvite(const char* name);
    void RequestGroupAccept(const char* inviter);
    void RequestGroupDecline(const char* inviter);
    void RequestGroupUninvite(const char* member);
    void RequestGroupLeave();
    void RequestGroupChangeLeader(const char* member);
    // method 0..3 (ELootMethodMax excluded), colour 0..5.
    void RequestGroupChangeLoot(int32_t method);
    void RequestGroupChangeLootColor(int32_t colour);
    void RequestGroupAcceptJoin(const char* name);
    void RequestGroupDeclineJoin(const char* name);
    void RequestTeamInvite(const char* name);
    void RequestTeamAccept(const char* inviter, uint32_t value);
    void RequestTeamDecline(const char* inviter);
    void RequestTeamUninvite(const char* member);
    void RequestTeamLeave();
    void RequestTeamChangeLeader(const char* member);
    void RequestTeamAddSubLeader(const char* member);
    void RequestTeamDelSubLeader(const char* member);
    void RequestTeamChangeLoot(int32_t method);
    void RequestTeamChangeLootColor(int32_t colour);
    void RequestDuelInvite(const char* name, uint8_t kind);
    void RequestDuelAccept(const char* inviter);
    void RequestDuelDecline(const char* inviter);
    void RequestDuelAddChipMoney(int64_t money);
    // Sets duelChipState: once per duel.
    void RequestDuelConfirmChip();
    void RequestDuelCancelChip();
    // Declines a guild or group battle invitation; sent unchecked.
    void RequestInviteDecline(const char* first, const char* second);

    // ---- End of group, team, trade and duel --------------------------
    // ---- Chat, mail, mall and lists ---------------------------------------

    /// \name Chat, mail, mall and service requests (ChatRequests.cpp)
    // A game log line in the chat log and in gameLog, each held to
    // chatCacheMax lines.
    void AddGameLog(int32_t kind, const KString& text);
    // The chat channels. Each needs a text; the player's own line goes into
    // the chat log except on the team and word channels (and on the union
    // channel while the guild is unknown). An empty receiver is none.
    void RequestChatPrivate(const KString& receiver, const KString& text);
    void RequestChatGroup(const KString& text);
    void RequestChatGuild(const KString& text);
    void RequestChatYell(const KString& text);
    void RequestChatUnion(const KString& text);
    void RequestChatTeam(const KString& text);
    void RequestChatWord(const KString& text);
    void RequestInquiryNpc();
    // The partner's unread lines are seen: out of imChatPartners, and
    // CLGE_IMUpdateNewChat with the count left. Nothing for another name.
    void ActivateImChat(const KString& name);
    // Takes the attachments of mails[mailIndex]; nothing when it has none.
    void RequestMailReceive(int32_t mailIndex);
    // Asks the server about the receiver before outgoingMail is posted.
    void RequestMailSend(const KString& receiver);
    // Posts outgoingMail after the server's receiver check; refuses with an
    // event when there is none, the money is short or a listed slot is empty.
    void RequestMailPost();
    // Asks the server about the receiver before the cart is bought for them.
    void RequestMallDonate(const KString& receiver);
    void RequestMallBuyCart(const KString& receiver);
    void ClearMallCart();
    void RequestMarketQueryByGuid(uint32_t id);
    void RequestExchangeQueryBrief();
    void RequestExchangeQueryDetail(uint16_t exchangeId);
    // The chosen exchange (exchangeDetail) count times.
    void RequestExchangeSubmit(uint16_t count);
    void RequestMasterValueReward(uint8_t choice);
    void RequestArenaIsDarkDragon();
    // The achievements whose table record has this category, byte for byte.
    int32_t CountAchievementsByType(const KString& type) const;

    /// \name Lists and instant messages (PlayLists.cpp)
    // Keeps the line in the partner's history (opened), then sends it.
    void RequestImChatSend(const KString& partnerName, const KString& text);
    // The latest completed achievement first.
    void SortAchievements();

    /// \name Quests (QuestMessages.cpp)
    // Hides the quest mark of every NPC of npcQuestOffers in view and asks
    // the server again for its quests, then forgets every NPC's offers.
    void RequeryNpcQuests();

    /// \name Chat channel waits (ChatMessages.cpp)
    // Ends the world and rumour channel waits that have run out; once per
    // frame.
    void TickChatWaits();

    // ---- End of chat, mail, mall and lists --------------------------------

    // ---- Item services: fees and service requests ----

    /// \name Fees (FeeFormulas.cpp); none changes anything
    // What an item service costs, from the item table, the item and the
    // server's float settings. A slot fee is 0 for an empty slot or an item
    // without a record; a robe fee 0 without a robe with a record. A
    // computed fee keeps the low 32 bits of its truncation to 64 bits; a
    // flat setting is truncated to 32 bits.
    int32_t GetRepairFee(int32_t slot) const;
    int32_t GetItemBFee(int32_t slot) const;
    int32_t GetItemLFee(int32_t slot) const;
    int32_t GetItemEFee(int32_t itemSlot, int32_t stoneSlot) const;
    int32_t GetItemREFee(int32_t slot, int32_t socket) const;
    int32_t GetItemSFee(int32_t slot) const;
    int32_t GetItemIdentifyFee(int32_t slot) const;
    int32_t GetItemUnBindFee(int32_t slot) const;
    // The same fees of an item held elsewhere (the guild store); 0 for null.
    int32_t GetItemBFeeOf(const ItemInstance* item) const;
    int32_t GetItemLFeeOf(const ItemInstance* item) const;
    int32_t GetItemREFeeOf(const ItemInstance* item, int32_t socket) const;
    int32_t GetItemSFeeOf(const ItemInstance* item) const;
    int32_t GetItemIdentifyFeeOf(const ItemInstance* item) const;
    int32_t GetItemUnBindFeeOf(const ItemInstance* item) const;
    int32_t GetItemTFee(int32_t slot) const;
    int32_t GetItemPIFee(uint8_t level) const;
    int32_t GetItemSEFee(int32_t slot, int32_t kind) const;
    int32_t GetItemEAIFee(int32_t slot, int32_t socket) const;
    int32_t GetPetEquipQUpFee(int32_t slot) const;
    int32_t GetRobesURFee() const;
    int32_t GetRobesSRFee() const;
    int32_t GetRobesERFee(int32_t stoneSlot) const;
    int32_t GetRobesCERFee(int32_t socket) const;
    int32_t GetRobesIRFee() const;
    int32_t GetRobesActiveRFee(int32_t socket) const;

    /// \name Item service requests (ItemServiceRequests.cpp)
    // Each checks in a fixed order and sends one message, or refuses,
    // raising at most one event (a few raise two). An auxiliary or bless
    // slot of 0 is none and travels as 250.
    // 576, or CLGE_ItemLevelUpFailed with the reason.
    void RequestItemUpLevel(int32_t item, int32_t stone, int32_t bless);
    void RequestItemEmbed(int32_t item, int32_t stone, int32_t auxiliary);
    void RequestItemEvulse(int32_t item);
    void RequestItemEvulseOne(int32_t item, int32_t socket, int32_t auxiliary);
    // 1351 and 701 are sent even without a borer in the bags, after the
    // event that says so.
    void RequestItemOpenSocket(int32_t item, int32_t option);
    void RequestItemOpenSocketEx(int32_t item, int32_t option);
    void RequestItemIdentify(int32_t item, int32_t option);
    void RequestItemTreasured(int32_t a, int32_t b, int32_t c, int32_t d);
    void RequestItemTreasuredCancel(int32_t a, int32_t b);
    // d only sets the money needed (d x 100000); it is not sent.
    void RequestItemInherited(int32_t a, int32_t b, int32_t c, int32_t d);
    // c only chooses the fee; it is not sent.
    void RequestItemSpiritEquip(int32_t a, int32_t b, int32_t c);
    void RequestItemUnBind(int32_t item, int32_t option);
    void RequestActiveEmbedStone(int32_t item, int32_t stone, int32_t socket);
    void RequestItemSign(int32_t item, int32_t stone, const char* name);
    // The rules a name signed into an item (or a robe) keeps; raises the
    // first refusal (CLGE_BoothChgTitleAck with its code, or
    // CLGE_FilterWordFailed) and answers false.
    bool PassesSignNameRules(const char* name) const;
    // The first two rules of PassesSignNameRules (length, digit, forbidden
    // words; the sign characters), and the last (no entry's name in it);
    // each raises its refusal and answers false.
    bool PassesSignNameForm(const char* name) const;
    bool AvoidsEntryNames(const char* name) const;

    // ---- End of the item services block ----

    // ---- Robes, spirits and pet equipment ----

    /// \name Robe, spirit and pet equipment requests (RobeRequests.cpp)
    // The robe services need the robe NPC and a robe with an item record,
    // the spirit services a spirit index 0..2 and the spirit NPC; without
    // them nothing is sent (a spirit level-up without the NPC raises
    // CLGE_ItemLevelUpFailed 0). An auxiliary or bless slot of 0 is none
    // and travels as 250.
    void RequestRobesIdentify(int32_t stone);
    void RequestRobesUpLevel(int32_t stone, int32_t bless);
    void RequestRobesEmbed(int32_t stone, int32_t auxiliary);
    void RequestRobesClearEmbed(int32_t socket, int32_t auxiliary);
    void RequestActiveEmbedRobesStone(int32_t stone, int32_t socket);
    // Slot 130 is accepted; the item in the slot is not looked at.
    void RequestRobesSign(int32_t stone, const char* name);
    void RequestDemonSoulLevelUp(int32_t soul, int32_t stone, int32_t bless);
    void RequestDemonSoulEmbed(int32_t soul, int32_t stone, int32_t auxiliary);
    // Sockets 0..3: a spirit holds four.
    void RequestDemonSoulEmbedClear(int32_t soul, int32_t socket, int32_t auxiliary);
    void RequestDemonSoulRefurbishGrowth(int32_t soul, int32_t slot);
    void RequestDemonSoulSign(int32_t soul, int32_t stone, const char* name);
    // Sent unchecked when the bag slot is empty (the pet's item comes back);
    // otherwise the pet must be able to wear the bag item there.
    void RequestPetEquipSwap(int32_t slot, int32_t equipSlot, int32_t pet);
    void RequestPetEquipQualityUp(int32_t slot);
    // A slot of 0 is none.
    void RequestPetEnhance(int32_t petA, int32_t petB, int32_t slot);

    // ---- End of robes, spirits and pet equipment ----

    /// \name The state machinery (messageHandlers is every state's)
    // The reaction to each unit property's change; empty entries have none.
    UnitFieldHandlerTable unitFieldHandlers;

    /// \name The member objects
    // The play camera.
    KCameraController camera;
    // The key bindings.
    KHotkeyTable hotkeys;
    // The sender of the player's movement.
    KMoveSync moveSync;
    // The regions of the current map: the player rule, force and region
    // name at a point.
    KRegionMap regionMap;
    // The automatic path following.
    AutoPathState autoPath;
    // The floating combat numbers.
    KCombatText combatText;
    // The direction markers of the route preview.
    PathMarkers pathMarkers;

    /// \name Automatic path following (AutoPath.cpp)
    // Once per frame: walks the player from waypoint to waypoint of the
    // path finder's route and keeps the route preview up to date.
    void TickAutoPath(float dt);
    // A new walk: nothing started, the route taken as complete.
    void ResetAutoPath();
    // ResetAutoPath while a walk is under way; otherwise nothing.
    void StopAutoPath();
    // A walk is under way (its first route point is there).
    bool AutoPathActive() const;
    // A fresh pool of 20 hidden markers at the player.
    void SpawnPathMarkers();
    // Destroys every marker actor and empties the pool.
    void ClearPathMarkers();
    // Every marker hidden and free.
    void HidePathMarkers();
    // The first free marker of the pool; -1 when none.
    int32_t FindFreeMarker() const;
    // Markers every 4 units from from toward to, the first 4 - offset in;
    // answers the offset of the next segment.
    int32_t PlaceMarkersAlong(const KVector& from, const KVector& to, int32_t offset);
    // Markers over the next 50 units of the route.
    void ShowRoutePreview();
    // Hides the markers the player reached and times the next preview.
    void UpdatePathMarkers(float dt);

    /// \name Entering a level (LevelEntry.cpp)
    // Message 569 after its fields: the old map torn down, the new one
    // loaded around start and announced.
    void EnterLevel(const KString& mapName, const KVector& start);
    // 3 for a mail that carries nothing, which goes at once; a mail that
    // still carries something raises CLGE_MailDelFailed. Nothing for an id
    // mails lacks.
    void RequestMailDelete(uint32_t mailId);

    /// \name Ride starts (ShortCutMessages.cpp)
    // The way's ride from point startIndex (the last point when beyond it):
    // the player turned toward it, collision off, the start pending.
    void StartActionPathRide(uint16_t wayId, int32_t startIndex);

    // ---- Relations, small lists and rank titles ------------------------

    /// \name Small play-state operations (SmallPlayHandlers.cpp)
    // Removes the first booths entry of the unit; none: nothing.
    void RemoveBooth(uint32_t unitId);
    // Whether the unit's custom rank title must be asked for: no entry for
    // it yet, or a settled entry whose rank differs from the unit's
    // ICurRank; never while a request waits for its answer.
    bool NeedsRankTitleQuery(const KUnit* unit, int32_t titleValue) const;
    // Marks the unit's entry pending (title empty, rank 65535, made when
    // missing) and sends 805 with the unit id and the title value.
    void RequestTitleChange(const KUnit* unit, uint16_t titleValue);
    // After a name left the list of relation kind 0..6: drops its details
    // from relationTitleMap unless the name still stands in one of the
    // lists that kind looks at; a kind above 6 does nothing.
    void DropRelationInfo(int32_t kind, const KString& name);

    /// \name Booth messages (BoothMessages.cpp)
    // 975: asks for the current form of one entry of the viewed booth
    // (kind 0 an item, 1 a pet, by booth slot) or of its text (kind 2,
    // without a slot).
    void RequestBoothEntry(uint8_t kind, uint8_t slot);

    /// \name Relation messages (RelationMessages.cpp)
    // When the player's current rank is a dynamic one, asks for its title
    // again: it may name a relation that just changed.
    void RenewDynamicTitle();
    // 175 {0}: a friend request refused without asking the player.
    void RequestFriendRefuse();

    /// \name Duels (DuelMessages.cpp)
    // Destroys the duel flag in its level; nothing without one.
    void RemoveDuelFlag();

    // ---- End of relations, small lists and rank titles -----------------

private:
    /// \name The 2D pass (InGameStateRender.cpp)
    // One unit's lines and icons; a booth owner only has its booth's
    // distance refreshed.
    void DrawUnitOverhead(KCanvas& canvas, KUnit& unit, const PlayOverheadLook& look);

    /// \name Unit field reactions, stored by InstallUnitFieldHandlers
    void OnLevelChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnExpChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnHpChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnSpeedChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnStateFlagsChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnPStateFlagsChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnDeltaScaleChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnDisplayIdChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnHairChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnHeadChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnEquipHatChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnEquipBodyChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnEquipHandChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnEquipFootChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnRightToolChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnLeftToolChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnMountDisplayChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionBodyChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionHatChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionHandChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionBootChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionGlassChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionMouthChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionBackChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnSelectionChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnWingsChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnGuildChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnNpcFlags0Change(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnNpcFlags1Change(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnTransPointChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnPkStateChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnVipLevelChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnTalismanTypeChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnTalismanLevelChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnGravityChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnRiseSpeedChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnCatapultTypeChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnMountChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnSeat1Change(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnSeat2Change(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    // The shop, name, quest mark and quest requests of an NPC's function
    // flags; the name request only for the first flag word.
    void OnNpcFunctionFlags(KUnit* unit, uint32_t flags, bool firstWord);
    // Passenger seat 1 or 2 of a mount changing to the unit id newValue.
    void OnPassengerSeatChange(KUnit* mount, uint32_t oldValue, uint32_t newValue, int32_t seat);
    // The play-time steps of a frame, while the server counts play time.
    void TickPlayTime(float dt);
    // The notice of the remaining account time, in the frames whose engine
    // time is a whole number of notice intervals.
    void TickAccountTime(float now);
    // The running skill cooldowns of a frame: each counts down, reports its
    // time and ends at 0.
    void TickSkillCooldowns(float dt);
};

// The server's indulge flag (GSI_IndulgeFlag) is 1.
bool IsIndulgeModeOn();

// The kinds of unit the automatic selection may take (the scripts'
// SelUnitType): bit 0 any attackable unit, 1 attackable players, 2
// attackable pets, 3 other players, 4 other pets, 5 group members, 6 team
// members, 7 guild members. 7 at start.
uint32_t& GetSelectUnitTypeMask();

// The play state: the one object of the state table's entry 4.
InGameState& GetInGameState();

// The part of a verification picture glyph that fits a texture of that
// width and the 20 rows of the strip, row after row. False, with nothing to
// write, for an empty part or a glyph holding fewer pixels than its size
// says.
bool ClipValidateGlyph(const ValidateCodeImage& image, int32_t textureWidth, std::vector<uint32_t>& pixels,
                       int32_t& width, int32_t& rows);

// The interface's can-move switch (System.setCanMove): while the play state
// is current, key input to the key bindings is blocked when canMove is
// false and unblocked when it is true; otherwise nothing changes.
void SetPlayerCanMove(bool canMove);
