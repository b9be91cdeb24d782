// The formulas the player knows, and each use of one: its start, its end
// and its failure.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ListHelpers.h"

namespace {

// Ids are appended as they come, duplicates included.
void ApplyFormulaList(InGameState& play, const wire::Counted<uint16_t, uint16_t>& message)
{
    appendAll(play.learnedFormulas, message.items);
}

struct FormulaGain {
    uint16_t formulaId { 0 };
    static constexpr auto kWire = wire::fields(&FormulaGain::formulaId);
};

void ApplyFormulaGain(InGameState& play, const FormulaGain& message)
{
    play.learnedFormulas.Push(message.formulaId);
    Raise(CLGE_FormulaGain, message.formulaId);
}

} // namespace

std::span<const MessageBinding> FormulaBindings()
{
    static const MessageBinding bindings[] = {
        Bind<ApplyFormulaList>(1094),
        Bind<ApplyFormulaGain>(1126),
        Pass<811, CLGE_UseFormulaBegin, F<uint16_t, float>, A<0>, A<1>>,
        Pass<1228, CLGE_UseFormulaEnd, F<uint16_t, uint8_t, uint32_t>, A<0>, A<1>, A<2>>,
        Pass<710, CLGE_UseFormulaFailed, F<uint16_t, uint8_t, uint32_t>, A<0>, A<1>, A<2>>,
    };
    return bindings;
}
