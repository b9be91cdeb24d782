// The spirits (demon souls): the player's three and the inspected player's,
// the spirit tables, fees and derived values, and the spirit requests. The
// services that check items themselves are the play state's; the rest are
// built here.
#include "SpiritTalismanScriptApi.h"

#include "ClientGameEvents.h"
#include "EnumNameTable.h"
#include "ForbiddenWords.h"
#include "InGameState.h"
#include "ItemScriptKit.h"
#include "ItemTable.h"
#include "KUnit.h"

using namespace item_script;

namespace {

InGameState& SpiritPlay()
{
    return GetInGameState();
}

constexpr int32_t kSpiritSkillSlots = 3;
constexpr int32_t kSpiritStoneSlots = 4;
// The set spirit index when none is set; getStoneInfo reads it as the viewed one.
constexpr int32_t kNoSetSpirit = kDemonSoulCount;
constexpr int64_t kRandSkillFee = 500000;

bool SpiritIndexValid(int32_t i)
{
    return i >= 0 && i < kDemonSoulCount;
}

const DemonSoulRecord* OwnSpiritAt(int32_t i)
{
    return SpiritIndexValid(i) ? &SpiritPlay().demonSouls[i] : nullptr;
}

// The two spirit sources: the player's spirit named by the first argument,
// or the viewed one, which takes no index.
struct OwnSpirit {
    static constexpr int32_t kArgs = 1;
    static const DemonSoulRecord* Find(const ScriptCall& c) { return OwnSpiritAt(c.i(1)); }
};
struct ViewedSpirit {
    static constexpr int32_t kArgs = 0;
    static const DemonSoulRecord* Find(const ScriptCall&) { return &SpiritPlay().viewedDemonSoul; }
};

struct IsZeroType {
    static bool Get(const DemonSoulRecord& r) { return r.type == 0; }
};

struct LearnedSkillCount {
    static int32_t Get(const DemonSoulRecord& r) { return spirit_script::LearnedSkills(r); }
};

template <class Spirit>
struct SpiritReaders {
    static int SkillInfo(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const DemonSoulRecord* spirit = Spirit::Find(c);
        const int32_t n = c.i(Spirit::kArgs + 1);
        if (!spirit || n < 0 || n >= kSpiritSkillSlots)
            return 0;
        return c.ret(int32_t(spirit->skills[n]));
    }
    static int EmbedItem(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const DemonSoulRecord* spirit = Spirit::Find(c);
        const int32_t n = c.i(Spirit::kArgs + 1);
        if (!spirit || n < 0 || n >= kSpiritStoneSlots)
            return 0;
        return c.ret(int32_t(spirit->embeds[n]));
    }
    // Only the defences and the pools are scaled; the attacks are not read.
    static int PropInfo(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const DemonSoulRecord* spirit = Spirit::Find(c);
        if (!spirit)
            return 0;
        const DemonSoulBasePropInfo* row =
            GetDemonSoulBaseProp(c.i(Spirit::kArgs + 1), c.i(Spirit::kArgs + 2));
        if (!row)
            return 0;
        auto scaled = [&](float x) { return DemonSoulShownValue(x, spirit->growth1, spirit->growth2); };
        return c.ret(scaled(row->phydefend), scaled(row->magdefend), scaled(row->hpmax), scaled(row->mpmax));
    }

    // Text is qualified: the request kit, in the same batch, declares one too.
    static constexpr lua_CFunction getInfo =
        Read<Guarded, Spirit, Int<&DemonSoulRecord::type>, Int<&DemonSoulRecord::value1>,
             Int<&DemonSoulRecord::value3>, script_rows::Text<&DemonSoulRecord::name>,
             Int<&DemonSoulRecord::value2>, Num<&DemonSoulRecord::growth1>, Num<&DemonSoulRecord::growth2>>;
    static constexpr lua_CFunction getSkillInfo = Body<SkillInfo>;
    static constexpr lua_CFunction getEmbedItem = Body<EmbedItem>;
    static constexpr lua_CFunction getSpiritLearnSkillNum = Read<Guarded, Spirit, LearnedSkillCount>;
    static constexpr lua_CFunction getPropInfo = Body<PropInfo>;
};

using OwnSpirits = SpiritReaders<OwnSpirit>;
using SeenSpirit = SpiritReaders<ViewedSpirit>;

/// \name Tables
int SpiritBaseInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const DemonSoulBasePropInfo* row = GetDemonSoulBaseProp(c.i(1), c.i(2));
    if (!row)
        return 0;
    return c.ret(row->small_icon, row->phyattack, row->magattack, row->phydefend, row->magdefend, row->hpmax,
                 row->mpmax, row->Spirit_power, row->Spirit_intelligence);
}

int SpiritName(ScriptCall& c)
{
    const DemonSoulNameInfo* row = GetDemonSoulNameInfo(c.i(1));
    return row ? c.ret(row->name, row->icon) : 0;
}

int SpiritExpMax(ScriptCall& c)
{
    const std::optional<int32_t> exp = GetDemonSoulExpMax(c.i(1), c.i(2));
    return exp ? c.ret(*exp) : 0;
}

int SpiritSkillSize(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(DemonSoulSkillList.Count()) : 0;
}

int SpiritSkillRow(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const DemonSoulSkillInfo* row = GetDemonSoulSkill(c.i(1));
    return row ? c.ret(row->type, row->level, row->guid) : 0;
}

int SpiritSetSlot(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(SpiritPlay().activeSpiritIndex)) : 0;
}

int SpiritCoEffect(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(spirit_script::CoEffect(c.i(1), c.i(2), c.i(3), !c.s(4).IsEmpty()));
}

int SpiritLearnFee(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const DemonSoulRecord* spirit = OwnSpiritAt(c.i(1));
    return spirit ? c.ret(spirit_script::LearnSkillFee(*spirit)) : 0;
}

/// \name The player's spirits
int SpiritSkillMax(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const DemonSoulRecord* spirit = OwnSpiritAt(c.i(1));
    return spirit ? c.ret(spirit_script::SkillMax(*spirit)) : 0;
}

// Index 3 reads the viewed spirit, so the stone window serves both.
int SpiritStoneInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t i = c.i(1);
    const int32_t n = c.i(2);
    const DemonSoulRecord* spirit = i == kNoSetSpirit ? &SpiritPlay().viewedDemonSoul : OwnSpiritAt(i);
    if (!spirit || n < 0 || n >= kSpiritStoneSlots)
        return 0;
    return c.ret(int32_t(spirit->embeds[n]));
}

int SpiritIsSet(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(c.i(1) == int32_t(SpiritPlay().activeSpiritIndex));
}

int SpiritLevelOf(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const DemonSoulRecord* spirit = OwnSpiritAt(c.i(1));
    return spirit ? c.ret(GetDemonSoulSpiritLevel(spirit->type)) : 0;
}

int SpiritDecomposeNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const DemonSoulRecord* spirit = OwnSpiritAt(c.i(1));
    return spirit ? c.ret(spirit_script::DecomposeNum(spirit->value1)) : 0;
}

/// \name Requests
template <uint16_t Id>
int SpiritIndexRequest(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard) || !SpiritIndexValid(c.i(1)))
        return 0;
    Request(Id).u8(c.i(1)).send();
    return 0;
}

// With none set nothing counts against the budget.
int SpiritUnSet(ScriptCall& c)
{
    if (!c.need(Need::Guard) || SpiritPlay().activeSpiritIndex == kNoSetSpirit || !c.need(Need::Budget))
        return 0;
    Request(353).send();
    return 0;
}

template <void (InGameState::*Op)(int32_t, int32_t, int32_t)>
int SpiritService3(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !SpiritIndexValid(c.i(1)))
        return 0;
    (SpiritPlay().*Op)(c.i(1), c.i(2), c.i(3));
    return 0;
}

int SpiritRefurbishGrowth(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !SpiritIndexValid(c.i(1)))
        return 0;
    SpiritPlay().RequestDemonSoulRefurbishGrowth(c.i(1), c.i(2));
    return 0;
}

// The word filter comes before the index test.
int SpiritSign(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    KString name = c.s(3);
    if (FilterForbiddenWords(name))
        return c.refuse(CLGE_ItemSignForbidChar);
    if (!SpiritIndexValid(c.i(1)))
        return 0;
    SpiritPlay().RequestDemonSoulSign(c.i(1), c.i(2), name.Text());
    return 0;
}

const KUnit* SpiritNpc()
{
    static const int32_t spiritService = FindEnumValue("NPCSpirit");
    return SpiritPlay().GetServiceNpc(spiritService);
}

int SpiritLearnSkill(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t i = c.i(1);
    const DemonSoulRecord* spirit = OwnSpiritAt(i);
    if (!spirit)
        return 0;
    if (i == SpiritPlay().activeSpiritIndex)
        return c.refuse(CLGE_EquipItemNoDoTheAction);
    const KUnit* npc = SpiritNpc();
    if (!npc)
        return 0;
    if (SpiritPlay().GetMoney() < spirit_script::LearnSkillFee(*spirit))
        return c.refuse(CLGE_MoneyNotEnough);
    Request(563).u32(npc->unitId).u8(i).send();
    return 0;
}

int SpiritRandSkill(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t i = c.i(1);
    const int32_t slot = c.i(2);
    if (!SpiritIndexValid(i))
        return 0;
    const KUnit* npc = SpiritNpc();
    if (!npc || i == SpiritPlay().activeSpiritIndex)
        return 0;
    if (SpiritPlay().GetMoney() < kRandSkillFee)
        return c.refuse(CLGE_MoneyNotEnough);
    const ItemInfo* info = RecordOf(StoreItem<BagStore>(slot));
    static const int32_t skillBook = FindEnumValue("ISC_SpiritSkill");
    if (!info || info->subclass != skillBook)
        return 0;
    Request(1280).u8(i).u8(slot).u32(npc->unitId).send();
    return 0;
}

// A negative count passes: only 0 and 3 or more are turned away.
int SpiritDecompose(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t n = c.i(1);
    if (n == 0 || n >= 3 || !SpiritPlay().playerUnit)
        return 0;
    const KUnit* npc = SpiritNpc();
    if (!npc)
        return 0;
    Request(596).u8(n).u32(npc->unitId).send();
    return 0;
}

} // namespace

namespace spirit_script {

int32_t LearnedSkills(const DemonSoulRecord& spirit)
{
    int32_t count = 0;
    for (uint16_t skill : spirit.skills)
        count += skill != 0;
    return count;
}

int32_t LearnSkillFee(const DemonSoulRecord& spirit)
{
    static constexpr int32_t kFees[] = { 20000, 150000, 1000000, 1000000 };
    return kFees[LearnedSkills(spirit)];
}

int32_t SkillMax(const DemonSoulRecord& spirit)
{
    static constexpr int32_t kMax[] = { 20, 40, 65, 100 };
    return kMax[LearnedSkills(spirit)];
}

int32_t CoEffect(int32_t base, int32_t level, int32_t kind, bool named)
{
    const float extra = named ? float(base) * 0.1f : 0.0f;
    const double d = double(level) - 10.0;
    float value = 0.0f;
    if (kind == 0) {
        if (base <= 0)
            value = extra;
        else {
            const float q = float(1.035 + d * (level > 10 ? 0.002 : 0.001));
            value = PowIntF(q, level) * float(base) + float(level) + extra;
        }
    } else if (kind == 1 && base > 0) {
        const float q = float(1.02 + d * (level > 10 ? 0.004 : 0.001));
        value = PowIntF(q, level) * float(base) + float(level);
    }
    return TruncI32(value);
}

int32_t DecomposeNum(int32_t level)
{
    const float v = float((double(level) - 10.0) * 0.1);
    return TruncI32(v * v);
}

} // namespace spirit_script

ScriptModule SpiritScriptRows()
{
    static const ScriptRow rows[] = {
        { "DemonSoul.getBaseInfo", Body<SpiritBaseInfo> },
        { "DemonSoul.getName", Body<SpiritName> },
        { "DemonSoul.getExpMax", Body<SpiritExpMax> },
        { "DemonSoul.getSkillSize", Body<SpiritSkillSize> },
        { "DemonSoul.getSkill", Body<SpiritSkillRow> },
        { "DemonSoul.getSetSlotID", Body<SpiritSetSlot> },
        { "DemonSoul.getCoEffect", Body<SpiritCoEffect> },
        { "DemonSoul.getLearnSkillFee", Body<SpiritLearnFee> },
        { "DemonSoul.getUpLvlFee", Const<NoSteps, 10000> },
        { "Evil.getMax", Const<NoSteps, 10000> },
        { "Evil.getCurCD", Const<NoSteps, 10000> },
        { "DemonSoul.getsignFee", Const<NoSteps, 50000> },
        { "DemonSoul.getGrowthResetFee", Const<NoSteps, 50000> },
        { "Talisman.getDelPropFee", Const<NoSteps, 50000> },
        { "DemonSoul.getEmbedFee", Const<NoSteps, 30000> },
        { "Talisman.getGrowthResetFee", Const<NoSteps, 30000> },
        { "DemonSoul.getEmbedClearFee", Const<NoSteps, 200000> },
        { "DemonSoulInst.getSpiritLearnSkillMax", Const<NoSteps, kSpiritSkillSlots> },
        { "Evil.getMaxCD", Const<NoSteps, kSpiritSkillSlots> },
        { "DemonSoulInst.getStoneNum", Const<NoSteps, kSpiritStoneSlots> },
        { "DemonSoulInst.getInfo", OwnSpirits::getInfo },
        { "DemonSoulInst.getSkillInfo", OwnSpirits::getSkillInfo },
        { "DemonSoulInst.getEmbedItem", OwnSpirits::getEmbedItem },
        { "DemonSoulInst.getStoneInfo", Body<SpiritStoneInfo> },
        { "DemonSoulInst.getSpiritLearnSkillNum", OwnSpirits::getSpiritLearnSkillNum },
        { "DemonSoulInst.getSkillMax", Body<SpiritSkillMax> },
        { "DemonSoulInst.getPropInfo", OwnSpirits::getPropInfo },
        { "DemonSoulInst.isSetDemonSoul", Body<SpiritIsSet> },
        { "DemonSoulInst.set", Body<SpiritIndexRequest<988>> },
        { "DemonSoulInst.unSet", Body<SpiritUnSet> },
        { "DemonSoulInst.clear", Body<SpiritIndexRequest<1028>> },
        { "DemonSoulInst.levelUp", Body<SpiritService3<&InGameState::RequestDemonSoulLevelUp>> },
        { "DemonSoulInst.embed", Body<SpiritService3<&InGameState::RequestDemonSoulEmbed>> },
        { "DemonSoulInst.embedClear", Body<SpiritService3<&InGameState::RequestDemonSoulEmbedClear>> },
        { "DemonSoulInst.refurbishGrowth", Body<SpiritRefurbishGrowth> },
        { "DemonSoulInst.sign", Body<SpiritSign> },
        { "DemonSoulInst.learnSkill", Body<SpiritLearnSkill> },
        { "DemonSoulInst.randSkill", Body<SpiritRandSkill> },
        { "SpiritInst.getDecomposeNum", Body<SpiritDecomposeNum> },
        { "SpiritInst.Decompose", Body<SpiritDecompose> },
        { "DemonSoulLvl.getSpititLvl", Body<SpiritLevelOf> },
        { "SeeDemonsoulInst.isEmpty", Read<Guarded, ViewedSpirit, IsZeroType> },
        { "SeeDemonsoulInst.getInfo", SeenSpirit::getInfo },
        { "SeeDemonsoulInst.getSkillInfo", SeenSpirit::getSkillInfo },
        { "SeeDemonsoulInst.getEmbedItem", SeenSpirit::getEmbedItem },
        { "SeeDemonsoulInst.getSpiritLearnSkillNum", SeenSpirit::getSpiritLearnSkillNum },
        { "SeeDemonsoulInst.getPropInfo", SeenSpirit::getPropInfo },
    };
    return rows;
}
