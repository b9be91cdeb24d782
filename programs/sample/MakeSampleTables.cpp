// make_sample_tables: writes the data tables of the sample installation.
//
//     make_sample_tables <folder> <Talvor.ini>
//
// Writes below <folder> the tables the client reads for the sample session
// (the files under sample/Table, where sample/ClassConfig/KGameEngine.ini
// points): the display rows of the hero and the two NPCs with the hero's
// hair and head parts, the professions the selection shows, the NPCs' names,
// the one quest and its step, and the chat emotes. The region file of the
// map (Table\Regions) comes with the world.
// The quest table is written enciphered, under the table key the client
// holds once the sample server's two key messages have rewritten the
// installation's [Net] TableKey; the table reader itself writes it. The
// actor viewer's installation (ActorViewer/Talvor.ini, laid over the
// sample) holds that key as its own and names its own level; it reads the
// game's tables.
//
// The output is the same bytes on every run: the committed copies are
// compared with it.

#include "KConfig.h"
#include "KTableFile.h"
#include "TableFileKey.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// What the sample server sends right after the login request: the key
// permutation (1111) and four key bytes (1153).
constexpr uint8_t kSessionKeyPermutation[kTableFileKeySize] = { 5, 12, 0, 9, 3, 14, 7, 1, 10, 4, 15, 2, 8, 13, 6, 11 };
struct KeyByte {
    uint8_t index;
    uint8_t value;
};
constexpr KeyByte kSessionKeyBytes[] = { { 2, 0x5a }, { 7, 0xc3 }, { 11, 0x19 }, { 14, 0xe0 } };

// Lines joined with CR LF, the last one ended too.
std::string Lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Table paths below the folder, written with slashes here and with
// backslashes in the configuration.
bool WriteFile(const fs::path& folder, const std::string& relative, const std::string& bytes)
{
    const fs::path path = folder / relative;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    if (!file) {
        fprintf(stderr, "make_sample_tables: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

// The CSV goes through the table reader, which writes its ".tbl" under the
// current key; only the ".tbl" stays.
bool WriteEnciphered(const fs::path& folder, const std::string& relative, char separator, const std::string& csv)
{
    const fs::path base = folder / relative;
    if (!WriteFile(folder, relative + ".csv", csv))
        return false;
    int32_t rows = 0;
    {
        KTableFile table(base.string().c_str(), separator, false);
        rows = table.RowCount();
    }
    std::error_code error;
    fs::remove(fs::path(base.string() + ".csv"), error);
    if (rows == 0 || !fs::is_regular_file(base.string() + ".tbl")) {
        fprintf(stderr, "make_sample_tables: %s.tbl was not written\n", base.string().c_str());
        return false;
    }
    return true;
}

// Display 1 is the player character, 2 and 3 the NPCs the server shows; all
// three draw the hero's mesh, whose animations "stand", "walk" and "run"
// the movement set names: "run" ahead, "walk" back and turning on the spot.
// A unit's location is the middle of its cylinder, `height` above its
// bottom (the miller's scale makes his taller): the mesh, its feet at z 0
// and 1.9 high, is drawn that much lower (`offset_z`), so that its feet
// are on the floor the cylinder rests on; names at the top of the
// cylinder, the selection's labels a little above (`nh`). The portrait
// camera stands at the head, half a turn round, so that it looks back at
// the face, and spans 0.8 units across the portrait.
const std::string kDisplayTable = Lines({
    "id,geom,height,radius,nh,walk_speed,run_speed,scale,zoomScale,moveAnimWalk_front,moveAnimWalk_back,"
    "moveAnimWalk_tRight,moveAnimWalk_tLeft,moveAnimWalk_stand,moveAnimWalk_standAction,walkFrontRun,walkBackRun,"
    "hair_table,head_table,cameraLoc_x,cameraLoc_y,cameraLoc_z,cameraRot_pitch,cameraRot_yaw,portraitScale,offset_z",
    "1,SampleHero.Hero,0.95,0.4,1.15,1.5,5,1,1,run,walk,walk,walk,stand,stand,run,walk,Table\\HeroHair,Table\\HeroHead,"
    "0,0,0.55,0,32768,0.8,-0.95",
    "2,SampleHero.Hero,0.95,0.4,1.15,1.5,5,1,1,run,walk,walk,walk,stand,stand,run,walk,,,0,0,0.55,0,32768,0.8,-0.95",
    "3,SampleHero.Hero,0.95,0.45,1.15,1.5,5,1.1,1,run,walk,walk,walk,stand,stand,run,walk,,,0,0,0.7,0,32768,0.85,-0.95",
});

// Hair 1 and head 1: the meshes of body sections 0 (hair) and 2 (head), both
// offered by character creation.
const std::string kHairTable = Lines({
    "id,sec_name0,sec_mat0,validCreateChar,quickdraw,hair_Icon",
    "1,Hair1,,2,false,",
});
const std::string kHeadTable = Lines({
    "id,sec_name,sec_mat,head_Icon,validCreateChar,quickdraw",
    "1,Head1,,,2,false",
});

// The selection shows a character's profession by its index in this list.
// Creation shows the wayfarer's figures as the vale's standing stone until
// one is chosen.
const std::string kProfessions = Lines({
    "<Professions>",
    "\t<Profession id=\"0\" name=\"Novice\" parent=\"-1\" start_lvl=\"0\" desc1=\"New to the vale.\"/>",
    "\t<Profession id=\"1\" name=\"Wayfarer\" parent=\"0\" start_lvl=\"1\" desc1=\"A walker of the vale roads.\""
    " bGeom=\"SampleVale.Stone\" gGeom=\"SampleVale.Stone\"/>",
    "</Professions>",
});

// Character creation offers the one profession, drawn as display 1: the
// two figures stand side by side north-east of the standing stone, facing
// south, each with its camera a few steps in front of it. A figure stays
// where it is put, so its place is the middle of the hero: 0.95 above the
// vale's ground there (2.01 and 1.59).
const std::string kCharInfo = Lines({
    "<Profession prof_id=\"1\" name=\"Wayfarer\" male_displayID=\"1\" female_displayID=\"1\">",
    "\t<male><pos x=\"6\" y=\"9\" z=\"2.96\" yaw=\"-16384\"/>"
    "<camPos x=\"6\" y=\"4.5\" z=\"3.1\" pitch=\"700\" yaw=\"16384\"/></male>",
    "\t<female><pos x=\"8.5\" y=\"9\" z=\"2.54\" yaw=\"-16384\"/>"
    "<camPos x=\"8.5\" y=\"4.5\" z=\"2.7\" pitch=\"700\" yaw=\"16384\"/></female>",
    "</Profession>",
});

// The NPCs' names by their entry (IEntry): 2 and 3, as their displays.
const std::string kEntryTable = Lines({
    "id,name,nick_name,color",
    "2,Vale Warden,Keeper of the Road,",
    "3,Miller Bran,,",
});

// Cells cut at '*'.
const std::string kQuestTable = Lines({
    "guid*name*level*type*giver_dlg*direct_desc*receiver_dlg*rewardMoney*rewardExp",
    "1*A walk in the vale*1*QT_Main*The road to the mill is long, but the vale is kind.*"
    "Walk to the old mill by the water.*You found the mill. Well walked.*10*100",
});

// The quest's one step.
const std::string kQuestDescTable = Lines({
    "quest_id,index_id,describe",
    "1,0,Walk to the old mill by the water.",
});

// The chat emotes: the pictures are the interface writer's; a shortcut
// typed in the chat line becomes the emote.
const std::string kChatEmoteTable = Lines({
    "id,name,icon,shortcut",
    "1,Smile,Interface.EmoteSmile,:)",
    "2,Heart,Interface.EmoteHeart,<3",
});

// The actor viewer's installation: the sample's main configuration, with
// the viewer turned on and, as its own table key, the one the session's key
// messages make, so that it reads the same tables without a server.
bool WriteViewerConfiguration(const fs::path& folder, const fs::path& configuration)
{
    std::ifstream in(configuration, std::ios::binary);
    std::string text { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    const std::string keyLine = "TableKey=";
    const size_t key = text.find(keyLine);
    const std::string controller = "Controller=KGameEngine\r\n";
    const size_t start = text.find(controller);
    const std::string levelLine = "; The level the world editor opens.\r\nLevel=SampleVale\r\n";
    if (key == std::string::npos || start == std::string::npos || text.find(levelLine) == std::string::npos) {
        fprintf(stderr, "make_sample_tables: %s has no TableKey, Controller or Level line\n",
                configuration.string().c_str());
        return false;
    }
    std::string hex;
    for (uint8_t byte : TableFileKey) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    // From the end backwards, so that the places found stay where they are:
    // the key, the viewer's own level (a floor at the height it stands its
    // actor), the viewer turned on.
    text.replace(key + keyLine.size(), 2 * kTableFileKeySize, hex);
    text.replace(text.find(levelLine), levelLine.size(),
                 "; Its own level: a floor at the height where it stands its actor.\r\nLevel=ViewerStage\r\n");
    text.insert(start + controller.size(), "; The actor viewer instead of the server list.\r\nActorEditor=true\r\n");
    return WriteFile(folder, "ActorViewer/Talvor.ini", text);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: make_sample_tables <folder> <Talvor.ini>\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const bool keyRead = LoadTableFileKey(argv[2]);
    FreeConfigCache();
    if (!keyRead) {
        fprintf(stderr, "make_sample_tables: %s has no [Net] TableKey of 32 hex digits\n", argv[2]);
        return 2;
    }
    PermuteTableFileKey(kSessionKeyPermutation);
    for (const KeyByte& key : kSessionKeyBytes)
        SetTableFileKeyByte(key.index, key.value);

    const bool written = WriteFile(folder, "Table/UnitDisplay.csv", kDisplayTable)
        && WriteFile(folder, "Table/HeroHair.csv", kHairTable) && WriteFile(folder, "Table/HeroHead.csv", kHeadTable)
        && WriteFile(folder, "Table/Professions.xml", kProfessions)
        && WriteFile(folder, "Table/CharInfo.xml", kCharInfo) && WriteFile(folder, "Table/Entry.csv", kEntryTable)
        && WriteEnciphered(folder, "Table/Quest", '*', kQuestTable)
        && WriteFile(folder, "Table/QuestDesc.csv", kQuestDescTable)
        && WriteFile(folder, "Table/ChatEmote.csv", kChatEmoteTable)
        && WriteViewerConfiguration(folder, argv[2]);
    return written ? 0 : 1;
}
