// Small feature events of the play state: the option bits, the instance
// game queue and the battle entry notice.

#include "InGameHandlers.h"
#include "InGameState.h"

namespace {

// 1422: the player's option bits, sent whole.
struct OptionFlags {
    uint32_t flags { 0 };
    static constexpr auto kWire = wire::fields(&OptionFlags::flags);
};

void ApplyOptionFlags(InGameState& play, const OptionFlags& message)
{
    play.uiOptionFlags = message.flags;
}

} // namespace

std::span<const MessageBinding> FeatureEventBindings()
{
    static const MessageBinding bindings[] = {
        Bind<ApplyOptionFlags>(1422),
        Pass<706, CLGE_InstGameWait, F<float>, A<0>>,
        Pass<634, CLGE_InstGameFailed, F<uint8_t>, A<0>>,
        Pass<559, CLGE_InstGameQueueStart, F<uint8_t, uint32_t>, A<1>, A<0>>,
        Pass<585, CLGE_NotifyBattleEnterTime, F<KString, uint32_t>, A<0>, A<1>>,
        Pass<1300, CLGE_HandleLevelUp, F<uint8_t>, A<0>>,
    };
    return bindings;
}
