#pragma once
// A small writer of the path map's and the zone files' XML, for the tests
// and the fuzz targets' seeds.

#include "KPathFinder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One XML element, written with its attributes in the order they were set.
struct XmlNode {
    explicit XmlNode(std::string elementName)
        : name(std::move(elementName))
    {
    }

    XmlNode& Set(const std::string& attribute, const std::string& value)
    {
        attributes.emplace_back(attribute, value);
        return *this;
    }
    XmlNode& Set(const std::string& attribute, int64_t value) { return Set(attribute, std::to_string(value)); }
    XmlNode& Add(XmlNode child)
    {
        children.push_back(std::move(child));
        return *this;
    }

    std::string Text() const
    {
        std::string text = "<" + name;
        for (const auto& [attribute, value] : attributes)
            text += " " + attribute + "=\"" + value + "\"";
        if (children.empty())
            return text + "/>";
        text += ">\r\n";
        for (const XmlNode& child : children)
            text += child.Text() + "\r\n";
        return text + "</" + name + ">";
    }

    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlNode> children;
};

inline std::string XmlDocument(const XmlNode& root) { return "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n" + root.Text(); }

// An "A" element with x and y.
inline XmlNode PointElement(PathPoint p) { return XmlNode("A").Set("x", p.x).Set("y", p.y); }

// A section of "A" points.
inline XmlNode PointSection(const std::string& name, const std::vector<PathPoint>& points)
{
    XmlNode section(name);
    for (PathPoint p : points)
        section.Add(PointElement(p));
    return section;
}

// A network node with its neighbours.
inline XmlNode NodeElement(int32_t id, bool entry, const std::vector<int32_t>& neighbours)
{
    XmlNode node("NodePath");
    node.Set("id", id).Set("pos", 0).Set("adj", entry ? 1 : 0).Set("num", int64_t(neighbours.size()));
    for (size_t k = 0; k < neighbours.size(); ++k)
        node.Set("i" + std::to_string(k), neighbours[k]);
    return node;
}

// A "ZoneInfo" section listing the zones.
inline XmlNode ZoneList(const std::vector<int32_t>& zones)
{
    XmlNode section("ZoneInfo");
    for (int32_t zone : zones)
        section.Add(XmlNode("A").Set("id", zone));
    return section;
}

// A closed or open obstacle over VtTable indices, its bounding circle given.
inline XmlNode PolygonElement(bool closed, const std::vector<int32_t>& vertices, PathPoint centre, const std::string& radius)
{
    XmlNode poly("Poly");
    poly.Set("isPoly", closed ? 1 : 0).Set("sNum", int64_t(vertices.size()));
    poly.Set("cX", centre.x).Set("cY", centre.y).Set("nR", radius);
    for (int32_t vertex : vertices)
        poly.Add(XmlNode("ID").Set("id", vertex));
    return poly;
}

// A crossing path of one edge pair.
inline XmlNode CrossingElement(int32_t pair, const std::vector<int32_t>& ids)
{
    XmlNode path("A");
    path.Set("dir", pair).Set("num", int64_t(ids.size()));
    for (size_t k = 0; k < ids.size(); ++k)
        path.Set("n" + std::to_string(k), ids[k]);
    return path;
}
