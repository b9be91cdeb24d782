/*
 * Reads professions from XML, each with a display id, a standing place and a camera place per sex,
 * and answers display id queries. The two display ids, the profession id and the name are
 * required, while the placements are optional. Arrays in a record are indexed by the CIS_ sex
 * constants.
 */
#include "CharInfoTable.h"
#include "TableXml.h"

RecordList<CharInfo> CharInfoList;

namespace {
// A place and a turn from "x", "y", "z", "pitch" and "yaw"; what is missing stays 0.
void ReadPlacement(const TiXmlElement& element, KVector& place, KRotator& turn)
{
    // Coordinates are read as reals and narrowed to float, while the angles are whole numbers. The
    // third angle has no attribute and is set to 0.
    place.x = float(AttrReal(element, "x").value_or(0.0));
    place.y = float(AttrReal(element, "y").value_or(0.0));
    place.z = float(AttrReal(element, "z").value_or(0.0));
    turn = { AttrInt(element, "pitch").value_or(0), AttrInt(element, "yaw").value_or(0), 0 };
}

void ReadSex(const TiXmlElement& profession, const char* sexName, int32_t sex, CharInfo& info)
{
    // A missing sex element, or a missing place inside it, leaves that part of the record as it
    // was created.
    const TiXmlElement* element = ChildElement(profession, sexName);
    if (!element)
        return;
    if (const TiXmlElement* pos = ChildElement(*element, "pos"))
        ReadPlacement(*pos, info.pos[sex], info.rot[sex]);
    if (const TiXmlElement* camPos = ChildElement(*element, "camPos"))
        ReadPlacement(*camPos, info.camPos[sex], info.camRot[sex]);
}

// A number that must be present and not 0.
bool ReadNonZero(const TiXmlElement& element, const char* name, int32_t& out)
{
    out = AttrInt(element, name).value_or(0);
    return out != 0;
}

bool ReadProfession(const TiXmlElement& element, CharInfo& info)
{
    // The checks stop at the first failure, so the fields after it stay unread. An id of 0 counts
    // as missing.
    if (!ReadNonZero(element, "prof_id", info.prof_id) || !ReadRequiredText(element, "name", info.name)
        || !ReadNonZero(element, "male_displayID", info.displayId[CIS_Male])
        || !ReadNonZero(element, "female_displayID", info.displayId[CIS_Female]))
        return false;
    ReadSex(element, "male", CIS_Male, info);
    ReadSex(element, "female", CIS_Female, info);
    return true;
}
} // namespace

bool LoadCharInfoTable(const char* path)
{
    return LoadXmlTopLevel(path, "Profession", XmlSiblings::AnyName, appendRecords(CharInfoList, ReadProfession))
        .Complete();
}

void FreeCharInfoTable() { CharInfoList.clearAndFree(); }

int32_t GetCharInfoDisplayId(int32_t profId, int32_t sex)
{
    // Guards the array index below, so a wrong sex gives -1 just as an unknown profession does.
    if (sex != CIS_Female && sex != CIS_Male)
        return -1;
    const CharInfo* info = CharInfoList.findFirst(&CharInfo::prof_id, profId);
    return info ? info->displayId[sex] : -1;
}
