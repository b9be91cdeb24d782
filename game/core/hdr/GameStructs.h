#pragma once
// The game's own struct types, held in lists by the game engine's
// configuration, and the name lists whose names become script globals.

#include "KArray.h"
#include "KEnumNames.h"
#include "KString.h"
#include "KValueStructs.h"

#include <cstdint>

class KTexture;

// A level's map: its textures and how they are laid out.
struct KMapInfo {
    KString lvlName;
    float mapScale { 0 };
    KVector2 mapUV {};
    int32_t width { 0 };
    int32_t length { 0 };
    KArray<KTexture*> maps;

    static void RegisterProperties(KStruct& type);
    // Empties lvlName and maps of raw, zeroed storage.
    static void Construct(void* data);
    // Frees the storage of maps and the text of lvlName.
    static void Destruct(void* data);
};
K_RELOCATABLE(KMapInfo);

// An NPC of the character selection scene: its display id and the points
// it walks.
struct KGCNpc {
    int32_t disId { 0 };
    KArray<KVector> destNode;

    static void RegisterProperties(KStruct& type);
    static void Construct(void* data);
    static void Destruct(void* data);
};
K_RELOCATABLE(KGCNpc);

// An interface colour scheme.
struct KChgFrameColor {
    KColor frontGroundColor {};
    KColor backGroundColor {};

    static void RegisterProperties(KStruct& type);
};

K_STRUCT_TYPE(KMapInfo);
K_STRUCT_TYPE(KGCNpc);
K_STRUCT_TYPE(KChgFrameColor);

// The name lists (CHAT_Names, SKT_Names, ESUT_Names): constant data, so
// "filling" only hands them out, in the order start-up fills them.
const KEnumNames& FillChatTypeNames();
const KEnumNames& FillShortcutKindNames();
const KEnumNames& FillSelectUnitTypeNames();
// The three lists in filling order, for the script globals.
const KArray<const KEnumNames*>& GameScriptNameLists();
