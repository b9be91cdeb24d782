/*
 * Reads YinYangPan elements from an XML file into records found by their id, each with an outer
 * and an inner ring of text and number pairs. A record is built completely before the shared map
 * receives it.
 */
#include "YinYangPanTable.h"
#include "TableXml.h"

IntMap<YinYangPanInfo*> YinYangPanMap;

namespace {
// The fields of one ring, when its element exists.
void ReadRing(const TiXmlElement& pan, const char* ringName, const char* fieldName, KArray<KStringIntPair>& ring)
{
    const TiXmlElement* element = ChildElement(pan, ringName);
    if (!element)
        return;
    WalkChildren(*element, fieldName, XmlSiblings::SameName, [&ring](const TiXmlElement& field) {
        // The pair is pushed empty and then filled in place through the returned pointer.
        KStringIntPair& pair = *ring.Push(KStringIntPair {});
        ReadAttr(field, "des", pair.text);
        ReadAttr(field, "id", pair.value);
        return true;
    });
}

bool TakePan(const TiXmlElement& element)
{
    YinYangPanInfo* pan = NewRecord<YinYangPanInfo>();
    // The record is not in the map yet, so a refused id must delete it here or it would leak.
    if (!ReadAttrAtLeast(element, "YinYangPanId", 0, pan->YinYangPanId)) {
        DeleteRecord(pan);
        return false;
    }
    ReadRing(element, "Outside", "OutsideInfo", pan->outside);
    ReadRing(element, "Inside", "InsideInfo", pan->inside);
    YinYangPanMap.setLastWins(pan->YinYangPanId, pan);
    return true;
}
} // namespace

bool LoadYinYangPanTable(const char* path)
{
    return LoadXmlTopLevel(path, "YinYangPan", XmlSiblings::SameName, TakePan).Complete();
}

const YinYangPanInfo* GetYinYangPanInfo(int32_t id) { return YinYangPanMap.find(id); }
