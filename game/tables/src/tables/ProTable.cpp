/*
 * Fills a flat list of ProInfo records from an XML file and looks them up by id. Control passes
 * from LoadXmlTopLevel to TakeGroup for a group, and from there to ReadProfession for the group's
 * children. A false result from a reader travels back up as a refusal, so ReadProfession has to
 * keep required attributes apart from optional ones.
 */
#include "ProfessionTables.h"
#include "TableXml.h"

RecordList<ProInfo> ProList;

namespace {
// An object attribute: absent leaves the field null; present must find an object.
bool ReadObject(const TiXmlElement& element, const char* name, KObject*& out)
{
    std::optional<KObject*> object = AttrObject(element, name);
    if (!object)
        return true;
    out = *object;
    return out != nullptr;
}

bool ReadProfession(const TiXmlElement& element, ProInfo& info)
{
    if (!ReadRequiredText(element, "name", info.name))
        return false;
    if (!ReadAttrAtLeast(element, "id", 0, info.id) || !ReadAttrAtLeast(element, "parent", -1, info.parent))
        return false;
    if (!ReadObject(element, "action", info.action) || !ReadObject(element, "action1", info.action1)
        || !ReadObject(element, "gGeom", info.gGeom) || !ReadObject(element, "bGeom", info.bGeom))
        return false;
    if (!ReadAttrAtLeast(element, "start_lvl", 0, info.start_lvl))
        return false;
    // The results of these four reads are dropped, so a missing text or icon does not refuse the
    // profession.
    ReadAttr(element, "desc1", info.desc1);
    ReadAttr(element, "desc2", info.desc2);
    ReadAttr(element, "desc3", info.desc3);
    ReadAttr(element, "icon", info.icon);
    return true;
}

// One group: every child element is a profession, whatever its name.
bool TakeGroup(const TiXmlElement& group)
{
    return !WalkChildren(group, nullptr, XmlSiblings::AnyName, appendRecords(ProList, ReadProfession)).refused;
}
} // namespace

void LoadProTable(const char* path) { LoadXmlTopLevel(path, "Professions", XmlSiblings::AnyName, TakeGroup); }

void FreeProTable() { ProList.clearAndFree(); }

const ProInfo* GetProInfo(int32_t id) { return ProList.findFirst(&ProInfo::id, id); }

// A result of -1 can mean an unknown id or a record whose parent is -1, which is the lowest value
// the reader accepts.
int32_t GetProParentId(int32_t id)
{
    const ProInfo* info = GetProInfo(id);
    return info ? info->parent : -1;
}
