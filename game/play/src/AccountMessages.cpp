// Replies about the player's account.

#include "InGameHandlers.h"

namespace {

// 427 and 1201 are one handler.
template <uint16_t Id>
constexpr MessageBinding kAccountFailed = Pass<Id, CLGE_AccountFailed, F<uint8_t>, A<0>>;

} // namespace

std::span<const MessageBinding> AccountBindings()
{
    static const MessageBinding bindings[] = {
        kAccountFailed<427>,
        kAccountFailed<1201>,
        Pass<653, CLGE_AccountOK, F<KString>, A<0>>,
        Pass<586, CLGE_AccountItemToMail, F<KString>, A<0>>,
    };
    return bindings;
}
