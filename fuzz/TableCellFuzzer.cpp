// Table cells: the input is one cell's text, read by every cell-list parser
// of the data tables and by both skill modifier cells, into fresh values.

#include "CellParsers.h"
#include "FuzzSupport.h"
#include "SkillModifiers.h"
#include "SkillTable.h"

// Runs each input through the cell parsers as one text and checks none of the results, so a
// failure shows only as a crash or a sanitizer report. libFuzzer calls the initializer once,
// before the first input, so the keys registered there serve every later cell.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    RegisterSkillModifierSkillKeys();
    RegisterSkillModifierKeys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input = InputText(data, size);
    // Points into the buffer of input, which must stay unchanged until the last parser has run.
    const char* cell = input.c_str();
    {
        KArray<int32_t> ints;
        // These four parsers share one array, so each later one is handed whatever the one before
        // left in it.
        ParseIntItems(cell, ints);
        ParseIntWords(cell, ints);
        ParseEnumItems(cell, ints);
        ParseEnumWords(cell, ints);
        KArray<uint16_t> shorts;
        ParseIntItems16(cell, shorts);
        KArray<uint8_t> bytes;
        ParseIntItems8(cell, bytes);
        KArray<KString> texts;
        ParseTextItems(cell, texts);
        KArray<PropEffect> effects;
        ParsePropEffects(cell, effects);
        KArray<LevelPropEffect> levelEffects;
        ParseLevelPropEffects(cell, levelEffects);
        KArray<IntPair> pairs;
        ParseIntPairs(cell, pairs);
        ParseWordIntPairs(cell, pairs);
        KArray<EnumBytePair> enumBytes;
        ParseEnumBytePairs(cell, enumBytes);
        ParseEnumBytePairsLastWins(cell, enumBytes);
        KColor colour {};
        ParseRgbLastWins(cell, colour);
        ParseFourReals(cell, colour);
        KVector vector {};
        ParseThreeReals(cell, vector);
        KRotator rotation {};
        ParseMountRotation(cell, rotation);
        (void)Unquote(cell);
    }
    {
        SkillInfo skill;
        (void)ParseSkillModifierSkills(cell, skill);
        (void)ParseSkillModifiers(cell, skill);
    }
    // Zero even when the parsers reject the cell, so libFuzzer may still keep it in the corpus.
    return 0;
}
