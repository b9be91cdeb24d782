/*
 * Fills a table of message handlers, indexed by message id, from the bindings that features list.
 * RegisterBindings has StoreBindings do the filling and passes the first fault, worded by
 * DescribeFault, to FatalError. Entries stored before a fault stay in the table, and entries from
 * an earlier call count as taken.
 */
#include "MessageBinding.h"

#include "KFatal.h"


std::optional<RegistrationFault> StoreBindings(MessageHandlerTable& table, std::span<const HandlerFeature> features,
                                               uint16_t firstId)
{
    // Which feature stored each id, for the report of a clash.
    const char* owners[kMessageIdCount] = {};
    for (const HandlerFeature& feature : features) {
        for (const MessageBinding& binding : feature.bindings) {
            if (!binding.handler)
                continue;
            // Valid ids run from firstId up to but not including kMessageIdCount. The test must
            // precede the lookups below, which index by id.
            if (binding.id < firstId || binding.id >= kMessageIdCount)
                return RegistrationFault { binding.id, feature.name, nullptr };
            if (table.entries[binding.id])
                return RegistrationFault { binding.id, feature.name,
                                           owners[binding.id] ? owners[binding.id] : "an earlier registration" };
            table.entries[binding.id] = binding.handler;
            owners[binding.id] = feature.name;
        }
    }
    return std::nullopt;
}

const char* DescribeFault(const RegistrationFault& fault)
{
    // Only a range fault leaves earlierFeature null; a clash always names something there.
    if (!fault.earlierFeature)
        return FormatScratch("Message %u of %s lies outside the handler table's range", unsigned(fault.id),
                            fault.feature);
    return FormatScratch("Message %u of %s is registered already by %s", unsigned(fault.id), fault.feature,
                        fault.earlierFeature);
}

void RegisterBindings(MessageHandlerTable& table, std::span<const HandlerFeature> features, uint16_t firstId)
{
    if (std::optional<RegistrationFault> fault = StoreBindings(table, features, firstId))
        FatalError(DescribeFault(*fault));
}
