/*
 * Describes three structs to the object system, giving each its named members and, where members
 * need it, functions that build and tear them down in raw memory. K_IMPLEMENT_STRUCT ties these
 * together. The last functions gather three enum name tables into one list.
 */
#include "GameStructs.h"

#include "KTexture.h"

#include <new>

void KMapInfo::RegisterProperties(KStruct& type)
{
    KMemberList<KMapInfo>(type)
        .Add(&KMapInfo::lvlName, "lvlName")
        .Add(&KMapInfo::mapScale, "mapScale")
        .Add(&KMapInfo::mapUV, "mapUV")
        .Add(&KMapInfo::width, "width")
        .Add(&KMapInfo::length, "length")
        .Add(&KMapInfo::maps, "maps");
}

// Builds only the string and the array in place, since assigning to them in raw memory would be
// undefined. The other fields keep whatever the memory held.
void KMapInfo::Construct(void* data)
{
    if (!data)
        return;
    auto* info = static_cast<KMapInfo*>(data);
    new (&info->lvlName) KString();
    new (&info->maps) KArray<KTexture*>();
}

void KMapInfo::Destruct(void* data)
{
    if (!data)
        return;
    auto* info = static_cast<KMapInfo*>(data);
    info->maps.~KArray();
    info->lvlName.~KString();
}

void KGCNpc::RegisterProperties(KStruct& type)
{
    KMemberList<KGCNpc>(type).Add(&KGCNpc::disId, "disId").Add(&KGCNpc::destNode, "destNode");
}

void KGCNpc::Construct(void* data)
{
    if (data)
        new (&static_cast<KGCNpc*>(data)->destNode) KArray<KVector>();
}

void KGCNpc::Destruct(void* data)
{
    if (data)
        static_cast<KGCNpc*>(data)->destNode.~KArray();
}

void KChgFrameColor::RegisterProperties(KStruct& type)
{
    KMemberList<KChgFrameColor>(type)
        .Add(&KChgFrameColor::frontGroundColor, "frontGroundColor")
        .Add(&KChgFrameColor::backGroundColor, "backGroundColor");
}

// KChgFrameColor passes null for both functions, as it sets up and tears down nothing itself.
K_IMPLEMENT_STRUCT(KMapInfo, KMapInfo::RegisterProperties, KMapInfo::Construct, KMapInfo::Destruct)
K_IMPLEMENT_STRUCT(KGCNpc, KGCNpc::RegisterProperties, KGCNpc::Construct, KGCNpc::Destruct)
K_IMPLEMENT_STRUCT(KChgFrameColor, KChgFrameColor::RegisterProperties, nullptr, nullptr)

const KEnumNames& FillChatTypeNames()
{
    return CHAT_Names;
}

const KEnumNames& FillShortcutKindNames()
{
    return SKT_Names;
}

const KEnumNames& FillSelectUnitTypeNames()
{
    return ESUT_Names;
}

const KArray<const KEnumNames*>& GameScriptNameLists()
{
    // Filled once, on the first call. It holds pointers, so the name tables have to outlive it.
    static const KArray<const KEnumNames*> lists = [] {
        KArray<const KEnumNames*> filled;
        filled.Push(&FillChatTypeNames());
        filled.Push(&FillShortcutKindNames());
        filled.Push(&FillSelectUnitTypeNames());
        return filled;
    }();
    return lists;
}
