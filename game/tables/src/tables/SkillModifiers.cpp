/*
 * Parses the modifier cells of a skill row and sums what other learned skills give a learned
 * skill. Two key families share one slot numbering: plain keys store amounts by receiving skill in
 * modifierValues, and skill keys store the giving skills in linkedSkills. The key objects enter
 * themselves into lookup tables when the Register functions first run, which has to happen before
 * a cell is parsed. SumSkillModifier then joins both sides, taking the links from the receiver and
 * the amounts from the givers.
 */
#include "SkillModifiers.h"

#include "CellParsers.h"
#include "SkillTable.h"
#include "TableServices.h"

#include <array>
#include <string>
#include <utility>

namespace {

// The keys of each slot but ESM_YinYang: plain key, skill key.
constexpr const char* kKeyNames[ESM_YinYang][2] = {
    { "dmgdiff", "dmgdiffskill" },
    { "dmgper", "dmgperskill" },
    { "distance", "disskill" },
    { "cooldown", "cooldownskill" },
    { "buffper", "buffperskill" },
    { "bufftime", "bufftimeskill" },
    { "mp", "mpskill" },
    { "mppct", "mppctskill" },
    { "criticalrate", "criticalrateskill" },
    { "criticalpower", "criticalpowerskill" },
    { "hit", "hitskill" },
    { "healpower", "healpowerskill" },
    { "healpct", "healpctskill" },
    { "casttime", "casttimeskill" },
};

// "cooldown 1001 -2.5": the amount this skill gives skill 1001.
class PlainKey final : public SkillModifierKey {
public:
    using SkillModifierKey::SkillModifierKey;
    bool Parse(std::string_view text, SkillInfo& skill) const override
    {
        // Each NextWord call takes a word off the front of text, so the order of these two calls
        // is the order of the words in the cell.
        std::string_view guid = NextWord(text);
        std::string_view amount = NextWord(text);
        if (guid.empty() || amount.empty())
            return false;
        skill.modifierValues[slot].Set(WordToInt(guid), float(WordToReal(amount)));
        return true;
    }
};

// "cooldownskill 2001": skill 2001 modifies this one.
class LinkKey final : public SkillModifierKey {
public:
    using SkillModifierKey::SkillModifierKey;
    bool Parse(std::string_view text, SkillInfo& skill) const override
    {
        std::string_view guid = NextWord(text);
        if (guid.empty())
            return false;
        skill.linkedSkills[slot].Push(WordToInt(guid));
        return true;
    }
};

// The family's keys, each entered into the table as it is made.
template <typename Key, size_t... Slot>
std::array<Key, sizeof...(Slot)> MakeKeys(KMap<KString, SkillModifierKey*>& table, int32_t family,
                                          std::index_sequence<Slot...>)
{
    // The index into kKeyNames is also the slot, so the order of the names must follow the ESM_
    // values. The keys are built in place in the returned array; that matters because each
    // constructor stores its own address, which would not follow a copy.
    return { Key(table, kKeyNames[Slot][family], int32_t(Slot))... };
}

bool ParseCell(const char* cell, const KMap<KString, SkillModifierKey*>& keys, SkillInfo& skill)
{
    // The first word picks the key and the rest of the item goes to its Parse. An item without a
    // word, or with an unknown one, gives false.
    return ForEachItem(cell, ';', [&](std::string_view item) {
        std::string_view word = NextWord(item);
        if (word.empty())
            return false;
        // The view is copied into a string because it has no terminator of its own.
        const SkillModifierKey* key = keys.FindValue(std::string(word).c_str());
        return key && key->Parse(item, skill);
    });
}

// The row of the level at which the player has learned the skill.
SkillInfo* LearnedRow(const TablePlayState& playState, int32_t guid)
{
    const SkillInfo* learned = playState.FindLearnedSkill(guid);
    return learned ? GetSkillInfo(guid, learned->level) : nullptr;
}

} // namespace

SkillModifierKey::SkillModifierKey(KMap<KString, SkillModifierKey*>& table, const char* name, int32_t slot)
    : name(name)
    , slot(slot)
{
    // The table keeps a bare pointer, so a key must live as long as the table is used; the static
    // arrays in the Register functions provide that.
    table.Set(this->name, this);
}

KMap<KString, SkillModifierKey*>& SkillModifierKeys()
{
    // A function-local static is made at the first call, so a key can register whatever the
    // start-up order of globals.
    static KMap<KString, SkillModifierKey*> table;
    return table;
}

KMap<KString, SkillModifierKey*>& SkillModifierSkillKeys()
{
    static KMap<KString, SkillModifierKey*> table;
    return table;
}

void RegisterSkillModifierKeys()
{
    // The static is initialised once, so later calls register nothing again.
    static const auto keys = MakeKeys<PlainKey>(SkillModifierKeys(), 0, std::make_index_sequence<ESM_YinYang>());
    (void)keys;
}

void RegisterSkillModifierSkillKeys()
{
    static const auto keys = MakeKeys<LinkKey>(SkillModifierSkillKeys(), 1, std::make_index_sequence<ESM_YinYang>());
    (void)keys;
}

bool ParseSkillModifierSkills(const char* cell, SkillInfo& skill)
{
    return ParseCell(cell, SkillModifierSkillKeys(), skill);
}

bool ParseSkillModifiers(const char* cell, SkillInfo& skill) { return ParseCell(cell, SkillModifierKeys(), skill); }

// Adds to total without resetting it, while modifierTotal starts again at 0. If skill 1001 links
// to 2001 in this slot and the learned row of 2001 holds -2.5 for 1001, both go down by 2.5. A
// slot out of range, no play state or an unlearned skill leaves both as they were.
void SumSkillModifier(const SkillInfo& skill, float& total, int32_t slot)
{
    const TablePlayState* playState = CurrentTableServices().CurrentPlayState();
    if (slot < 0 || slot >= ESM_Max || !playState)
        return;
    // The row of the learned level supplies the links and receives the sum, even if the caller
    // passed a row of another level.
    SkillInfo* current = LearnedRow(*playState, skill.guid);
    if (!current)
        return;
    current->modifierTotal[slot] = 0;
    for (int32_t guid : current->linkedSkills[slot]) {
        if (const SkillInfo* modifier = LearnedRow(*playState, guid)) {
            float amount = modifier->modifierValues[slot].FindValue(skill.guid);
            total += amount;
            current->modifierTotal[slot] += amount;
        }
    }
}
