// The path map and the zone files.
//
// Both are XML: the sections are the first child elements of those names
// under the first element, whatever its name; a section's entries are its
// first child of the entry name and every following sibling, of any name.
// Numbers read as atoi does, an absent one as 0 unless said otherwise.
//
// Values beyond the records' fixed sizes are cut to them or their element is
// left out, and indices into the tables are checked against the tables as
// loaded so far (the path map reads its tables before its zones), each with a
// line in the log: the searches then index the tables without checks.

#include "KLog.h"
#include "KPathFinder.h"
#include "PathNumbers.h"
#include "TableXml.h"

#include <algorithm>

namespace {

int32_t AttrIntOr0(const TiXmlElement& element, const char* name) { return AttrInt(element, name).value_or(0); }

bool NamesEntry(int32_t index, int32_t count) { return index >= 0 && index < count; }
// -1 is the records' own "none".
bool NamesEntryOrNone(int32_t index, int32_t count) { return index == -1 || NamesEntry(index, count); }

// A count read from a file, cut to what its record holds.
int32_t FittedCount(int32_t count, int32_t limit, const char* file, const char* what)
{
    if (count > limit)
        LogLine("%s: %d %s do not fit; the first %d are kept", file, count, what, limit);
    return std::clamp(count, 0, limit);
}

// The grid of "Pic"; false, nothing written, when it cannot work: no
// pZoneNum (the zone size is undefined), more zones a row than the grid
// holds, or a zone size of 0 (every point would divide by it).
bool ReadGrid(const TiXmlElement& pic, const char* file, int32_t& zonesPerRow, int32_t& zoneSize)
{
    int32_t parts = AttrIntOr0(pic, "pZoneNum");
    if (parts == 0) {
        LogLine("%s: \"Pic\" gives no pZoneNum; the map has no zone grid", file);
        return false;
    }
    int64_t perRow = int64_t(AttrIntOr0(pic, "l")) * parts;
    int64_t size = int64_t(AttrIntOr0(pic, "w")) / parts;
    if (perRow < 0 || perRow > kMaxZonesPerRow) {
        LogLine("%s: a grid of %lld zones a row does not fit %d; the map has no zone grid", file, (long long)perRow,
                kMaxZonesPerRow);
        return false;
    }
    if ((perRow > 0 && size == 0) || size != ClampToInt32(size)) {
        LogLine("%s: a zone size of %lld cannot be used; the map has no zone grid", file, (long long)size);
        return false;
    }
    zonesPerRow = int32_t(perRow);
    zoneSize = int32_t(size);
    return true;
}

void ReadPoints(const TiXmlElement& root, const char* section, KArray<PathMapPoint>& table)
{
    const TiXmlElement* points = ChildElement(root, section);
    if (!points)
        return;
    WalkChildren(*points, "A", XmlSiblings::AnyName, [&](const TiXmlElement& element) {
        table.Push({ AttrIntOr0(element, "x"), AttrIntOr0(element, "y") });
        return true;
    });
}

// One working record serves all "NodePath" elements: what an element omits
// it keeps from the element before, except "adj".
void ReadNodes(const TiXmlElement& pathInfo, const char* file)
{
    PathNodeEntry working;
    WalkChildren(pathInfo, "NodePath", XmlSiblings::AnyName, [&](const TiXmlElement& element) {
        ReadAttr(element, "id", working.id);
        ReadAttr(element, "pos", working.pos);
        working.adj = AttrIntOr0(element, "adj") != 0;
        ReadAttr(element, "num", working.num);
        working.num = FittedCount(working.num, kMaxNodeNeighbours, file, "node neighbours");
        for (int32_t k = 0; k < working.num; ++k)
            ReadAttr(element, FormatScratch("i%d", k), working.neighbours[k]);
        NodeTable.Push(working);
        return true;
    });
}

// One zone file read into its zone and crossing paths.
class ZoneFileReader {
public:
    ZoneFileReader(const char* file, PathZone& zone, CrossingPath* crossingPaths)
        : m_file(file)
        , m_zone(zone)
        , m_crossingPaths(crossingPaths)
    {
    }

    void ReadPathIndex(const TiXmlElement& section);
    void ReadDirInfo(const TiXmlElement& section);
    void ReadPolygons(const TiXmlElement& section);
    void ReadCrossingPaths(const TiXmlElement& section);

private:
    const char* m_file;
    PathZone& m_zone;
    CrossingPath* m_crossingPaths;   // the zone's six
};

void ZoneFileReader::ReadPathIndex(const TiXmlElement& section)
{
    WalkChildren(section, "A", XmlSiblings::AnyName, [&](const TiXmlElement& element) {
        int32_t node = AttrIntOr0(element, "id");
        if (NamesEntry(node, NodeTable.Count()))
            m_zone.pathIndex.Push(node);
        else
            LogLine("%s: node %d is not in the path map; left out", m_file, node);
        return true;
    });
}

void ZoneFileReader::ReadDirInfo(const TiXmlElement& section)
{
    static constexpr const char* kEdgeLetters[4] = { "N", "E", "S", "W" };
    int32_t edge = 0;
    WalkChildren(section, "A", XmlSiblings::AnyName, [&](const TiXmlElement& element) {
        if (edge == 4) {
            LogLine("%s: \"DirInfo\" has more than four edges; the rest are left out", m_file);
            return false;
        }
        if (std::optional<int32_t> open = AttrInt(element, kEdgeLetters[edge]))
            m_zone.link[edge] = *open != 0;
        // A crossing point only where the route may cross.
        std::optional<int32_t> crossing = AttrInt(element, "node");
        if (m_zone.link[edge] && crossing) {
            if (NamesEntryOrNone(*crossing, PathVtTable.Count()))
                m_zone.node[edge] = *crossing;
            else
                LogLine("%s: crossing point %d is not in the path map; left out", m_file, *crossing);
        }
        if (std::optional<int32_t> border = AttrInt(element, "inNode")) {
            if (NamesEntryOrNone(*border, NodeTable.Count()))
                m_zone.inNode[edge] = *border;
            else
                LogLine("%s: border node %d is not in the path map; left out", m_file, *border);
        }
        ++edge;
        return true;
    });
}

// One working record serves all "Poly" elements: what an element omits it
// keeps from the element before, vertices past its last "ID" included.
void ZoneFileReader::ReadPolygons(const TiXmlElement& section)
{
    ZonePolygon working;
    working.isPoly = true;
    WalkChildren(section, "Poly", XmlSiblings::AnyName, [&](const TiXmlElement& element) {
        if (std::optional<int32_t> closed = AttrInt(element, "isPoly"))
            working.isPoly = *closed != 0;
        ReadAttr(element, "sNum", working.sNum);
        working.sNum = FittedCount(working.sNum, kMaxPolygonVertices, m_file, "obstacle vertices");
        ReadAttr(element, "cX", working.cX);
        ReadAttr(element, "cY", working.cY);
        if (std::optional<double> radius = AttrReal(element, "nR"))
            working.nR = TruncateToInt32(*radius);
        int32_t k = 0;
        WalkChildren(element, "ID", XmlSiblings::AnyName, [&](const TiXmlElement& id) {
            if (k == kMaxPolygonVertices) {
                LogLine("%s: an obstacle has more than %d vertices; the rest are left out", m_file,
                        kMaxPolygonVertices);
                return false;
            }
            ReadAttr(id, "id", working.vertices[k++]);
            return true;
        });
        for (int32_t j = 0; j < working.sNum; ++j) {
            if (!NamesEntry(working.vertices[j], VtTable.Count())) {
                LogLine("%s: obstacle vertex %d is not in the path map; the obstacle is left out", m_file,
                        working.vertices[j]);
                return true;
            }
        }
        m_zone.polygons.Push(working);
        return true;
    });
}

void ZoneFileReader::ReadCrossingPaths(const TiXmlElement& section)
{
    WalkChildren(section, "A", XmlSiblings::AnyName, [&](const TiXmlElement& element) {
        int32_t pair = AttrIntOr0(element, "dir");
        if (!NamesEntry(pair, kEdgePairCount)) {
            LogLine("%s: crossing path of edge pair %d left out", m_file, pair);
            return true;
        }
        CrossingPath& path = m_crossingPaths[pair];
        if (std::optional<int32_t> count = AttrInt(element, "num"))
            path.count = FittedCount(*count, kMaxCrossingIds, m_file, "crossing path points");
        for (int32_t k = 0; k < path.count; ++k)
            ReadAttr(element, FormatScratch("n%d", k), path.ids[k]);
        for (int32_t k = 0; k < path.count; ++k) {
            if (!NamesEntry(path.ids[k], PathVtTable.Count())) {
                LogLine("%s: crossing path point %d is not in the path map; the path is left empty", m_file,
                        path.ids[k]);
                path.count = 0;
            }
        }
        return true;
    });
}

} // namespace

bool KPathFinder::LoadPathMap(KString path)
{
    TiXmlDocument document;
    if (!ParseXmlFile(path.Text(), document))
        return false;
    if (const TiXmlElement* root = document.RootElement()) {
        if (const TiXmlElement* pic = ChildElement(*root, "Pic"))
            ReadGrid(*pic, path.Text(), zonesPerRow, zoneSize);
        ReadPoints(*root, "Vt", VtTable);
        ReadPoints(*root, "PathVt", PathVtTable);
        if (const TiXmlElement* pathInfo = ChildElement(*root, "PathInfo")) {
            ReadAttr(*pathInfo, "Folder", folder);
            ReadNodes(*pathInfo, path.Text());
        }
        if (const TiXmlElement* zoneInfo = ChildElement(*root, "ZoneInfo")) {
            // An element without an id repeats the one before.
            std::optional<int32_t> zone;
            WalkChildren(*zoneInfo, "A", XmlSiblings::AnyName, [&](const TiXmlElement& element) {
                if (std::optional<int32_t> id = AttrInt(element, "id"))
                    zone = id;
                if (zone)
                    LoadZone(*zone);
                return true;
            });
        }
    }
    // After the zone files, so that none can keep an edge of the map open.
    InitZoneGrid();
    return true;
}

bool KPathFinder::LoadZone(int32_t zoneId)
{
    if (!IsZoneIndex(zoneId)) {
        LogLine("Zone %d lies off the grid of %d zones; its file is not read", zoneId, kZoneCount);
        return false;
    }
    KString file;
    KString::Format(file, "table\\%szone%d.zif", folder.Text(), zoneId);
    TiXmlDocument document;
    if (!ParseXmlFile(file.Text(), document))
        return false;
    const TiXmlElement* root = document.RootElement();
    if (!root)
        return true;
    ZoneFileReader reader(file.Text(), zones[zoneId], &crossingPaths[zoneId * kEdgePairCount]);
    if (const TiXmlElement* section = ChildElement(*root, "PathIndex"))
        reader.ReadPathIndex(*section);
    if (const TiXmlElement* section = ChildElement(*root, "DirInfo"))
        reader.ReadDirInfo(*section);
    if (const TiXmlElement* section = ChildElement(*root, "zPolygon"))
        reader.ReadPolygons(*section);
    if (const TiXmlElement* section = ChildElement(*root, "AllPath"))
        reader.ReadCrossingPaths(*section);
    return true;
}
