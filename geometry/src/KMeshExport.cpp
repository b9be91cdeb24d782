// Wavefront OBJ text of a loaded mesh's render geometry, for modelling
// programs, and the "exportMeshToObj" command that asks for it.
#include "KGeom.h"
#include "KGeometryClasses.h"
#include "KSkelMesh.h"

#include "KExecHandler.h"
#include "KFileArchive.h"
#include "KLog.h"
#include "KObjectManager.h"
#include "KParse.h"
#include "PlatFiles.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kStaticFolder = "MaxObj\\StaticMesh";
constexpr const char* kSkelFolder = "MaxObj\\SkelMesh";

void Printf(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Printf(std::string& text, const char* format, ...)
{
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    if (length > 0)
        text.append(line, size_t(length) < sizeof(line) ? size_t(length) : sizeof(line) - 1);
}

// The first texture line whose u and v equal those of the vertex. A vertex
// without coordinates (or with NaN ones) refers to its own number.
int32_t FirstEqualUV(const KArray<KVector2>& uvs, int32_t vertex)
{
    if (vertex < 0 || vertex >= uvs.Count())
        return vertex;
    const KVector2& wanted = uvs[vertex];
    for (int32_t i = 0; i < uvs.Count(); ++i)
        if (uvs[i].u == wanted.u && uvs[i].v == wanted.v)
            return i;
    return vertex;
}

// One face group. Vertices and indices beyond the arrays end the group's
// lines there instead of being read.
void WriteGroup(std::string& text, const KArray<KVector>& positions, const KArray<KVector2>& uvs,
                const KArray<uint16_t>& indices, const FaceGroup& group, int32_t& offset)
{
    text += "g\r\n# object (null) to come ...\r\n#\r\n";
    int32_t written = 0;
    for (int32_t v = group.firstVertex; v <= group.lastVertex && v >= 0 && v < positions.Count(); ++v, ++written)
        Printf(text, "v %f %f %f\r\n", positions[v].x, positions[v].y, positions[v].z);
    Printf(text, "# %d vertices\r\n", written);
    text += "\r\n";
    written = 0;
    for (int32_t v = group.firstVertex; v <= group.lastVertex && v >= 0 && v < uvs.Count(); ++v, ++written)
        Printf(text, "vt %f %f\r\n", uvs[v].u, uvs[v].v);
    Printf(text, "# %d texture vertices\r\n", written);
    text += "\r\n";
    text += "g (null)\r\n";
    for (int32_t f = 0; f < group.faceCount && offset + 3 <= indices.Count(); ++f, offset += 3) {
        int32_t i0 = indices[offset], i1 = indices[offset + 1], i2 = indices[offset + 2];
        Printf(text, "f %d/%d %d/%d %d/%d\r\n", i0 + 1, FirstEqualUV(uvs, i0) + 1, i1 + 1,
               FirstEqualUV(uvs, i1) + 1, i2 + 1, FirstEqualUV(uvs, i2) + 1);
    }
    Printf(text, "#% d faces\r\n", group.faceCount);
    text += "\r\n";
}

// Replaces the file with text, aside and renamed; false, the old file kept,
// when it cannot be written (a full disk ends only the export).
bool WriteObjFile(const char* folder, const char* name, const std::string& text)
{
    KString path(folder);
    path.Append("\\");
    path.Append(name);
    path.Append(".obj");
    if (plat::ReplaceFileBytes(path.Text(), text))
        return true;
    LogLine("Failed to export %s: %s", path.Text(), plat::ErrorMessage(plat::LastError()).c_str());
    return false;
}

} // namespace

bool KStaticMesh::ExportToObj()
{
    std::string text;
    int32_t offset = 0;
    for (const FaceGroup& group : renderData.faceGroups)
        WriteGroup(text, renderData.positions, renderData.uvs, renderData.indices, group, offset);
    text += "g\r\n";
    return WriteObjFile(kStaticFolder, GetLocalName(), text);
}

bool KSkelMesh::ExportToObj()
{
    for (const MeshSection* section : sections) {
        std::string text;
        int32_t offset = 0;
        for (const FaceGroup& group : section->faceGroups) {
            WriteGroup(text, section->positions, section->uvs, section->indices, group, offset);
            text += "g\r\n";
        }
        KString name(GetLocalName());
        name.Append("_");
        name.Append(section->name.Text());
        if (!WriteObjFile(kSkelFolder, name.Text(), text))
            return false;
    }
    return true;
}
