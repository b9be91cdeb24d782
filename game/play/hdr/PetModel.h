#pragma once
// PetModel: the play state's model of the player's pets, the booths and what
// the player sees of other players (a base of InGameState). Members whose
// names begin with "viewed" hold what the server sent about another player,
// a booth or a pet the player looks at.

#include "DemonSoulTables.h"
#include "ItemInstance.h"
#include "KArray.h"
#include "KString.h"
#include "PetRecords.h"
#include "PlayModelReset.h"
#include "TalismanTables.h"

#include <cstdint>
#include <memory>

struct PetModel {
    // Back to how the play state was made.
    void Reset();

    /// \name Pets
    KArray<PetInfo> pets;
    std::unique_ptr<SeePetInfo> viewedPet;

    /// \name Booths
    // A viewed booth's offers.
    KArray<StallItemInfo> stallItems;
    KArray<StallPetInfo> stallPets;
    // The booth shown; its owner -1 when none (after entering play).
    KString boothTitle;
    KString boothDesc;
    int32_t boothOwnerId { 0 };
    // Booths seen.
    KArray<BoothInfo> booths;
    // The player's booth slots.
    KArray<BoothSlotEntry> myBoothItems;
    KArray<BoothSlotEntry> myBoothPets;

    /// \name A viewed player
    KArray<ItemInstance> viewedPlayerItems;
    KArray<ViewedSoulProps> viewedPlayerSoulProps;
    uint16_t viewedPlayerCardHead { 0 };
    KArray<ViewedCardEntry> viewedPlayerCards;
    KArray<ViewedFeatureSkill> viewedFeatureSkills;
    RobeInfo viewedRobes;
    TalismanRecord viewedTalisman;
    DemonSoulRecord viewedDemonSoul;
};

inline void PetModel::Reset()
{
    ResetMembers(pets, viewedPet, stallItems, stallPets, boothTitle, boothDesc, boothOwnerId, booths, myBoothItems,
                 myBoothPets, viewedPlayerItems, viewedPlayerSoulProps, viewedPlayerCardHead, viewedPlayerCards,
                 viewedFeatureSkills, viewedRobes);
    ResetMembers(viewedTalisman, viewedDemonSoul);
}
