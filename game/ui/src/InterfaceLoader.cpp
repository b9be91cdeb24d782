/*
 * Builds the frame tree from XML layouts and takes it down again. LoadInterfaceFile reads a list
 * document, loads each layout it names, then the add-on lists, and ends a main load with passes
 * over the whole tree. Each layout element becomes a frame: it is created and registered by name,
 * filled from a template if it inherits one, overridden by its own sections, given its nested
 * frames and scripts, and then finished. Templates and parents are found by name in FrameMap, so
 * they must be loaded before the frames that use them. UnloadInterface deletes the frames through
 * that same map.
 */
#include "InterfaceLoader.h"

#include "AddonWarden.h"
#include "FrameClasses.h"
#include "FrameDrawing.h"
#include "FrameEvents.h"
#include "InterfaceUpdate.h"
#include "KClient.h"
#include "KEngine.h"
#include "KEnumNames.h"
#include "KFileHelpers.h"
#include "KGUIFrame.h"
#include "KObjectManager.h"
#include "KParse.h"
#include "KTexture.h"
#include "PlatXmlText.h"
#include "ScriptArchive.h"
#include "ScriptHost.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

// Holds each frame made by CreateFrame under its name. A name can have several nodes, because
// children copied from a template are added without a check for repeats.
KMap<KString, KGUIFrame*> FrameMap;
// While set, layouts and scripts are looked up in the archive first and on disk only if no entry
// has the name. It also decides whether a missing list file counts as success in
// LoadInterfaceFile.
bool InterfaceFromArchive = true;

namespace {

InterfaceLoadWatcher gDefaultWatcher;
// Never null: InstallInterfaceLoadWatcher puts the default back when it is given null, so calls
// through it need no check.
InterfaceLoadWatcher* gWatcher = &gDefaultWatcher;

// The parameter list each inline event body is compiled with, so these are the names a layout's
// script uses for its arguments.
constexpr const char* kFrameParameters =
    "FRAME_THIS,FRAME_PARAM,FRAME_ARG0,FRAME_ARG1,FRAME_ARG2,FRAME_ARG3,FRAME_ARG4,FRAME_ARG5,"
    "FRAME_ARG6,FRAME_ARG7,FRAME_ARG8,FRAME_ARG9";
// Loading recurses once per nested frame; layouts nest far less than this.
constexpr int32_t kLayoutDepthLimit = 256;
// The font of a layout that names none the client has.
constexpr int32_t kFallbackFont = 8;

bool IsComment(const TiXmlNode* node)
{
    return node->Type() == TiXmlNode::TINYXML_COMMENT;
}

// Names compare without case, and the search runs to the end so that a later entry replaces an
// earlier one of the same name.
const ScriptArchiveEntry* LastArchivedEntry(const char* name)
{
    const ScriptArchiveEntry* found = nullptr;
    for (const ScriptArchiveEntry& entry : ScriptArchive)
        if (StrICompare(entry.name.Text(), name) == 0)
            found = &entry;
    return found;
}

// Parses zero-terminated bytes; false on an empty text, a leading zero byte,
// nesting beyond the limit or a parse error.
bool ParseDocument(const KArray<uint8_t>& bytes, TiXmlDocument& document)
{
    if (bytes.Count() == 0 || bytes[0] == 0)
        return false;
    const char* text = reinterpret_cast<const char*>(bytes.Data());
    return plat::ParseOutsideXml(document, std::string_view(text, size_t(bytes.Count())), plat::XmlEncoding::Detect,
                                 kLayoutDepthLimit);
}

// Missing is kept apart from Failed because LoadInterfaceFile may accept a list that does not
// exist, but not one that cannot be parsed.
enum class ReadResult { Parsed, Failed, Missing };

ReadResult ReadDiskDocument(const char* path, TiXmlDocument& document)
{
    KArray<uint8_t> bytes;
    if (!LoadFileBytes(path, bytes, true))
        return ReadResult::Missing;
    // ParseDocument needs the closing zero. An empty file that loads becomes a single zero byte,
    // which is refused there and so counts as Failed, not Missing.
    bytes.Push(0);
    return ParseDocument(bytes, document) ? ReadResult::Parsed : ReadResult::Failed;
}

ReadResult ReadInterfaceDocument(const char* path, TiXmlDocument& document)
{
    // An archived entry that does not parse is a failure; the disk copy is not tried in its place.
    if (InterfaceFromArchive) {
        if (const ScriptArchiveEntry* entry = LastArchivedEntry(path))
            return ParseDocument(entry->bytes, document) ? ReadResult::Parsed : ReadResult::Failed;
    }
    return ReadDiskDocument(path, document);
}

/// \name Attributes
bool ReadBool(const TiXmlElement* element, const char* name, bool& value)
{
    // An absent attribute leaves the value alone, which is how defaults and template values
    // survive. A present one is true only for the word "true" in any case, so "1" reads as false.
    const char* text = element->Attribute(name);
    if (!text)
        return false;
    value = StrICompare(text, "true") == 0;
    return true;
}

template <typename T>
void ReadInt(const TiXmlElement* element, const char* name, T& value)
{
    if (const char* text = element->Attribute(name))
        value = T(TextToInt(text));
}

void ReadFloat(const TiXmlElement* element, const char* name, float& value)
{
    if (const char* text = element->Attribute(name))
        value = float(std::atof(text));
}

void ReadString(const TiXmlElement* element, const char* name, KString& value)
{
    if (const char* text = element->Attribute(name))
        value = text;
}

// A word that is not in the name table leaves the value as it was, just like an absent attribute.
void ReadEnum(const TiXmlElement* element, const char* name, const KEnumNames& names, int32_t& value)
{
    const char* text = element->Attribute(name);
    int32_t index = text ? names.IndexOf(text) : -1;
    if (index >= 0)
        value = index;
}

// A path that yields no texture keeps the earlier one, so a template's texture stays in place.
void ReadTexture(const TiXmlElement* element, const char* name, KTexture*& value)
{
    const char* path = element->Attribute(name);
    if (!path)
        return;
    if (KTexture* texture = Cast<KTexture>(FindObjectByPath(path)))
        value = texture;
}

// Each channel is read by itself: a section that gives only "a" changes the opacity and keeps the
// colour.
void ReadColor(const TiXmlElement* element, KColor& color)
{
    ReadFloat(element, "r", color.r);
    ReadFloat(element, "g", color.g);
    ReadFloat(element, "b", color.b);
    ReadFloat(element, "a", color.a);
}

void ReadRegion(const TiXmlElement* element, TextureRegion& region)
{
    ReadTexture(element, "texture", region.texture);
    ReadInt(element, "left", region.left);
    ReadInt(element, "top", region.top);
    ReadInt(element, "right", region.right);
    ReadInt(element, "bottom", region.bottom);
}

const TiXmlElement* Section(const TiXmlNode* node, const char* name)
{
    return node->FirstChildElement(name);
}

/// \name Sections
void ReadAttrib(const TiXmlElement* section, KGUIFrame* frame)
{
    ReadBool(section, "hide", frame->hidden);
    ReadBool(section, "click", frame->click);
    ReadBool(section, "wheel", frame->wheel);
    ReadEnum(section, "alphaMode", CAM_Names, frame->alphaMode);
    ReadBool(section, "clip", frame->clip);
    ReadTexture(section, "cursor", frame->cursor);
    ReadTexture(section, "ttCursor", frame->linkCursor);
    ReadBool(section, "scroll", frame->scroll);
    ReadInt(section, "ttRows", frame->richTextRows);
    ReadBool(section, "getSegment", frame->getSegment);
    ReadBool(section, "isGyral", frame->turning);
    ReadBool(section, "isKeepCV", frame->keep);
    ReadBool(section, "isGyralTex", frame->turningTexture);
    // This flag is shared by all frames, so the last layout element that carries the attribute
    // decides for the whole interface.
    ReadBool(section, "isShowCursor", ShowFrameCursors);
    ReadBool(section, "quickDraw", frame->quickDraw);
    ReadInt(section, "unitGuid", frame->unitGuid);
    ReadBool(section, "isUUInC", frame->isUUInC);
    ReadBool(section, "isCtrlV", frame->pasteAllowed);
    ReadBool(section, "indent", frame->indent);
    // The flag may have come from the template as well as from this section. FinishFrameElement
    // may add the same frame again, which the list ignores.
    if (frame->scroll) {
        AddAnimatedFrame(frame, false);
        if (auto* text = Cast<KGUITTextFrame>(frame))
            text->Clear();
    }
}

void ReadPosition(const TiXmlElement* section, KGUIFrame* frame)
{
    ReadEnum(section, "self", FAT_Names, frame->selfAnchor);
    ReadEnum(section, "rel", FAT_Names, frame->parentAnchor);
    ReadInt(section, "offsetX", frame->offsetX);
    ReadInt(section, "offsetY", frame->offsetY);
    ReadInt(section, "width", frame->width);
    ReadInt(section, "height", frame->height);
    // Drawing multiplies this by the engine time to get the angle of a turning frame, so it is a
    // speed and not a fixed angle.
    ReadFloat(section, "angle", frame->turnStep);
}

void ReadText(const TiXmlElement* section, KGUIFrame* frame)
{
    ReadInt(section, "font", frame->font);
    ReadInt(section, "height", frame->fontHeight);
    ReadColor(section, frame->textColor);
    // The lower colour starts as a copy of the upper one, and only the channels given are
    // replaced. With r=1, g=1, b=0 and bb=1 the text runs from (1,1,0) to (1,1,1). The lower alpha
    // has no attribute of its own and follows "a".
    frame->bottomTextColor = frame->textColor;
    ReadFloat(section, "rb", frame->bottomTextColor.r);
    ReadFloat(section, "gb", frame->bottomTextColor.g);
    ReadFloat(section, "bb", frame->bottomTextColor.b);
    ReadString(section, "text", frame->text);
    ReadInt(section, "offsetX", frame->textOffsetX);
    ReadInt(section, "offsetY", frame->textOffsetY);
    ReadEnum(section, "anchor", TAT_Names, frame->textAnchor);
    ReadEnum(section, "shadow", TST_Names, frame->shadow);
    ReadInt(section, "sWeight", frame->shadowWeight);
    // Without a client no font list is known to hold the number against.
    if (TheEngine && TheEngine->client && (frame->font < 0 || frame->font >= TheEngine->client->ftFonts.Count()))
        frame->font = kFallbackFont;
    if (frame->shadowWeight > 0)
        BuildTextShadowOffsets(frame);
    // The fade target equals the present alpha and the rate is 0, so a freshly loaded text has no
    // fade under way. ReadTextures does the same for the image.
    frame->textFadeTarget = frame->textColor.a;
    frame->textRate = 0;
}

void ReadTextures(const TiXmlElement* section, KGUIFrame* frame)
{
    ReadColor(section, frame->textureColor);
    ReadBool(section, "ChgColor", frame->changeColor);
    ReadEnum(section, "PTexType", EPTT_Names, frame->paletteType);
    int32_t index = 0;
    for (const TiXmlNode* node = section->FirstChild("TexInfo"); node; node = node->NextSibling(), ++index) {
        // Entries taken from a template are changed in place, and new ones are pushed only past
        // its end. With two inherited regions and three nodes, the first two are overwritten
        // attribute by attribute and the third is added. Given fewer nodes than that, the
        // remaining inherited regions stay.
        if (index == frame->textureList.Count())
            frame->textureList.Push(TextureRegion {});
        TextureRegion& entry = frame->textureList[index];
        if (const TiXmlElement* element = node->ToElement())
            ReadRegion(element, entry);
        // Each node overwrites the cell size, so the last one decides it: left 32 and right 96
        // give a width of 64.
        frame->textureCellWidth = float(entry.right - entry.left);
        frame->textureCellHeight = float(entry.bottom - entry.top);
    }
    // Drawing uses textureRegion and not the list, so the first entry has to be copied there to
    // appear.
    if (frame->textureList.Count() > 0)
        frame->textureRegion = frame->textureList[0];
    frame->textureFadeTarget = frame->textureColor.a;
    frame->textureRate = 0;
}

void ReadAnimTexture(const TiXmlElement* section, KGUIFrame* frame)
{
    ReadColor(section, frame->animatedColor);
    if (const TiXmlElement* info = section->FirstChildElement("TexInfo"))
        ReadTexture(info, "texture", frame->animatedTexture);
}

void ReadPolygon(const TiXmlElement* section, KGUIFrame* frame)
{
    if (const TiXmlElement* color = section->FirstChildElement("Color"))
        ReadColor(color, frame->polygonColor);
    if (const TiXmlElement* info = section->FirstChildElement("TexInfo"))
        ReadRegion(info, frame->polygonRegion);
    // A point without a coordinate repeats the one before it; the first
    // starts from 0.
    FramePoint point { 0, 0 };
    for (const TiXmlNode* node = section->FirstChild("Point"); node; node = node->NextSibling()) {
        if (const TiXmlElement* element = node->ToElement()) {
            ReadInt(element, "x", point.x);
            ReadInt(element, "y", point.y);
        }
        frame->polygonPoints.Push(point);
    }
}

void ReadTags(const TiXmlElement* section, KGUIFrame* frame)
{
    // The longest name, "tag7", takes five bytes with its closing zero.
    char name[8];
    for (int32_t i = 0; i < 8; ++i) {
        snprintf(name, sizeof name, "tag%d", int(i));
        ReadInt(section, name, frame->tags[i]);
    }
}

// Compiles a script from the archive if it has an entry, or else from disk, where the ending
// decides how it is read.
bool RunScriptFile(const char* file)
{
    KString error;
    if (InterfaceFromArchive) {
        // Bytes and length from the same entry, so the length never runs
        // past the bytes.
        if (const ScriptArchiveEntry* entry = LastArchivedEntry(file))
            return CompileScriptBuffer(reinterpret_cast<const char*>(entry->bytes.Data()), error, entry->length,
                                       nullptr, nullptr);
    }
    size_t length = strlen(file);
    // Only the exact ending ".l" is loaded as raw bytes: "menu.l" goes this way, while "menu.lua"
    // is read as text below. The length test keeps the pointer inside a name shorter than two
    // characters.
    if (length >= 2 && strcmp(file + length - 2, ".l") == 0) {
        KArray<uint8_t> bytes;
        if (!LoadFileBytes(file, bytes, true) || bytes.Count() == 0)
            return false;
        return CompileScriptBuffer(reinterpret_cast<const char*>(bytes.Data()), error, bytes.Count(), nullptr,
                                   nullptr);
    }
    KString source;
    if (!ReadTextFile(file, source))
        return false;
    return CompileScriptChunk(source.Text(), error, nullptr, nullptr);
}

// Compiles the shared file first, then each child element named after a frame event, as a function
// of its own. Any compile failure fails the frame.
bool ReadScript(const TiXmlElement* section, KGUIFrame* frame)
{
    if (const char* file = section->Attribute("file"))
        if (!RunScriptFile(file))
            return false;
    for (const TiXmlNode* child = section->FirstChild(); child; child = child->NextSibling()) {
        int32_t event = -1;
        for (int32_t i = 0; i < FE_Max; ++i)
            if (strcmp(child->Value(), FE_Names.Name(i)) == 0)
                event = i;
        // An element whose name is no known event is passed over without failing the load.
        if (event < 0)
            continue;
        KString body;
        // A comment inside the element splits its text into several nodes, so the pieces are
        // joined before compiling.
        for (const TiXmlNode* bit = child->FirstChild(); bit; bit = bit->NextSibling())
            if (const TiXmlText* text = bit->ToText())
                body = body + text->Value();
        // An empty body leaves the event's present function in place, including one taken from the
        // template.
        if (body.Length() == 0)
            continue;
        // The function's name is the frame name followed by the event name, so unique frame names
        // keep two handlers from sharing one. For a frame "Bag" and an event named "OnLoad" it
        // would be "BagOnLoad".
        KString function = frame->frameName + FE_Names.Name(event);
        KString error;
        if (!CompileScriptChunk(body.Text(), error, function.Text(), kFrameParameters))
            return false;
        // Only the name is stored, and only once the body has compiled. Copies of this frame
        // receive the same name and so share the function until a script of their own replaces it.
        frame->eventFunctions[event] = function;
    }
    return true;
}

// Looks by name and not at RootFrame, because nested frames are finished before the root element
// itself reaches SetRootFrame. The frame passed in is not tested, so the root has no root
// ancestor.
bool HasRootAncestor(const KGUIFrame* frame)
{
    for (const KGUIFrame* up = frame->parent; up; up = up->parent)
        if (up->frameName == kRootFrameName)
            return true;
    return false;
}

// Compares the exact class, so a class derived from one of these does not count.
bool IsAlwaysAnimated(const KClass* cls)
{
    return cls == &KGUIPortraitFrame::StaticClass() || cls == &KGUIUnitFrame::StaticClass()
        || cls == &KGUIRadarFrame::StaticClass();
}

// Puts the frame into its resting state after all sections and children are read, and enters it in
// the lists that will update it.
bool FinishFrameElement(KGUIFrame* frame)
{
    frame->moveTargetX = frame->moveTargetY = 0;
    frame->moveDistanceX = frame->moveDistanceY = 0;
    frame->moveDuration = 0;
    frame->movePositionX = frame->movePositionY = 0;
    // A template may have been copied during a scale animation. Draw leaves out the text while
    // scaleDuration is not 0, so it must be cleared here.
    frame->scaleDuration = frame->scaleFrom = frame->scaleTo = 0;
    frame->scale = 1.0f;
    frame->screenX = frame->screenY = 0;
    frame->alwaysAnimated = IsAlwaysAnimated(frame->GetClass());
    if (frame->EventFunction(FE_OnTick).Length() > 0) {
        frame->inheritedHidden = false;
        // Climbs to the root, noting on the way whether an ancestor is hidden. The frame is listed
        // only when the root is met, so a template outside the tree never ticks through this path.
        for (KGUIFrame* up = frame->parent; up; up = up->parent) {
            if (up->hidden)
                frame->inheritedHidden = true;
            if (up->frameName == kRootFrameName) {
                AddTickFrame(frame);
                break;
            }
        }
    }
    // Frames of the plain base class are not listed here; they join only through another path,
    // such as the scroll flag.
    if (frame->GetClass() != &KGUIFrame::StaticClass() && HasRootAncestor(frame))
        AddAnimatedFrame(frame, false);
    // The root needs its own entry because the test above looks only at frames over it.
    if (frame->frameName == kRootFrameName) {
        AddAnimatedFrame(frame, false);
        SetRootFrame(frame);
    }
    return true;
}

// The built shadow offsets are copied too, so a frame without a Text section of its own keeps its
// template's shadow.
void CopyTextGroup(KGUIFrame* frame, const KGUIFrame* source)
{
    frame->text = source->text;
    frame->textColor = source->textColor;
    frame->bottomTextColor = source->bottomTextColor;
    frame->font = source->font;
    frame->fontHeight = source->fontHeight;
    frame->textOffsetX = source->textOffsetX;
    frame->textOffsetY = source->textOffsetY;
    frame->textAnchor = source->textAnchor;
    frame->shadow = source->shadow;
    frame->shadowWeight = source->shadowWeight;
    frame->shadowOffsets = source->shadowOffsets;
    frame->textFadeTarget = source->textFadeTarget;
    frame->textRate = source->textRate;
    frame->textScrollSpeed = source->textScrollSpeed;
}

// The region in use is copied apart from the list, since it need not be the list's first entry any
// more.
void CopyTextureGroup(KGUIFrame* frame, const KGUIFrame* source)
{
    frame->textureRegion = source->textureRegion;
    frame->textureColor = source->textureColor;
    frame->textureList = source->textureList;
    frame->changeColor = source->changeColor;
    frame->paletteType = source->paletteType;
    frame->textureFadeTarget = source->textureFadeTarget;
    frame->textureRate = source->textureRate;
}

} // namespace

// A null name is looked up as an empty one, so callers may pass a missing name straight through.
KGUIFrame* FindFrame(const char* name)
{
    return FrameMap.FindValue(name ? name : "");
}

// Reads from disk only, whatever InterfaceFromArchive says.
bool ReadXmlFile(const char* path, TiXmlDocument& document)
{
    return ReadDiskDocument(path, document) == ReadResult::Parsed;
}

// An unknown name gives an empty array, the same result as an entry without bytes.
KArray<uint8_t> ReadArchivedInterfaceFile(const KString& name)
{
    const ScriptArchiveEntry* entry = LastArchivedEntry(name.Text());
    return entry ? entry->bytes : KArray<uint8_t> {};
}

int32_t ArchivedScriptLength(const KString& name)
{
    const ScriptArchiveEntry* entry = FindArchivedScript(name.Text());
    return entry ? entry->length : 0;
}

// Turns direction and weight into offsets, where negative x is left and negative y is up. Weight 2
// with TST_RightBottom gives (2, 2); TST_All gives the four diagonals (-2,-2), (2,-2), (-2,2) and
// (2,2). A direction not listed adds none.
void BuildTextShadowOffsets(KGUIFrame* frame)
{
    const int32_t w = frame->shadowWeight;
    auto add = [frame](int32_t x, int32_t y) { frame->shadowOffsets.Push(TextShadowOffset { x, y, x, y }); };
    switch (frame->shadow) {
    case TST_Left: add(-w, 0); break;
    case TST_Right: add(w, 0); break;
    case TST_LeftTop: add(-w, -w); break;
    case TST_RightTop: add(w, -w); break;
    case TST_Top: add(0, -w); break;
    case TST_LeftBottom: add(-w, w); break;
    case TST_RightBottom: add(w, w); break;
    case TST_Bottom: add(0, w); break;
    case TST_All:
        add(-w, -w);
        add(w, -w);
        add(-w, w);
        add(w, w);
        break;
    default: break;
    }
}

// Creates the object, links it to its parent and makes it known by name to both FrameMap and the
// scripts. The defaults set at the end are meant to be overwritten by a template or by layout
// sections, so they must come before either. If creation fails nothing has been registered.
KGUIFrame* CreateFrame(KClass* cls, const char* name, KGUIFrame* parent)
{
    KGUIFrame* frame = static_cast<KGUIFrame*>(CreateObject(cls, nullptr, nullptr, nullptr));
    if (!frame)
        return nullptr;
    frame->frameName = name;
    frame->parent = parent;
    if (parent)
        parent->children.Push(frame);
    // A copied child's name is not checked first: a repeat gets a node of its own.
    FrameMap.AddGrow(KString(name)) = frame;
    // From here on scripts can reach the frame as a global; UnloadInterface sets that global to
    // nil before deleting the frame.
    SetScriptGlobalObject(name, frame);
    frame->maskTexture = nullptr;
    frame->animatedTexture = nullptr;
    frame->alphaMode = CAM_Translucent;
    frame->unitGuid = 0;
    frame->pasteAllowed = true;
    frame->indent = false;
    frame->isUUInC = false;
    frame->paletteType = 0;
    frame->shadow = TST_RightBottom;
    frame->textAnchor = TAT_LeftTop;
    frame->shadowWeight = 1;
    return frame;
}

// Copies a template's settings and then rebuilds its children under the new frame. The frame must
// already have its name and parent: the name starts the children's names, and the parent chain
// decides whether it ticks.
bool CopyFrameTemplate(KGUIFrame* frame, const KGUIFrame* source)
{
    frame->hidden = source->hidden;
    frame->click = source->click;
    frame->wheel = source->wheel;
    frame->alphaMode = source->alphaMode;
    frame->clip = source->clip;
    frame->cursor = source->cursor;
    frame->linkCursor = source->linkCursor;
    frame->scroll = source->scroll;
    frame->textureGrey = source->textureGrey;
    frame->richTextRows = source->richTextRows;
    frame->getSegment = source->getSegment;
    frame->turning = source->turning;
    frame->keep = source->keep;
    frame->turningTexture = source->turningTexture;
    frame->unitGuid = source->unitGuid;
    frame->isUUInC = source->isUUInC;
    frame->pasteAllowed = source->pasteAllowed;
    frame->indent = source->indent;
    frame->quickDraw = source->quickDraw;
    frame->selfAnchor = source->selfAnchor;
    frame->parentAnchor = source->parentAnchor;
    frame->offsetX = source->offsetX;
    frame->offsetY = source->offsetY;
    frame->width = source->width;
    frame->height = source->height;
    frame->moveTargetX = source->moveTargetX;
    frame->moveTargetY = source->moveTargetY;
    frame->moveDuration = source->moveDuration;
    frame->moveDistanceX = source->moveDistanceX;
    frame->moveDistanceY = source->moveDistanceY;
    frame->movePositionX = source->movePositionX;
    frame->movePositionY = source->movePositionY;
    frame->scaleDuration = source->scaleDuration;
    frame->scaleFrom = source->scaleFrom;
    frame->scaleTo = source->scaleTo;
    frame->scale = source->scale;
    CopyTextGroup(frame, source);
    frame->description = source->description;
    CopyTextureGroup(frame, source);
    frame->maskTexture = source->maskTexture;
    frame->animatedTexture = source->animatedTexture;
    frame->animatedColor = source->animatedColor;
    frame->turnStep = source->turnStep;
    for (int32_t i = 0; i < 8; ++i)
        frame->tags[i] = source->tags[i];
    for (int32_t i = 0; i < FE_Max; ++i)
        frame->eventFunctions[i] = source->eventFunctions[i];
    // Copied children never pass through FinishFrameElement, so a tick handler they inherit has to
    // be registered here. For the top frame a second Add does nothing.
    if (frame->EventFunction(FE_OnTick).Length() > 0 && HasRootAncestor(frame))
        AddTickFrame(frame);
    for (int32_t i = 0; i < source->children.Count(); ++i) {
        const KGUIFrame* child = source->children[i];
        // Names grow at each level: a frame "Left" made from a template with child "Slot" and
        // grandchild "Icon" gets "LeftSlot" and "LeftSlotIcon".
        KString name = frame->frameName + child->frameName.Text();
        // A child that cannot be created is left out with everything below it, and the copy still
        // counts as done.
        if (KGUIFrame* copy = CreateFrame(child->GetClass(), name.Text(), frame))
            CopyFrameTemplate(copy, child);
    }
    return true;
}

// Loads one element and, through its Frames section, everything nested in it. The first failure
// ends the load at once; frames made up to then remain in FrameMap until UnloadInterface deletes
// them.
bool LoadFrameElement(const TiXmlNode* node, KGUIFrame* parent)
{
    if (IsComment(node))
        return true;
    // The element's name picks the class, so "ClockFrame" makes a KGUIClockFrame. A name that
    // yields no class derived from KGUIFrame fails the load.
    KString className = KString("KGUI") + node->Value();
    KClass* cls = FindClassByName(className.Text());
    if (!cls || !KClass::IsChildOf(cls, &KGUIFrame::StaticClass()))
        return false;
    const TiXmlElement* element = node->ToElement();
    const char* name = element ? element->Attribute("name") : nullptr;
    // Names must be new here because FrameMap, script globals and handler functions are all keyed
    // by them.
    if (!name || !*name || FrameMap.Find(name))
        return false;
    const KGUIFrame* source = nullptr;
    // The template must already be loaded and be of exactly the same class; a base or derived
    // class is refused.
    if (const char* inherit = element->Attribute("inherit"); inherit && *inherit) {
        source = FindFrame(inherit);
        if (!source || source->GetClass() != cls)
            return false;
    }
    // A named parent takes the place of the enclosing frame, so an element may attach itself to a
    // frame from an earlier layout.
    if (const char* parentName = element->Attribute("parent"); parentName && *parentName) {
        parent = FindFrame(parentName);
        if (!parent)
            return false;
    }
    KGUIFrame* frame = CreateFrame(cls, name, parent);
    if (!frame)
        return false;
    // Copying comes before the sections are read, so that the element's own attributes win over
    // the template's.
    if (source)
        CopyFrameTemplate(frame, source);

    if (const TiXmlElement* section = Section(node, "Attrib"))
        ReadAttrib(section, frame);
    if (const TiXmlElement* section = Section(node, "Position"))
        ReadPosition(section, frame);
    if (const TiXmlElement* section = Section(node, "Text"))
        ReadText(section, frame);
    if (const TiXmlElement* section = Section(node, "Textures"))
        ReadTextures(section, frame);
    if (const TiXmlElement* section = Section(node, "AnimTexture"))
        ReadAnimTexture(section, frame);
    if (const TiXmlElement* section = Section(node, "PolyonInfo"))
        ReadPolygon(section, frame);
    if (const TiXmlElement* section = Section(node, "MaskTex"))
        ReadTexture(section, "texture", frame->maskTexture);
    if (const TiXmlElement* section = Section(node, "Desc"))
        ReadString(section, "desc", frame->description);
    if (const TiXmlElement* section = Section(node, "Tags"))
        ReadTags(section, frame);
    // Nested frames load before this frame's script, so their globals already exist when that
    // script is compiled.
    if (const TiXmlElement* section = Section(node, "Frames")) {
        for (const TiXmlNode* child = section->FirstChild(); child; child = child->NextSibling())
            if (!LoadFrameElement(child, frame))
                return false;
    }
    if (const TiXmlElement* section = Section(node, "Script"))
        if (!ReadScript(section, frame))
            return false;
    return FinishFrameElement(frame);
}

// Top-level elements start without a parent and belong to the tree only if they are the root or
// name a parent.
bool LoadFrameFile(const char* path)
{
    TiXmlDocument document;
    if (ReadInterfaceDocument(path, document) != ReadResult::Parsed)
        return false;
    for (const TiXmlNode* node = document.FirstChild(); node; node = node->NextSibling())
        if (!LoadFrameElement(node, nullptr))
            return false;
    return true;
}

// The pointer is kept and not owned, so the watcher must live until another one, or null, is
// installed.
void InstallInterfaceLoadWatcher(InterfaceLoadWatcher* watcher)
{
    gWatcher = watcher ? watcher : &gDefaultWatcher;
}

// Loads a list document; add-on lists come back through this function with addOn set.
bool LoadInterfaceFile(const char* path, bool addOn)
{
    gWatcher->Loading(path, addOn);
    // An add-on must not empty these lists, or the frames already loaded by the main interface
    // would stop ticking and animating.
    if (!addOn)
        EmptyPictureLists();
    TiXmlDocument document;
    switch (ReadInterfaceDocument(path, document)) {
    case ReadResult::Parsed: break;
    case ReadResult::Failed: return false;
    // With the archive in use, a list found neither there nor on disk counts as loaded and ends
    // the call here. Without the archive it is an error.
    case ReadResult::Missing: return InterfaceFromArchive;
    }
    // Files load in document order, so a layout that holds templates or parents must stand before
    // those that use them.
    for (const TiXmlElement* entry = document.FirstChildElement("FILE"); entry;
         entry = entry->NextSiblingElement("FILE")) {
        if (const char* file = entry->Attribute("file"))
            if (!LoadFrameFile(file))
                return false;
    }
    for (const TiXmlElement* entry = document.FirstChildElement("INTERFACE"); entry;
         entry = entry->NextSiblingElement("INTERFACE")) {
        // Add-ons load only in the play state; otherwise the rest of the entries are dropped
        // without an error.
        if (!CurrentInterfaceHost().InPlayState())
            break;
        const char* file = entry->Attribute("file");
        // An add-on that fails verification is skipped, while one that passes but does not load
        // fails the whole interface.
        if (file && VerifyInterfaceAddon(file) && !LoadInterfaceFile(file, true))
            return false;
    }
    if (!RootFrame)
        return false;
    // These passes run once, after the add-ons, so add-on frames under the root take part as well.
    // OnLoad handlers run after layout and initialisation, and the hidden flags come last, after
    // those handlers.
    if (!addOn) {
        LayoutVisitor layout;
        ForEachFrame(RootFrame, layout, true);
        InitVisitor init;
        ForEachFrame(RootFrame, init, true);
        FrameEventVisitor onLoad(FE_OnLoad);
        ForEachFrame(RootFrame, onLoad, true);
        HiddenFlagVisitor hiddenFlags;
        ForEachFrame(RootFrame, hiddenFlags, true);
    }
    return true;
}

void UnloadInterface()
{
    // Fired first, while frames and listeners still exist to handle it.
    FireGameEvent(CLGE_SaveAccount, nullptr, 0);
    if (RootFrame) {
        ReleaseVisitor release;
        ForEachFrame(RootFrame, release, true);
    }
    // The pointers are collected beforehand because the loop below removes nodes from the map it
    // would otherwise be walking.
    KArray<KGUIFrame*> frames;
    for (auto& node : FrameMap)
        frames.Push(node.value);
    for (KGUIFrame* frame : frames) {
        KString name = frame->frameName;
        // This removes all nodes of a repeated name at once, yet each of those frames is still in
        // the array and gets deleted in its turn.
        FrameMap.RemoveAllShrink(name);
        SetScriptGlobalNil(name.Text());
        DeleteObject(frame, ClearReferences::No, RemoveFromPackage::No);
    }
    ClearInterfacePointers();
    DeleteCurrentAddonWarden();
    // Until this call the lists may still point at deleted frames, so no event or update may be
    // dispatched between the first deletion and here.
    EmptyFrameLists();
    gWatcher->Unloaded();
}

void ShutdownUi()
{
    UnloadInterface();
}

// Clears only the map and deletes no frame. It belongs after UnloadInterface, which finds the
// frames it deletes through this map.
void FreeFrameMap()
{
    FrameMap.Clear();
}
