/*
 * Turns the raw vertex bytes of recorded draw calls into one string per quad, so a test can
 * compare what was drawn, and in what order, as plain text. Calls whose text starts with neither
 * of two names are skipped.
 */
#pragma once
// The quads a canvas drew through the recording drawing interface, in order,
// as "texture left,top right,bottom" in view pixels; a masked quad ends in
// " masked".

#include "KTexture.h"
#include "RecordingRenderDevice.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

inline std::string DescribeQuad(const char* name, float l, float t, float r, float b)
{
    std::ostringstream out;
    out << name << ' ' << l << ',' << t << ' ' << r << ',' << b;
    return out.str();
}

inline std::vector<std::string> RecordedQuads(const RecordingDrawInterface& draw)
{
    std::vector<std::string> quads;
    for (const RecordedCall& call : draw.Calls()) {
        const bool masked = std::strncmp(call.text.Text(), "drawTriListByMask", 17) == 0;
        if (std::strncmp(call.text.Text(), "DrawScreenQuads", 15) != 0 && !masked)
            continue;
        const char* name = call.texture ? call.texture->name.Text() : "none";
        if (masked) {
            // Vertices 0 and 2 are taken as opposite corners, and a masked call yields one entry
            // however many vertices it holds.
            const auto* v = reinterpret_cast<const KMaskVertex*>(call.vertices.Data());
            quads.push_back(DescribeQuad(name, v[0].x, v[0].y, v[2].x, v[2].y) + " masked");
            continue;
        }
        const auto* v = reinterpret_cast<const KScreenVertex*>(call.vertices.Data());
        const int32_t count = call.vertices.Count() / int32_t(sizeof(KScreenVertex));
        // Four vertices make a quad; an incomplete tail is dropped, so 10 vertices give two quads.
        for (int32_t i = 0; i + 3 < count; i += 4)
            quads.push_back(DescribeQuad(name, v[i].x, v[i].y, v[i + 2].x, v[i + 2].y));
    }
    return quads;
}
