/*
 * Reads character records from the wire, drops characters whose deletion time has come, and builds
 * the dressed preview units for the selection scene. Both record readers share one field order and
 * differ in whether a deletion time is present. SpawnCharacterPreview appends one slot per call,
 * so it has to be called in index order on an empty CharacterPreviews for slot and entry to match.
 */
#include "CharacterList.h"

#include "KEngine.h"
#include "KGameEngine.h"
#include "KPlatform.h"
#include "KUnit.h"

KString LineChangeLogin;
bool CharacterListReceived = false;
uint8_t AccountCharacterCount = 0;
bool AnyCharacterNot60 = false;

namespace {

// The preview is never dead.
constexpr float kPreviewHp = 1000.0f;

void ReadFlagsAndName(CharacterEntry& entry, WireIn& in, bool withTime)
{
    entry.deleteFlag = in.u8();
    // The field is absent from the short record, where reading it would shift all that follows;
    // deleteTime then keeps its old value.
    if (withTime)
        entry.deleteTime = in.u32();
    entry.renameFlag = in.u8();
    entry.name = in.str();
    wire::readOver(entry, in, CharacterEntry::kLookWire);
}

} // namespace

WireIn& ReadCharRecord(WireIn& in, CharacterEntry& entry)
{
    ReadFlagsAndName(entry, in, false);
    return in;
}

void ReadCharListRecord(CharacterEntry& entry, WireIn& in)
{
    ReadFlagsAndName(entry, in, true);
}

KString FormatDeleteTime(uint32_t time)
{
    int32_t year = 0, month = 0, dayOfWeek = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The cast to int32_t makes times from 0x80000000 up negative: 0xFFFFFFFF arrives as -1.
    SplitTime(int64_t(int32_t(time)), year, month, dayOfWeek, day, hour, minute, second);
    KString text;
    // "删除时间:" in GBK, the text's code page everywhere.
    return KString::Format(text, "\xC9\xBE\xB3\xFD\xCA\xB1\xBC\xE4:%d-%02d-%02d %02d:%02d:%02d", year, month, day,
                           hour, minute, second);
}

bool ExpireDeletedCharacters()
{
    // Without an engine the clock counts as 0, so a flagged entry goes only if its deleteTime is 0
    // too.
    const uint32_t now = TheEngine ? uint32_t(TheEngine->serverTime) : 0;
    bool removed = false;
    for (int32_t i = 0; i < CharacterList.Count();) {
        const CharacterEntry& entry = CharacterList[i];
        if (entry.deleteFlag == 1 && now >= entry.deleteTime) {
            // The index stays put, because the next entry slides into this place: with A and B
            // both due, B is found at 0 after A goes.
            CharacterList.RemoveN(i, 1);
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

void DressOuterParts(KUnit& unit, const CharacterEntry& entry)
{
    // One switch for all four slots: a fashion item of 0 is passed on as 0, not replaced by the
    // ordinary item.
    const bool fashion = entry.showFashion != 0;
    unit.SetEquipHat(fashion ? entry.fashionHatItem : entry.hatItem);
    unit.SetEquipBody(fashion ? entry.fashionBodyItem : entry.bodyItem);
    unit.SetEquipHand(fashion ? entry.fashionHandItem : entry.handItem);
    unit.SetEquipFoot(fashion ? entry.fashionFootItem : entry.footItem);
}

void DressPreviewLook(KUnit& unit, const CharacterEntry& entry)
{
    unit.SetDisplayId(entry.displayId);
    unit.SetHairSection(int32_t(entry.hairId), false);
    unit.SetHeadSection(int32_t(entry.headId), false);
    unit.SetEquipLItem(entry.leftToolItem, 0, false);
    unit.SetEquipRItem(entry.rightToolItem, 0, false);
    // Worn whatever showFashion says.
    unit.SetFashionGlass(entry.fashionGlassItem);
    unit.SetFashionMouth(entry.fashionMouthItem);
    unit.SetFashionBack(entry.fashionBackItem);
}

void SpawnCharacterPreview(uint8_t index)
{
    KGameEngine* engine = GetGameEngine();
    KUnit* unit = nullptr;
    // An entry beyond the scene's places gets no unit, and its slot stays
    // so that preview i still shows entry i.
    if (engine && index < CharacterList.Count() && index < engine->selectCharLocs.Count()
        && index < engine->selectCharRots.Count()) {
        const KVector& place = engine->selectCharLocs[index];
        const KRotator& turn = engine->selectCharRots[index];
        // The mask keeps the low 16 bits of each angle, so 81920 becomes 16384.
        unit = engine->SpawnUnit(index, place.x, place.y, place.z, turn.pitch & 0xFFFF, turn.yaw & 0xFFFF);
    }
    if (unit) {
        const CharacterEntry& entry = CharacterList[index];
        // Straight walks between the place and the front spot.
        unit->physicMode = 0;
        unit->transparency = 0;
        unit->fadeInTime = 0;
        unit->isCPUShadow = true;
        unit->SetFloat(FHP, kPreviewHp);
        DressPreviewLook(*unit, entry);
        DressOuterParts(*unit, entry);
    }
    CharacterPreviews.Push(unit);
}

void RemoveCharacterPreviews()
{
    if (KGameEngine* engine = GetGameEngine())
        for (KUnit* unit : CharacterPreviews)
            engine->RemoveUnit(unit);
    CharacterPreviews.Empty();
}
