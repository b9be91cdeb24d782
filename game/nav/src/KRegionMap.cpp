// The region map: reading the region file, the cell grid and the per-frame
// region test.

#include "KRegionMap.h"

#include "AutoTable.h"
#include "KAudioDevice.h"
#include "KClient.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KLog.h"
#include "KObject.h"
#include "KTexture.h"
#include "TableXml.h"

#include <cmath>
#include <cstring>

namespace {

RegionChangeReport gRegionChangeReport = nullptr;

// Does nothing while no report function is installed, so a program that wants no news of region
// changes need not install one.
void ReportRegionChange(const KString& name, int32_t playerRule)
{
    if (gRegionChangeReport)
        gRegionChangeReport(name, playerRule);
}

// Music goes to the client's audio device, when there is one.
void PlayMusic(const KString& music)
{
    if (TheEngine && TheEngine->client && TheEngine->client->audioDevice)
        TheEngine->client->audioDevice->PlayStream(music.Text());
}

// Tests against the fixed slot count and not the table's current length, so SizeTable must have
// run before an accepted id indexes clientMaps.
bool IsSlot(int32_t id) { return id >= 0 && id < kClientMapSlots; }

// The map name goes into a file path: only a plain file name is taken.
// GBK trail bytes may equal '\' or '/', so two-byte characters are passed
// over whole.
bool IsPlainFileName(const KString& name)
{
    // These names hold no separator, yet "." and ".." mean directories and an empty name would
    // leave a path with no file name. Dots inside a longer name, as in "a..b", are accepted.
    if (name.IsEmpty() || name == "." || name == "..")
        return false;
    for (const char* p = name.Text(); *p; ++p) {
        // The cast matters where char is signed: a lead byte such as 0xB0 would compare as a
        // negative number and be missed.
        if (uint8_t(*p) >= 0x80) {
            // A lead byte at the very end has no trail byte. Stopping here keeps p from stepping
            // over the terminating zero and reading on past the text.
            if (!p[1])
                break;
            ++p;
            continue;
        }
        if (*p == '\\' || *p == '/' || *p == ':')
            return false;
    }
    return true;
}

// A texture attribute: none when absent, when the path names nothing, or
// when it names no KTexture.
KTexture* TextureAttr(const TiXmlElement& element, const char* name)
{
    std::optional<KObject*> object = AttrObject(element, name);
    return object ? Cast<KTexture>(*object) : nullptr;
}

// A texture attribute that, when absent, keeps the field's value.
void ReadTexture(const TiXmlElement& element, const char* name, KTexture*& out)
{
    if (std::optional<KObject*> object = AttrObject(element, name))
        out = Cast<KTexture>(*object);
}

// Leaves out as it was when the attribute is absent, so the caller decides the default by what it
// puts there beforehand; FloatOr0 is the variant that falls back to zero.
void ReadFloat(const TiXmlElement& element, const char* name, float& out)
{
    if (std::optional<double> value = AttrReal(element, name))
        out = float(*value);
}

float FloatOr0(const TiXmlElement& element, const char* name)
{
    return float(AttrReal(element, name).value_or(0));
}

// "minx", "miny", "maxx", "maxy", prefixed for a picture rectangle.
void ReadRectangle(const TiXmlElement& element, const char* prefix, KVector& min, KVector& max)
{
    // One string serves as the buffer for the four attribute names; each is used up by its
    // ReadFloat before the next Format overwrites it. With the prefix "tex" the first name is
    // "texminx".
    KString name;
    ReadFloat(element, KString::Format(name, "%sminx", prefix).Text(), min.x);
    ReadFloat(element, KString::Format(name, "%sminy", prefix).Text(), min.y);
    ReadFloat(element, KString::Format(name, "%smaxx", prefix).Text(), max.x);
    ReadFloat(element, KString::Format(name, "%smaxy", prefix).Text(), max.y);
}

bool Named(const TiXmlElement& element, const char* name) { return strcmp(element.Value(), name) == 0; }

// The run of children named `name` that starts at the first of them; it ends
// at the first sibling of another name.
void WalkRun(const TiXmlElement& parent, const char* name, const XmlTake& take)
{
    // The name given to WalkChildren finds the start of the run, while the walk itself goes over
    // siblings of any name. The callback's false on another name is what ends the run, and a false
    // from take ends it too.
    WalkChildren(parent, name, XmlSiblings::AnyName,
                 [&](const TiXmlElement& element) { return Named(element, name) && take(element); });
}

// A colour component as a byte: times 255, truncated, clamped.
int32_t ColourByte(float component)
{
    float scaled = component * 255.0f;
    // Written as a negated comparison so that NaN, which fails every ordering test, also gives 0
    // and does not reach the integer conversion. For ordinary values, 0.5 becomes 127.5 and then
    // 127.
    if (!(scaled > 0))
        return 0;
    return scaled >= 255 ? 255 : int32_t(scaled);
}

// The cell index of a coordinate along an axis of count cells (the halving
// truncates toward zero); NaN takes the lowest cell.
int32_t CellIndex(double cells, int32_t count)
{
    // Cell indices are centred on the origin: 4 cells run from -2 to 1.
    int32_t low = -(count / 2);
    int32_t high = count / 2 - 1;
    // Floor, not truncation, keeps the cells on either side of the origin apart: -0.5 goes to cell
    // -1 and 0.5 to cell 0. The range tests are made on the double, because converting an
    // out-of-range double to an integer is undefined.
    double index = std::floor(cells);
    if (!(index >= low))
        return low;
    if (index > high)
        return high;
    return int32_t(index);
}

} // namespace

// Returns the function that was installed before, so a caller can put it back later. Passing null
// turns reporting off.
RegionChangeReport InstallRegionChangeReport(RegionChangeReport report)
{
    RegionChangeReport previous = gRegionChangeReport;
    gRegionChangeReport = report;
    return previous;
}

// Looks up the pixel at a column and row of the map's colour key and returns the index of the
// first colour region with the same colour. The result is -1 when the position is outside the
// picture, when there are no pixels, or when no region matches.
int32_t ClientMap::ColorRegionAt(int32_t column, int32_t row) const
{
    const ColourKey& key = colourKey;
    // Besides the bounds, the position is checked against the real pixel count, since the array
    // may be shorter than width times height. The product is taken in 64 bits so that large
    // dimensions cannot overflow it.
    if (key.pixels.IsEmpty() || column < 0 || column >= key.width || row < 0 || row >= key.height
        || int64_t(row) * key.width + column >= key.pixels.Count())
        return -1;
    const KColor& pixel = key.pixels[row * key.width + column];
    // Both sides are compared as bytes made by ColourByte, so tiny differences between floats that
    // give the same byte do not matter.
    const int32_t wanted[4] = { ColourByte(pixel.r), ColourByte(pixel.g), ColourByte(pixel.b), ColourByte(pixel.a) };
    for (int32_t i = 0; i < colorRegions.Count(); ++i) {
        const float* colour = colorRegions[i].colour;
        if (ColourByte(colour[0]) == wanted[0] && ColourByte(colour[1]) == wanted[1]
            && ColourByte(colour[2]) == wanted[2] && ColourByte(colour[3]) == wanted[3])
            return i;
    }
    return -1;
}

const MapRegion* RegionCell::RegionAt(float x, float y) const
{
    // The first hit wins where regions overlap. Build fills each cell in the order of the region
    // list, so the region that comes earlier in that list takes precedence.
    for (const MapRegion* region : regions) {
        if (region->Contains(x, y))
            return region;
    }
    return nullptr;
}

KRegionMap::KRegionMap() = default;

KRegionMap::~KRegionMap() { Clear(); }

void KRegionMap::SizeTable()
{
    // Only slots past the old length are set to null, so maps already entered in the table stay
    // there.
    int32_t count = clientMaps.Count();
    clientMaps.Resize(kClientMapSlots);
    for (int32_t slot = count; slot < kClientMapSlots; ++slot)
        clientMaps[slot] = nullptr;
}

void KRegionMap::Load(const KString& map)
{
    // Done before the name is checked, so the table has its full length even when the name is
    // refused or the file cannot be read.
    SizeTable();
    if (!IsPlainFileName(map)) {
        LogLine("Region map \"%s\" is no plain file name; it is not read", map.Text());
        return;
    }
    KString path;
    KString::Format(path, "Table\\Regions\\%s.xml", map.Text());
    Parse(path);
}

bool KRegionMap::Parse(const KString& path)
{
    TiXmlDocument document;
    if (!ParseXmlFile(path.Text(), document))
        return false;
    const TiXmlElement* root = document.FirstChild() ? document.FirstChild()->ToElement() : nullptr;
    if (!root)
        return false;
    // A file that names no level changes nothing.
    std::optional<KString> level = AttrText(*root, "client_map");
    if (!level || level->IsEmpty())
        return false;
    // The level name becomes a package path too: a file naming anything but
    // a plain name counts as missing.
    if (!IsPlainFileName(*level)) {
        LogLine("Region file %s names the level \"%s\", no plain name; it is not read", path.Text(), level->Text());
        return false;
    }
    clientMap = *level;
    SizeTable();
    // Has to be read before the regions, which copy it when they give no rule of their own.
    // PlayerRuleAt also returns it for places outside every region.
    defaultPlayerRule = AttrInt(*root, "player_rule").value_or(0);

    // The maps come before the regions because each region looks up its clientMapRef in the table
    // filled here.
    if (const TiXmlElement* maps = ChildElement(*root, "ClientMaps")) {
        // What a map, icon or colour area omits it keeps from the one before.
        int32_t parent = 0;
        // Declared outside the walk so that their fields carry over from one entry to the next,
        // across maps as well. Each push into a map's list takes the state as it stands after that
        // entry's own attributes were applied.
        MapIcon icon;
        ColorRegion area;
        WalkChildren(*maps, nullptr, XmlSiblings::AnyName, [&](const TiXmlElement& element) {
            if (Named(element, "MyUnit")) {
                myUnitTex = TextureAttr(element, "tex");
                return true;
            }
            if (Named(element, "MarkUnit")) {
                markUnitTex = TextureAttr(element, "tex");
                return true;
            }
            // Any child that is not MyUnit or MarkUnit is taken as a map, whatever its name.
            // m_madeMaps owns the object and holds it by pointer, so the raw pointers in the
            // table, in parent and in children stay valid while that vector grows, until Clear.
            ClientMap& map = *m_madeMaps.emplace_back(std::make_unique<ClientMap>());
            map.id = AttrInt(element, "id").value_or(0);
            ReadAttr(element, "parent", parent);
            map.tex = TextureAttr(element, "tex");
            ReadRectangle(element, "", map.min, map.max);
            ReadRectangle(element, "tex", map.texMin, map.texMax);
            // World units per unit of the picture: a map from -1000 to 1000 shown on a picture
            // rectangle from 0 to 500 gets a scale of 4.
            map.scale[0] = (map.max.x - map.min.x) / (map.texMax.x - map.texMin.x);
            map.scale[1] = (map.max.y - map.min.y) / (map.texMax.y - map.texMin.y);
            // A map enters the table only at the end of its own step, so a parent must stand
            // earlier in the file than its children. A map that names its own id as parent does
            // not find itself here, unless an earlier map already has that slot.
            if (IsSlot(parent) && clientMaps[parent]) {
                map.parent = clientMaps[parent];
                map.parent->children.Push(&map);
            }
            WalkRun(element, "Icon", [&](const TiXmlElement& entry) {
                // Unlike the icon's other fields, the name is not carried over: an icon without
                // one gets an empty name.
                icon.name = AttrText(entry, "name").value_or(KString());
                ReadAttr(entry, "maplink", icon.maplink);
                ReadTexture(entry, "tex", icon.tex);
                ReadTexture(entry, "lightTex", icon.lightTex);
                ReadRectangle(entry, "", icon.min, icon.max);
                map.icons.Push(icon);
                return true;
            });
            WalkRun(element, "ColorRegion", [&](const TiXmlElement& entry) {
                ReadAttr(entry, "maplink", area.maplink);
                ReadTexture(entry, "lightTex", area.lightTex);
                ReadRectangle(entry, "", area.min, area.max);
                area.colour[0] = float(AttrInt(entry, "colorR").value_or(0)) / 255.0f;
                area.colour[1] = float(AttrInt(entry, "colorG").value_or(0)) / 255.0f;
                area.colour[2] = float(AttrInt(entry, "colorB").value_or(0)) / 255.0f;
                // The alpha to match is fixed at 0, so ColorRegionAt finds this region only for
                // pixels whose alpha also comes out as byte 0.
                area.colour[3] = 0;
                map.colorRegions.Push(area);
                return true;
            });
            // With a repeated id the later map takes the slot. The earlier one, like a map without
            // a slot, still lives in m_madeMaps and may be listed among its parent's children.
            if (IsSlot(map.id))
                clientMaps[map.id] = &map;
            else
                LogLine("%s: world map %d has no slot; it is not stored", path.Text(), map.id);
            return true;
        });
    }

    if (const TiXmlElement* section = ChildElement(*root, "Regions")) {
        WalkChildren(*section, nullptr, XmlSiblings::AnyName, [&](const TiXmlElement& element) {
            if (Named(element, "DefaultBackground")) {
                defaultMusic = AttrText(element, "music").value_or(KString());
                return true;
            }
            if (!Named(element, "Region"))
                return true;
            MapRegion region;
            region.name = AttrText(element, "name").value_or(KString());
            // A region without a name is dropped. An empty name is what RegionNameAt and the
            // change report use for "no region".
            if (region.name.IsEmpty())
                return true;
            region.client_music = AttrText(element, "client_music").value_or(KString());
            region.player_rule = AttrInt(element, "player_rule").value_or(defaultPlayerRule);
            region.force = AttrInt(element, "force").value_or(0);
            region.client_map = AttrInt(element, "client_map").value_or(0);
            region.zone = AttrInt(element, "zone").value_or(0);
            region.min = { FloatOr0(element, "minx"), FloatOr0(element, "miny"), 0 };
            region.max = { FloatOr0(element, "maxx"), FloatOr0(element, "maxy"), 0 };
            // An omitted client_map is 0, which counts as a slot, so such a region refers to
            // whatever map is in slot 0. The reference stays null when the slot is empty.
            if (IsSlot(region.client_map))
                region.clientMapRef = clientMaps[region.client_map];
            regions.Push(region);
            return true;
        });
    }
    return true;
}

// Makes the cell grid for a level and enters each region in the cells its rectangle touches, so
// that a lookup tests just the regions of one cell. The cells keep the addresses of elements in
// regions, so the regions must be loaded first and the grid built again after that list changes.
void KRegionMap::Build(const KLevel* level)
{
    if (!level)
        return;
    cellsX = std::max(level->width, 0);
    cellsY = std::max(level->length, 0);
    cellSize = level->zoneSize;
    cells.Destroy();
    cells.Resize(int32_t(int64_t(cellsX) * cellsY));
    for (int32_t i = 0; i < cells.Count(); ++i) {
        cells[i].owner = this;
        // Turns the flat index into centred coordinates: with 4 cells per row, i = 5 is column 5 %
        // 4 - 2 = -1. The lookups undo this by adding half the count back.
        cells[i].column = i % cellsX - cellsX / 2;
        cells[i].row = i / cellsX - cellsY / 2;
    }
    // Both point to things found through the old grid. With them null, the next Update starts
    // afresh and announces the region the unit stands in.
    lastCell = nullptr;
    currentRegion = nullptr;
    if (cells.IsEmpty())
        return;
    for (MapRegion& region : regions) {
        int32_t column0, row0, column1, row1;
        // CellAt clamps to the grid, so the part of a region beyond the edge is entered in the
        // edge cells. Locations out there are clamped the same way and still find it. With cells
        // of 100, a region from x = -150 to 50 covers columns -2 to 0.
        CellAt(region.min.x, region.min.y, &column0, &row0);
        CellAt(region.max.x, region.max.y, &column1, &row1);
        for (int32_t row = row0; row <= row1; ++row) {
            for (int32_t column = column0; column <= column1; ++column)
                cells[column + cellsX / 2 + cellsX * (row + cellsY / 2)].regions.Push(&region);
        }
    }
}

// Drops the cells and the table, which hold plain pointers, before the maps and regions they point
// to. The table has no length afterwards until SizeTable runs again.
void KRegionMap::Clear()
{
    cells.Destroy();
    lastCell = nullptr;
    currentRegion = nullptr;
    clientMaps.Destroy();
    m_madeMaps.clear();
    regions.Destroy();
}

void KRegionMap::CellAt(float x, float y, int32_t* column, int32_t* row) const
{
    *column = CellIndex(double(x) / cellSize, cellsX);
    *row = CellIndex(double(y) / cellSize, cellsY);
}

// Null only when there is no grid; otherwise a location off the map gets the nearest edge cell,
// because CellAt clamps.
const RegionCell* KRegionMap::CellOf(float x, float y) const
{
    if (cells.IsEmpty())
        return nullptr;
    int32_t column, row;
    CellAt(x, y, &column, &row);
    return &cells[column + cellsX / 2 + cellsX * (row + cellsY / 2)];
}

// Looks the place up afresh and takes the first region there. In an overlap this can differ from
// currentRegion, which Update holds on to until the unit has left it.
const MapRegion* KRegionMap::RegionAt(const KVector& location) const
{
    const RegionCell* cell = CellOf(location.x, location.y);
    return cell ? cell->RegionAt(location.x, location.y) : nullptr;
}

int32_t KRegionMap::PlayerRuleAt(const KVector& location) const
{
    const MapRegion* region = RegionAt(location);
    return region ? region->player_rule : defaultPlayerRule;
}

int32_t KRegionMap::ForceAt(const KVector& location) const
{
    const MapRegion* region = RegionAt(location);
    return region ? region->force : 0;
}

KString KRegionMap::RegionNameAt(const KVector& location) const
{
    const MapRegion* region = RegionAt(location);
    return region ? region->name : KString();
}

// Meant to be called with the unit's location as it moves: it follows the current region and sets
// music, auto table zone and change report when that region changes.
void KRegionMap::Update(const KVector& location)
{
    const RegionCell* cell = CellOf(location.x, location.y);
    if (!cell)
        return;
    // A region stays current until the unit leaves it, even where earlier
    // regions overlap it.
    if (currentRegion && currentRegion->Contains(location.x, location.y))
        return;
    const MapRegion* found = cell->RegionAt(location.x, location.y);
    const MapRegion* previous = currentRegion;
    if (found) {
        currentRegion = found;
        PlayMusic(found->client_music.IsEmpty() ? defaultMusic : found->client_music);
        // Neighbouring rectangles may share a name and so act as one region: passing between them
        // starts the new one's music but gives no report and leaves the auto table zone alone.
        if (!previous || previous->name != found->name) {
            SetAutoTableZone(found->client_map);
            ReportRegionChange(found->name, found->player_rule);
        }
    } else if (previous) {
        currentRegion = nullptr;
        PlayMusic(defaultMusic);
        // An empty name with rule -1 tells the listener that the unit is now in no region.
        ReportRegionChange(KString(), -1);
    } else {
        // lastCell is null from Build until an update first ends here, so the default music is
        // started for a unit that begins outside all regions, and not again on each later frame
        // spent there.
        if (!lastCell)
            PlayMusic(defaultMusic);
        lastCell = cell;
    }
}
