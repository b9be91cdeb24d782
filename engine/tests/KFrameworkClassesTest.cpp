// The engine framework's classes and struct types as the object system sees
// them: property lists and order, enumerations, first values, handlers.
#include "ClassTableTesting.h"
#include "KAudioDevice.h"
#include "KClassTable.h"
#include "KClient.h"
#include "KConsole.h"
#include "KController.h"
#include "KEngine.h"
#include "KEngineClasses.h"
#include "KMaterial.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KRenderDevice.h"
#include "KTexture.h"
#include "MadeObjects.h"
#include "RecordingRenderDevice.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh name table and a finished class registry. Objects built with Make are
// recorded in the made list, which TearDown deletes, so a test that deletes one itself must take
// it off that list first.
class FrameworkClassesTest : public ::testing::Test, protected MadeObjects {
protected:
    void SetUp() override
    {
        // Names come first because classes carry names, and the registry can be finished only
        // after the engine's classes are registered.
        InitNames();
        RegisterEngineClasses();
        FinishClassRegistry();
    }

    void TearDown() override
    {
        // Objects carry names too, so they go before the name table is shut down.
        DeleteMade();
        ShutdownNames();
    }

};

// Returns the path of each property the iterator visits, in visiting order. A struct's own path
// comes before those of its members, which is what lets the tests check order as well as presence.
std::vector<std::string> WalkPaths(KObject* object)
{
    std::vector<std::string> paths;
    KPropertyIterator walk(object, nullptr);
    KString path;
    while (walk.Next()) {
        // The same KString is refilled on each step, so the text is copied out before the walk
        // moves on.
        walk.CurrentPath(path);
        paths.emplace_back(path.Text());
    }
    return paths;
}

// The paths directly below a prefix ("" for the top level), in walk order.
std::vector<std::string> ChildrenOf(const std::vector<std::string>& paths, const std::string& prefix)
{
    std::vector<std::string> children;
    for (const std::string& path : paths) {
        // A path shorter than the prefix compares unequal and is skipped, so the substr below
        // starts within the string. An empty prefix matches every path.
        if (path.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string rest = path.substr(prefix.size());
        // A dot or bracket in the rest means a deeper member or an array element. With prefix
        // "rendSetting.", the path "rendSetting.fog" yields "fog", while
        // "rendSetting.imgSetting.enable" leaves "imgSetting.enable" and is dropped.
        if (!rest.empty() && rest.find_first_of(".[") == std::string::npos)
            children.push_back(rest);
    }
    return children;
}

// Resolves the path on the live object and lets the property parse the text into the address
// found. The final true lets a path reach past the end of an array: "ftFonts[2].engFontFile" grows
// an empty ftFonts to three entries. A failed assertion here returns from this helper only, and
// the calling test goes on.
void SetFromText(KObject* object, const char* path, const char* text)
{
    KResolvedProperty target = ResolvePropertyPath(object, object->GetClass(), path, true);
    ASSERT_TRUE(target.found) << path;
    target.property->FromText(text, target.address);
}

// Resolves with false, unlike SetFromText, and does not look at the found flag. It is meant for
// paths known to exist, and the caller must cast the result to the property's real value type.
void* Address(KObject* object, const char* path)
{
    return ResolvePropertyPath(object, object->GetClass(), path, false).address;
}

} // namespace

TEST_F(FrameworkClassesTest, ClientWalkVisitsItsPropertiesInDeclaredOrder)
{
    KClient* client = Make<KClient>();
    ASSERT_NE(client, nullptr);
    const std::vector<std::string> paths = WalkPaths(client);

    // The vectors are compared position by position, so moving a declaration fails the test just
    // as adding or removing one does.
    const std::vector<std::string> expected = {
        "fonts", "ftFonts", "boxPallette", "vPallette", "hPallette", "rendWire", "rendRadar", "rendSetting",
        "audSetting", "isFullScr", "isFullWindows", "newWinWidth", "newWinHeight", "winWidth", "winHeight",
        "fsWidth", "fsHeight", "zMin", "zMax", "orthoZoom", "fov", "camProjType", "renDevCls", "audDevCls",
        "minVolumeZPath", "drawZPath", "hidePlayers", "useActorLOD", "farActorLODRadius", "nearActorLODRadius",
        "fastestTickTime", "hideActorTickTime", "useChinese", "canvasUIDrawPrimitive", "hideUIDraw", "camMaxDist",
        "camMediumDist", "camMinDist", "curCamDist", "isRunYY", "isJoinYYTeam", "isShowPip", "isUseQqPwd",
    };
    EXPECT_EQ(ChildrenOf(paths, ""), expected);

    const std::vector<std::string> renderSetting = {
        "lightAndShadow", "pStaticMesh", "pSkelMesh", "pTerrain", "pWater", "texLevel", "fog", "sky", "water",
        "waterRef", "waterRefSky", "waterRefTerr", "waterRefSkelMesh", "waterRefStaticMesh", "waterEdge", "terrain",
        "terrDeco", "terrLod", "terrainBBox", "actor", "actorShowDist", "tinyActorRadius", "tinyShowDist",
        "actorBBox", "staticMesh", "skelMesh", "particle", "antiportal", "staticProj", "imgSetting", "lodBias",
        "vendorId", "deviceId", "borderSize", "showBorder", "presentInterval", "enableMultSamples",
    };
    EXPECT_EQ(ChildrenOf(paths, "rendSetting."), renderSetting);

    // A struct comes right before its members: rendSetting, then its first
    // child and that child's nine members.
    auto at = std::find(paths.begin(), paths.end(), "rendSetting");
    ASSERT_NE(at, paths.end());
    // Stops the test before at[11] could read past the end. Counting from rendSetting at 0,
    // lightAndShadow is 1, its nine members are 2 to 10, and the next sibling pStaticMesh is 11.
    ASSERT_GT(std::distance(at, paths.end()), 11);
    EXPECT_EQ(at[1], "rendSetting.lightAndShadow");
    EXPECT_EQ(at[2], "rendSetting.lightAndShadow.useVShadow");
    EXPECT_EQ(at[10], "rendSetting.lightAndShadow.dynLightShadow");
    EXPECT_EQ(at[11], "rendSetting.pStaticMesh");

    // Only the counts are checked here; the names of these members are listed in
    // SettingsStructsDeclareTheirMembersInOrder.
    EXPECT_EQ(ChildrenOf(paths, "rendSetting.imgSetting.").size(), 6u);
    EXPECT_EQ(ChildrenOf(paths, "audSetting.").size(), 11u);
    // The palettes declare nothing, so none of them has a member path.
    EXPECT_TRUE(ChildrenOf(paths, "boxPallette.").empty());
}

TEST_F(FrameworkClassesTest, EachClassDeclaresItsOwnPropertiesInOrder)
{
    struct Case {
        KClass* cls;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { &KEngineSystem::StaticClass(), {} },
        { &KDevice::StaticClass(), {} },
        { &KRenderDevice::StaticClass(), { "isRDevPause" } },
        { &KAudioDevice::StaticClass(), {} },
        { &KEngine::StaticClass(), { "defWhiteTex", "defWaterTex", "defNormal", "defMtl" } },
        { &KController::StaticClass(), { "camLocation", "camRotation", "keyCmdTableName", "cursor" } },
        { &KInteraction::StaticClass(), {} },
        { &KConsole::StaticClass(), { "font", "normalClr", "warnClr", "chanClr", "inputClr" } },
        { &KMaterial::StaticClass(), { "diffuse", "isTrans", "diffTrans" } },
        { &KPhongShader::StaticClass(),
          { "bump", "blend", "specularPower", "specularShine", "parallax", "refrate", "maskCha", "selLight",
            "selfIllum", "selfIllumTrans", "Mask", "reflection", "blendTrans", "blendRot", "blendScale",
            "quickDraw" } },
        { &KFurShader::StaticClass(),
          { "fur", "length", "LODBias", "color", "rot", "specularPower", "specularShine" } },
        { &KSubShader::StaticClass(),
          { "bump", "specularPower", "specularShine", "furriness", "refRatio", "passRatio", "reflection" } },
        { &KAnisShader::StaticClass(), { "specularPower", "specularShine" } },
        { &KGeomEffectShader::StaticClass(), { "blendCol" } },
    };
    for (const Case& c : cases) {
        // Only members the class declares itself are compared. KPhongShader is a KMaterial, yet
        // "diffuse" is missing from its list because the base declares it.
        EXPECT_EQ(OwnMemberNames(*c.cls), c.names) << c.cls->name.Text();
        EXPECT_STREQ(c.cls->package.Text(), "Zenthor") << c.cls->name.Text();
        for (int32_t i = 0; i < c.cls->MemberCount(); ++i)
            EXPECT_EQ(c.cls->Member(i)->flags, 0u) << c.cls->name.Text();
    }
}

TEST_F(FrameworkClassesTest, SettingsStructsDeclareTheirMembersInOrder)
{
    struct Case {
        KStruct* type;
        std::vector<std::string> names;
    };
    // Both font types must declare the same nine members. The texture, and the glyph maps of
    // KFTFont, are not among them, so the property system does not see that state and text cannot
    // set it.
    const std::vector<std::string> fontNames = { "height", "chnFace", "engFace", "isNScale", "isBorder",
                                                 "isBold", "engFontFile", "chnFontFile", "borderWidth" };
    const Case cases[] = {
        { &KStructTraits<KFont>::Get(), fontNames },
        { &KStructTraits<KFTFont>::Get(), fontNames },
        { &KStructTraits<KChar_Image>::Get(), {} },
        { &KStructTraits<KPalletteTexture>::Get(), {} },
        { &KStructTraits<LightAndShadow>::Get(),
          { "useVShadow", "sunShadow", "sunShdRecvRadTerr", "sunShdRecvRadSActor", "sunShdRecvRadDActor",
            "shdCastRadSActor", "shdCastRadDActor", "dynLight", "dynLightShadow" } },
        { &KStructTraits<ImageSetting>::Get(),
          { "enable", "blackAndWhite", "middleGray", "bloomScale", "bloomThreshold", "motionBlur" } },
        { &KStructTraits<AudioSetting>::Get(),
          { "currentProvider3d", "defaultProvider3d", "devFreq", "devBits", "devChannel", "soundVolume",
            "sound3DVolume", "streamVolume", "voiceVolume", "voiceChanNum", "isMute" } },
        { &KStructTraits<MaterialTrans>::Get(), { "panRate" } },
        { &KStructTraits<KVector>::Get(), { "x", "y", "z" } },
        { &KStructTraits<KVector2>::Get(), { "u", "v" } },
        { &KStructTraits<KRotator>::Get(), { "pitch", "yaw", "roll" } },
        { &KStructTraits<KBox>::Get(), { "min", "max" } },
        { &KStructTraits<KSphere>::Get(), { "center", "radius" } },
        { &KStructTraits<KPoint>::Get(), { "x", "y" } },
        { &KStructTraits<KRect>::Get(), { "left", "top", "right", "bottom" } },
        { &KStructTraits<KColor>::Get(), { "r", "g", "b", "a" } },
        { &KStructTraits<KQuat>::Get(), { "x", "y", "z", "w" } },
        { &KStructTraits<KFramedRect>::Get(), { "texRect", "border" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(OwnMemberNames(*c.type), c.names) << c.type->name.Text();
    // The 37 names are spelled out in the client walk test, so a new member has to be added there
    // as well as counted here.
    EXPECT_EQ(KStructTraits<RenderSetting>::Get().MemberCount(), 37);
    // KChar_Image declares no members, so its size is the one thing about its layout that can be
    // checked through the type.
    EXPECT_EQ(KStructTraits<KChar_Image>::Get().ValueSize(), 48);
}

// An enum property is stored as an int32_t holding the member's position in its name list. Text
// that matches no member stores 0, the first member, instead of keeping the old value: "FS_Huge"
// turns a font of 1 into 0.
TEST_F(FrameworkClassesTest, EnumPropertiesStoreTheMemberPositionOrZero)
{
    KTexture* texture = Make<KTexture>();
    KClient* client = Make<KClient>();
    KConsole* console = Make<KConsole>();
    struct Case {
        KObject* object;
        const char* path;
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        { texture, "uClamp", "TC_Clamp", 1 },
        // Members compare byte for byte.
        { texture, "vClamp", "tc_clamp", 0 },
        { texture, "format", "TF_DXT5", 6 },
        { client, "camProjType", "CPT_OrthYZ", 3 },
        { client, "camProjType", "CPT_Ortho", 0 },
        { console, "font", "FS_Small", 2 },
        // Outside FS_: FS_Big, not the value it had.
        { console, "font", "FS_Huge", 0 },
    };
    for (const Case& c : cases) {
        // The value is set to 1 right after this call, so a case that expects 0 passes only if the
        // parser really stores 0 and does not leave the value untouched.
        SetFromText(c.object, c.path, "");
        *static_cast<int32_t*>(Address(c.object, c.path)) = 1;
        SetFromText(c.object, c.path, c.text);
        EXPECT_EQ(*static_cast<int32_t*>(Address(c.object, c.path)), c.expected) << c.path << " " << c.text;
    }
    EXPECT_EQ(console->font, FS_Big);

    // The terrain layer's list, through a descriptor of its own.
    int32_t layerType = 0;
    // The descriptor belongs to no class here: FromText and ToText work on the address of a plain
    // int32_t, and "TLT_Glass" goes to position 10 and back to the same name.
    KEnumProperty type("type", 0, PF_None, TLT_Names);
    type.FromText("TLT_Glass", &layerType);
    EXPECT_EQ(layerType, 10);
    KString text;
    type.ToText(&layerType, text);
    EXPECT_STREQ(text.Text(), "TLT_Glass");

    // The layout reader's "alphaMode" lookup: a position, or -1 so that the
    // frame keeps its mode.
    EXPECT_EQ(CAM_Names.IndexOf("CAM_Dark"), 3);
    // The bare lookup reports a miss as -1, where FromText turns a miss such as "tc_clamp" into 0.
    // Code that must tell an unknown name from the first member needs the lookup.
    EXPECT_EQ(CAM_Names.IndexOf("cam_dark"), -1);
}

TEST_F(FrameworkClassesTest, EveryEnumOfANewObjectIsItsFirstMember)
{
    // The casts give the list one element type; without them the three pointer types could not
    // share a braced list.
    for (KObject* object : { static_cast<KObject*>(Make<KClient>()), static_cast<KObject*>(Make<KConsole>()),
                             static_cast<KObject*>(Make<KTexture>()) }) {
        int32_t enums = 0;
        KPropertyIterator walk(object, nullptr);
        while (walk.Next()) {
            // The cast gives null for other kinds of property, so only enum values are read as
            // int32_t below.
            if (!dynamic_cast<const KEnumProperty*>(walk.CurrentProperty()))
                continue;
            ++enums;
            EXPECT_EQ(*static_cast<int32_t*>(walk.CurrentData()), 0) << object->GetClass()->name.Text();
        }
        // Without this count, an object whose walk showed no enum at all would pass unnoticed.
        EXPECT_GT(enums, 0) << object->GetClass()->name.Text();
    }
}

TEST_F(FrameworkClassesTest, ValueStructsBuiltThroughTheirTypeAreZeroSaveBoxAndQuat)
{
    // One buffer serves each type in turn, so a type added to the list must fit in 64 bytes and
    // need no more than 16-byte alignment.
    alignas(16) unsigned char memory[64];
    for (KStruct* type : { &KStructTraits<KVector>::Get(), &KStructTraits<KVector2>::Get(),
                           &KStructTraits<KRotator>::Get(), &KStructTraits<KSphere>::Get(),
                           &KStructTraits<KPoint>::Get(), &KStructTraits<KRect>::Get(), &KStructTraits<KColor>::Get(),
                           &KStructTraits<KQuat>::Get(), &KStructTraits<KFramedRect>::Get() }) {
        // The fill pattern makes a byte that construction misses show up as 0xA5. The check covers
        // the whole value size, not just the declared members.
        std::memset(memory, 0xA5, sizeof(memory));
        type->Construct(memory);
        for (int32_t i = 0; i < type->ValueSize(); ++i)
            ASSERT_EQ(memory[i], 0) << type->name.Text() << " byte " << i;
        // Ends the value's life before the buffer is filled again for the next type.
        type->Destruct(memory);
    }

    KBox box;
    // Wipes what the declaration above set up, so the corners checked below can only come from the
    // type's Construct.
    std::memset(&box, 0xA5, sizeof(box));
    KStructTraits<KBox>::Get().Construct(&box);
    // A new box is a tiny one around the origin, from -0.00001 to 0.00001 on each axis, so its
    // minimum stays below its maximum.
    for (float value : { box.min.x, box.min.y, box.min.z })
        EXPECT_EQ(value, -0.00001f);
    for (float value : { box.max.x, box.max.y, box.max.z })
        EXPECT_EQ(value, 0.00001f);
    // Not an inverted box.
    EXPECT_LT(box.min.x, box.max.x);
}

namespace {

// A class of this test only, to see a KBox member start from its class
// default instead of the struct's constructor.
class BoxHolder : public KObject {
    K_CLASS(BoxHolder, KObject)
public:
    KBox bounds;
};

// Handed to K_IMPLEMENT_CLASS below. Only what is added here becomes a property, and bounds has to
// be one for its start value to come from the class default.
void DeclareBoxHolder(KStruct& type)
{
    KMemberList<BoxHolder>(type).Add(&BoxHolder::bounds, "bounds");
}

} // namespace

K_IMPLEMENT_CLASS(BoxHolder, "Zenthor", DeclareBoxHolder)

TEST_F(FrameworkClassesTest, ABoxPropertyStartsFromTheAllZeroClassDefault)
{
    // SetUp finished the registry without asking for this class, so the class is requested and the
    // registry finished again before an object is made.
    BoxHolder::StaticClass();
    FinishClassRegistry();
    BoxHolder* holder = Make<BoxHolder>();
    ASSERT_NE(holder, nullptr);
    const KBox zero {};
    // A byte comparison leaves no tolerance, so the corners of 0.00001 that the struct's own
    // Construct writes would fail here.
    EXPECT_EQ(std::memcmp(&holder->bounds, &zero, sizeof(KBox)), 0);
}

TEST_F(FrameworkClassesTest, EngineSystemsAreHandlersFromConstructionToDestruction)
{
    // Handlers may already be registered, so positions and counts are taken relative to this
    // start.
    const int32_t before = ExecHandlers.Count();
    KEngineSystem* first = Make<KEngineSystem>();
    KRenderDevice* second = Make<KRenderDevice>();
    KClient* third = Make<KClient>();
    ASSERT_EQ(ExecHandlers.Count(), before + 3);
    // The list holds KExecHandler pointers, so each object is cast to that base before comparing.
    // The positions show that handlers are kept in the order of construction.
    EXPECT_EQ(ExecHandlers[before], static_cast<KExecHandler*>(first));
    EXPECT_EQ(ExecHandlers[before + 1], static_cast<KExecHandler*>(second));
    EXPECT_EQ(ExecHandlers[before + 2], static_cast<KExecHandler*>(third));

    // The object is deleted by hand on the next line, so it leaves the made list first; otherwise
    // TearDown would delete it a second time.
    made.erase(std::find(made.begin(), made.end(), second));
    DeleteObject(second, ClearReferences::No, RemoveFromPackage::Yes);
    ASSERT_EQ(ExecHandlers.Count(), before + 2);
    EXPECT_EQ(ExecHandlers[before], static_cast<KExecHandler*>(first));
    // Removal closes the gap and keeps the order: the third handler moves from before + 2 to
    // before + 1.
    EXPECT_EQ(ExecHandlers[before + 1], static_cast<KExecHandler*>(third));

    // Interactions are not engine systems.
    Make<KConsole>();
    EXPECT_EQ(ExecHandlers.Count(), before + 2);
}

TEST_F(FrameworkClassesTest, WithoutClassFileTheClientHasNoDeviceClasses)
{
    // The expectations hold only while no class file folder is set, so a test that sets ClsCfgDir
    // has to clear it and rebuild the defaults before it ends.
    ASSERT_TRUE(ClsCfgDir.IsEmpty());
    KClient* client = Make<KClient>();
    EXPECT_EQ(client->renDevCls, nullptr);
    EXPECT_EQ(client->audDevCls, nullptr);
    EXPECT_EQ(client->GetViewWidth(), 0);
}

TEST_F(FrameworkClassesTest, ClassFileNamesTheDeviceClassesAndTheirBaseIsChecked)
{
    TempFolder folder;
    // The file is named after the class, with the extension set below. Its keys are property
    // paths: "fonts=2" gives the array its count, and "fonts[1].height" then reaches into the
    // second entry.
    folder.Write("KClient.ini", "renDevCls=KRenderDevice\r\naudDevCls=KClient\r\ncamProjType=CPT_OrthXY\r\n"
                                "rendSetting.imgSetting.middleGray=0.5\r\nfonts=2\r\nfonts[1].height=12\r\n");
    ClsCfgDir = folder.Path().c_str();
    ClsCfgExt = "ini";
    KArray<KClass*> classes;
    classes.Push(&KClient::StaticClass());
    // A new object starts from its class default, so the default is rebuilt with the file in place
    // before the client is made.
    RebuildClassDefaults(classes);

    KClient* client = Make<KClient>();
    EXPECT_EQ(client->renDevCls, &KRenderDevice::StaticClass());
    // A class that is not an audio device is no audio device class.
    EXPECT_EQ(client->audDevCls, nullptr);
    EXPECT_EQ(client->camProjType, CPT_OrthXY);
    EXPECT_FLOAT_EQ(client->rendSetting.imgSetting.middleGray, 0.5f);
    // An assertion rather than an expectation, since the lines below index entry 1.
    ASSERT_EQ(client->fonts.Count(), 2);
    EXPECT_EQ(client->fonts[1].height, 12);
    EXPECT_TRUE(client->fonts[1].chnFace.IsEmpty());

    // Other tests see the client without a class file again.
    ClsCfgDir.Clear();
    // Clearing the folder alone is not enough: the class default keeps the values read from the
    // file until it is built again.
    RebuildClassDefaults(classes);
}

TEST_F(FrameworkClassesTest, FontEntriesGrownFromTextAreBuiltAndFreed)
{
    KClient* client = Make<KClient>();
    // Index 2 on an empty array creates entries 0 to 2, and entry 0 must be fully built even
    // though no text was written to it.
    SetFromText(client, "ftFonts[2].engFontFile", "simsun.ttc");
    ASSERT_EQ(client->ftFonts.Count(), 3);
    EXPECT_STREQ(client->ftFonts[2].engFontFile.Text(), "simsun.ttc");
    // The maps of a new entry work at once.
    client->ftFonts[0].wideMap.Set(uint16_t(0x4E2D), 7);
    EXPECT_EQ(*client->ftFonts[0].wideMap.Find(uint16_t(0x4E2D)), 7);
    // The text of an array itself is its count. Going from 3 to 1 drops the last two entries,
    // among them the one that owns the "simsun.ttc" string.
    SetFromText(client, "ftFonts", "1");
    EXPECT_EQ(client->ftFonts.Count(), 1);
    SetFromText(client, "audSetting.currentProvider3d", "Miles Fast 2D Positional Audio");
    EXPECT_STREQ(client->audSetting.currentProvider3d.Text(), "Miles Fast 2D Positional Audio");
}

TEST_F(FrameworkClassesTest, PalettesTakeNothingFromText)
{
    KClient* client = Make<KClient>();
    // The property itself resolves, but it has no declared members, so a path that goes one step
    // further is not found.
    EXPECT_FALSE(ResolvePropertyPath(client, client->GetClass(), "boxPallette.width", false).found);
    EXPECT_TRUE(ResolvePropertyPath(client, client->GetClass(), "boxPallette", false).found);
}

TEST_F(FrameworkClassesTest, ConsoleKeepsEveryWrittenLineWithItsKind)
{
    KConsole* console = Make<KConsole>();
    // Writing through the KOutputDevice base is how the rest of the engine can use a console
    // without knowing its type; each of the three calls must still reach the console and set its
    // own kind.
    KOutputDevice* sink = console;
    sink->Write("plain");
    sink->WriteChannel("channel");
    // Null text is kept as an empty line with its kind, so it still counts as the third line.
    sink->WriteWarning(nullptr);
    ASSERT_EQ(console->lines.Count(), 3);
    EXPECT_EQ(console->lines[0].kind, CLK_Plain);
    EXPECT_STREQ(console->lines[1].text.Text(), "channel");
    EXPECT_EQ(console->lines[1].kind, CLK_Channel);
    EXPECT_EQ(console->lines[2].kind, CLK_Warning);
    EXPECT_STREQ(console->lines[2].text.Text(), "");
    // Writing lines does not move the view position, which stays at -1.
    EXPECT_EQ(console->firstShownLine, -1);
}

TEST_F(FrameworkClassesTest, ANewMaterialHasNoTextureAndNoPan)
{
    for (KClass* cls : { &KMaterial::StaticClass(), &KPhongShader::StaticClass(), &KFurShader::StaticClass(),
                         &KSubShader::StaticClass(), &KAnisShader::StaticClass(),
                         &KGeomEffectShader::StaticClass() }) {
        // The class is known only at run time here, so the object is created from the class
        // pointer and not through Make.
        KObject* object = CreateObject(cls, nullptr, nullptr, nullptr);
        ASSERT_NE(object, nullptr);
        // Makes the fixture the owner, as Make does for its own objects, so TearDown deletes it.
        made.push_back(object);
        auto* material = Cast<KMaterial>(object);
        // Cast gives null for an object that is not a material, and the lines below would then
        // read through a null pointer.
        ASSERT_NE(material, nullptr) << cls->name.Text();
        EXPECT_EQ(material->diffuse, nullptr);
        EXPECT_FALSE(material->isTrans);
        EXPECT_EQ(material->diffTrans.panRate.u, 0.0f);
        EXPECT_EQ(material->diffTrans.panRate.v, 0.0f);
    }
    KSubShader* sub = Make<KSubShader>();
    // Both textures get names because an object property finds its target by the name in the text.
    KTexture* flat = Make<KTexture>("flat");
    KCubemap* cube = Make<KCubemap>("cube");
    // The sub-surface reflection takes cube maps only.
    SetFromText(sub, "reflection", flat->name.Text());
    EXPECT_EQ(sub->reflection, nullptr);
    // The same kind of text now succeeds, which shows that the null above came from the type check
    // and not from a failed lookup by name.
    SetFromText(sub, "reflection", cube->name.Text());
    EXPECT_EQ(sub->reflection, cube);
    // The path starts at a member that KMaterial declares and passes through two nested structs,
    // so it also covers inherited properties of a derived shader.
    SetFromText(sub, "diffTrans.panRate.u", "0.25");
    EXPECT_FLOAT_EQ(sub->diffTrans.panRate.u, 0.25f);
}

TEST_F(FrameworkClassesTest, FrameworkClassesMatchTheManifest)
{
    const char* names[] = { "KEngineSystem", "KDevice", "KRenderDevice", "KController", "KConsole", "KClient",
                            "KEngine", "KMaterial", "KPhongShader", "KFurShader", "KSubShader", "KAnisShader",
                            "KGeomEffectShader", "KInteraction", "KAudioDevice" };
    // The macro ends this test when the helper fails fatally; a fatal failure inside a helper
    // otherwise returns only from the helper.
    for (const char* name : names)
        ASSERT_NO_FATAL_FAILURE(ExpectClassMatchesManifest(name));
    const KClassManifestCheck check = CheckClassManifest();
    // Entries still pending in the manifest must not include these classes. The names are compared
    // as text, since equal strings may lie at different addresses.
    for (const KClassTableEntry* entry : check.pending) {
        for (const char* name : names)
            EXPECT_STRNE(entry->name, name);
    }
    // The class asked about comes first and the base second. KConsole is no engine system, in line
    // with the handler test, where making one leaves the handler count unchanged.
    EXPECT_FALSE(KClass::IsChildOf(&KConsole::StaticClass(), &KEngineSystem::StaticClass()));
    EXPECT_TRUE(KClass::IsChildOf(&KRenderDevice::StaticClass(), &KEngineSystem::StaticClass()));
}
