#pragma once
// The deepest element of a tree the XML reader built, walked without
// recursion: what the depth look before reading is held against.

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

inline int32_t XmlTreeDepth(const TiXmlNode& document)
{
    int32_t deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int32_t>> pending { { &document, 0 } };
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
            int32_t childDepth = depth + (child->ToElement() ? 1 : 0);
            deepest = std::max(deepest, childDepth);
            pending.emplace_back(child, childDepth);
        }
    }
    return deepest;
}
