#include "InGameState.h"

namespace {

// Made at program start, before the game engine sets up the client states.
InGameState gInGameState;

} // namespace

InGameState::InGameState()
{
    StoreClientState(CS_InGame, this);
}

void InGameState::ResetModel()
{
    PlayerModel::Reset();
    ItemModel::Reset();
    ProgressModel::Reset();
    SocialModel::Reset();
    GuildModel::Reset();
    MarketModel::Reset();
    PetModel::Reset();
    FeatureModel::Reset();
}

InGameState& GetInGameState()
{
    return gInGameState;
}

void SetPlayerCanMove(bool canMove)
{
    if (IsClientState(CS_InGame))
        GetInGameState().moveInputBlocked = canMove ? 0 : 1;
}
