/*
 * Loads and saves the files of a terrain tile and welds its borders to those of its neighbours.
 * Load and Save find the files through the tile's sector and level, so these must be set first;
 * the .ter file is required on loading, while .dec and .wat may be absent. Saving writes every
 * file under an aside name and enters it in a batch, so the files take their places at the commit,
 * and only then is the modified mark cleared. Border conversion needs no level: it addresses tiles
 * by package name, column and row.
 */
#include "KTerrainTile.h"

#include "KFileArchive.h"
#include "KFileHelpers.h"
#include "KGeomArrays.h"
#include "KLevel.h"
#include "KLog.h"
#include "KMath.h"
#include "KPackage.h"
#include "KPlatform.h"
#include "KResourceReport.h"
#include "KTerrainSector.h"
#include "PlatFiles.h"

#include <cmath>
#include <memory>

namespace {

// ConvertBorders works on tiles of this many vertices per side.
constexpr int32_t kConvertSide = 64;
// Heights closer than this are the same height.
constexpr float kWeldTolerance = 0.000001f;
// A neighbour file that cannot be created is tried this many more times.
constexpr int32_t kWriteRetries = 3;
constexpr float kWriteRetryDelay = 0.1f;

void YieldIf(bool yield)
{
    if (yield)
        SleepSeconds(0);
}

// A value between the lower and the upper limit in steps of 1/100.
float EdgeParam(float upper, float lower)
{
    // The remainder never gets to 100, so the upper limit is approached but not drawn: for limits
    // 2 and 4, r = 50 gives 3 and r = 99 gives 3.98.
    const int32_t r = KRand() % 100;
    return lower + float(r) * (upper - lower) * 0.01f;
}

} // namespace

// ---------------------------------------------------------------------------
// Archive operators

bool SerializeTerrainVertices(KArchive& archive, KArray<TerrainVertex>& array)
{
    return SerializeRawArray(archive, array);
}

bool SerializeWordArray(KArchive& archive, KArray<uint32_t>& array)
{
    return SerializeRawArray(archive, array);
}

// Only the first kDecorationFileBytes of a Decoration are on file, so the stored members must stay
// at its front in the same order. When the count cannot be read, the array is left empty.
bool SerializeDecorations(KArchive& archive, KArray<Decoration>& array)
{
    if (!archive.IsLoading()) {
        int32_t count = array.Count();
        ArchiveU32(archive, count);
        for (Decoration& decoration : array)
            archive.Serialize(&decoration, kDecorationFileBytes);
        return true;
    }
    array.Empty();
    int32_t count = 0;
    if (!ReadArrayCount(archive, kDecorationFileBytes, count))
        return false;
    array.Resize(count);
    for (Decoration& decoration : array) {
        archive.Serialize(&decoration, kDecorationFileBytes);
        // These two are set anew on loading, so whatever values the tile had when it was saved do
        // not matter.
        decoration.viewDistSq = 0;
        decoration.swayRotation = decoration.rotation;
    }
    return true;
}

bool SerializeDecorationLists(KArchive& archive, KArray<KArray<Decoration>>& lists)
{
    if (!archive.IsLoading()) {
        int32_t count = lists.Count();
        ArchiveU32(archive, count);
        for (KArray<Decoration>& list : lists)
            SerializeDecorations(archive, list);
        return true;
    }
    lists.Empty();
    int32_t count = 0;
    // Every list takes at least its own count.
    if (!ReadArrayCount(archive, 4, count))
        return false;
    // If one list turns out bad, the lists before it are kept and the ones after it stay empty.
    lists.Resize(count);
    for (KArray<Decoration>& list : lists)
        if (!SerializeDecorations(archive, list))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// The empty tile

void KTerrainTile::Init()
{
    terrainInfo = nullptr;
    level = nullptr;
    sector = nullptr;
    // A tiny box around the origin keeps min below max until UpdateBounds sets real bounds.
    bounds = { { -0.00001f, -0.00001f, -0.00001f }, { 0.00001f, 0.00001f, 0.00001f } };
    edgePoints.Empty();
    edgeValues.Empty();
    edgeParamA.Empty();
    edgeTime.Empty();
    edgeParamB.Empty();
    edgeParamC.Empty();
    vertices.Empty();
    decorations.Empty();
    layerIndices.Empty();
    decoLayerIndices.Empty();
    drawnThisFrame = 0;
    auxIndex = -1;
}

// ---------------------------------------------------------------------------
// Files

KString KTerrainTile::FilePath(const char* packageName, int32_t column, int32_t row, const char* extension)
{
    KString path;
    // Numbers are padded to three digits: package "abc", column 7, row 12 and ".ter" end in
    // abc_007_012.ter.
    KString::Format(path, "Resource\\Terrain\\%s\\%s_%03d_%03d%s", packageName, packageName, column, row,
                    extension);
    return path;
}

KString KTerrainTile::SectorPath(const char* extension) const
{
    if (!sector || !level || !level->package)
        return KString();
    // Sector coordinates are centred on the level while file numbers start at 0: with a width of
    // 16, gridX -8 becomes column 0 and gridX 7 becomes column 15.
    return FilePath(level->package->name.Text(), sector->gridX + level->width / 2,
                    sector->gridY + level->length / 2, extension);
}

// False means only that the file could not be opened. A damaged file still returns true, so a
// caller that needs a full grid must check the vertex count, as ConvertBorders does.
bool KTerrainTile::ReadTer(const KString& path, bool yield)
{
    std::unique_ptr<KFileReader> reader(OpenFileReader(path.Text(), true, false));
    if (!reader)
        return false;
    bool whole = SerializeTerrainVertices(*reader, vertices);
    YieldIf(yield);
    // A damaged file keeps what it had before the damage; nothing is read past its end.
    whole = whole && ArchiveBytesLeft(*reader) >= 5;
    // The 5 bytes asked for above are one for hasWater and four for waterHeight.
    if (whole) {
        ArchiveU8(*reader, hasWater);
        ArchiveU32(*reader, waterHeight);
        whole = SerializeWordArray(*reader, layerIndices);
    }
    // The colour is four values of 4 bytes. A file that ends before it is not treated as damaged
    // and gets the default colour.
    if (whole && ArchiveBytesLeft(*reader) >= 16) {
        ArchiveU32(*reader, waterColor.r);
        ArchiveU32(*reader, waterColor.g);
        ArchiveU32(*reader, waterColor.b);
        ArchiveU32(*reader, waterColor.a);
    } else {
        waterColor = kDefaultWaterColor;
    }
    if (!whole)
        LogLine("Terrain file %s is damaged", path.Text());
    reader.reset();
    YieldIf(yield);
    return true;
}

namespace {

// Writes one file of a tile under its aside name and enters it in the batch;
// false, the aside file gone and the system's code in error, when a write
// fails (a full disk).
template <class Write>
bool WriteTileFile(plat::FileBatch& batch, const KString& path, int32_t& error, Write write)
{
    std::string aside = plat::AsideName(path.Text());
    std::unique_ptr<KFileWriter> writer(OpenFileWriter(aside.c_str(), FWF_KeepErrors, true, false));
    if (!writer) {
        error = plat::LastError();
        return false;
    }
    write(*writer);
    // The write callback returns nothing, so Finish is where a failed write shows; its code is
    // fetched before the writer goes away.
    bool written = writer->Finish();
    error = writer->ErrorCode();
    // The file must be closed first, because an open one may refuse to be deleted or renamed. It
    // enters the batch only when complete, so a commit never places a partial file.
    writer.reset();
    if (!written) {
        (void)plat::Files().Delete(aside.c_str());
        return false;
    }
    (void)batch.Add(path.Text());
    return true;
}

} // namespace

bool KTerrainTile::WriteTerInto(plat::FileBatch& batch, const KString& path, int32_t& error)
{
    // The order must match ReadTer. The colour stays last because the reader accepts files that
    // stop before it.
    return WriteTileFile(batch, path, error, [&](KArchive& writer) {
        SerializeTerrainVertices(writer, vertices);
        ArchiveU8(writer, hasWater);
        ArchiveU32(writer, waterHeight);
        SerializeWordArray(writer, layerIndices);
        ArchiveU32(writer, waterColor.r);
        ArchiveU32(writer, waterColor.g);
        ArchiveU32(writer, waterColor.b);
        ArchiveU32(writer, waterColor.a);
    });
}

bool KTerrainTile::WriteTer(const KString& path)
{
    plat::FileBatch batch;
    int32_t error = 0;
    if (!WriteTerInto(batch, path, error)) {
        // Set again here because the cleanup after the failed write may have changed the system's
        // last error.
        plat::SetLastError(error);
        return false;
    }
    return batch.Commit();
}

// Without a .ter file the load ends early: decorations, edge data and bounds are left as they
// were, and the missing file is reported. A missing .dec or .wat is passed over silently.
void KTerrainTile::Load(bool yield)
{
    modified = 0;
    const KString ter = SectorPath(".ter");
    if (!ReadTer(ter, yield)) {
        LogLine("%s", ter.Text());
        ReportMissingFile(ter);
        return;
    }

    if (std::unique_ptr<KFileReader> dec { OpenFileReader(SectorPath(".dec").Text(), true, false) }) {
        SerializeDecorationLists(*dec, decorations);
        YieldIf(yield);
        SerializeRawArray(*dec, decoLayerIndices);
        YieldIf(yield);
    }

    if (std::unique_ptr<KFileReader> wat { OpenFileReader(SectorPath(".wat").Text(), true, false) }) {
        // The limits are read all together or not at all; a file too short for them leaves the
        // present limits in force.
        if (ArchiveBytesLeft(*wat) >= int64_t(sizeof(edgeLimits)))
            for (float& limit : edgeLimits)
                ArchiveU32(*wat, limit);
        if (SerializeVectorArray(*wat, edgePoints))
            SerializeWordArray(*wat, edgeValues);
        // One value of each kind per point, rebuilt from scratch on every load.
        edgeParamA.Empty();
        edgeTime.Empty();
        edgeParamB.Empty();
        edgeParamC.Empty();
        for (int32_t i = 0; i < edgePoints.Count(); ++i)
            AddEdgeParams();
    }
    UpdateBounds();
}

// Call once per edge point: entry i of all four arrays belongs to edgePoints[i]. The limits lie in
// pairs, the upper before the lower. The drawn values are random and not saved, so they differ
// from load to load.
void KTerrainTile::AddEdgeParams()
{
    edgeParamA.Push(EdgeParam(edgeLimits[0], edgeLimits[1]));
    edgeTime.Push(0);
    edgeParamB.Push(EdgeParam(edgeLimits[2], edgeLimits[3]));
    edgeParamC.Push(EdgeParam(edgeLimits[4], edgeLimits[5]));
}

// With a caller's batch, true means only that the files are queued; the caller commits, and the
// tile must live until then because the callback below holds a pointer to it. If a file fails,
// those already queued stay in that batch for the caller to abandon. Without a batch, Save commits
// by itself. The error text goes to failure when given and is reported otherwise.
bool KTerrainTile::Save(plat::FileBatch* batch, KString* failure)
{
    if (!modified)
        return true;
    // A tile without vertices, such as one whose .ter was not found, must not replace a file with
    // an empty grid.
    if (vertices.IsEmpty()) {
        modified = 0;
        return true;
    }
    plat::FileBatch own;
    plat::FileBatch& into = batch ? *batch : own;
    KString failed;
    int32_t error = 0;
    const KString ter = SectorPath(".ter");
    if (ter.IsEmpty()) {
        failed = "Failed to save terrain: the tile has no level";
    } else if (!WriteTerInto(into, ter, error)) {
        failed = SaveFailureText(KString("terrain ").Concat(ter.Text()).Text(), error);
    }
    if (failed.IsEmpty() && !decorations.IsEmpty() && !decoLayerIndices.IsEmpty()) {
        const KString dec = SectorPath(".dec");
        if (!WriteTileFile(into, dec, error, [&](KArchive& writer) {
                SerializeDecorationLists(writer, decorations);
                SerializeRawArray(writer, decoLayerIndices);
            }))
            failed = SaveFailureText(KString("terrain ").Concat(dec.Text()).Text(), error);
    }
    const KString wat = SectorPath(".wat");
    if (!failed.IsEmpty()) {
    } else if (edgePoints.Count() != edgeValues.Count() || edgePoints.IsEmpty()) {
        // With no usable points the old file has to go, or the next load would bring the removed
        // points back.
        into.DeleteAtCommit(wat.Text());
    } else if (!WriteTileFile(into, wat, error, [&](KArchive& writer) {
                   for (float& limit : edgeLimits)
                       ArchiveU32(writer, limit);
                   SerializeVectorArray(writer, edgePoints);
                   SerializeWordArray(writer, edgeValues);
               })) {
        failed = SaveFailureText(KString("terrain ").Concat(wat.Text()).Text(), error);
    }
    if (!failed.IsEmpty()) {
        // Nothing is placed: the editor's changes stay marked, so that a
        // later save can write them.
        if (!batch)
            own.Abandon();
        if (failure)
            *failure = failed;
        else
            ReportSaveFailure(failed.Text());
        // Set last, since abandoning the batch or reporting may change the system's error code.
        plat::SetLastError(error);
        return false;
    }
    // The mark goes once the files are in place.
    into.AfterCommit([this](bool placed) {
        // A commit that fails leaves the mark set, so the tile is still due for saving.
        if (placed)
            modified = 0;
    });
    if (batch)
        return true;
    if (own.Commit())
        return true;
    // Fetched before the message is built, as later calls may overwrite it.
    error = plat::LastError();
    failed = SaveFailureText(KString("terrain ").Concat(ter.Text()).Text(), error);
    if (failure)
        *failure = failed;
    else
        ReportSaveFailure(failed.Text());
    plat::SetLastError(error);
    return false;
}

void KTerrainTile::Release()
{
    // Normals come first because Save writes them into the .ter file along with the heights.
    if (modified) {
        // Heights edited next to a tile that is not loaded keep their old
        // border normals rather than being lost.
        if (!ComputeNormals())
            LogLine("Terrain %s: normals not recomputed, saved with the old ones", SectorPath(".ter").Text());
        // On a failed save the arrays are kept, still marked as modified, so the edits survive for
        // another try.
        if (!Save())
            return;
        modified = 0;
    }
    vertices.Destroy();
    layerIndices.Destroy();
    decoLayerIndices.Destroy();
}

// ---------------------------------------------------------------------------
// Border conversion

bool KTerrainTile::WeldBorder(TerrainVertex* const* a, TerrainVertex* const* b, int32_t count)
{
    bool changed = false;
    for (int32_t i = 0; i < count; ++i) {
        if (std::fabs(a[i]->height - b[i]->height) <= kWeldTolerance)
            continue;
        const float mean = (a[i]->height + b[i]->height) * 0.5f;
        const KVector normal = Normalized(a[i]->normal + b[i]->normal);
        a[i]->height = b[i]->height = mean;
        a[i]->normal = b[i]->normal = normal;
        changed = true;
    }
    return changed;
}

bool KTerrainTile::WeldCorner(TerrainVertex& a, TerrainVertex& b, TerrainVertex& c, TerrainVertex& d)
{
    // Compared exactly, with no tolerance, so even a tiny difference left by the border welds is
    // evened out.
    if (a.height == b.height && a.height == c.height && a.height == d.height)
        return false;
    const float mean = (a.height + b.height + c.height + d.height) * 0.25f;
    const KVector normal = Normalized(a.normal + b.normal + c.normal + d.normal);
    for (TerrainVertex* v : { &a, &b, &c, &d }) {
        v->height = mean;
        v->normal = normal;
    }
    return true;
}

// Each call welds only the east, north and diagonal borders, so a run over all tiles meets every
// shared border once. Changed neighbours are written back as well, for later calls to read. A
// missing neighbour is no failure; an unreadable or wrongly sized own tile, or a failed write, is.
bool KTerrainTile::ConvertBorders(const char* packageName, int32_t column, int32_t row)
{
    constexpr int32_t n = kConvertSide;
    const KString own = FilePath(packageName, column, row, ".ter");
    if (!ReadTer(own, false)) {
        LogLine("conversionTerrain: cannot read %s", own.Text());
        return false;
    }
    if (vertices.Count() != n * n) {
        LogLine("conversionTerrain: %s is not a %d x %d grid", own.Text(), n, n);
        return false;
    }
    auto readNeighbour = [&](KTerrainTile& tile, int32_t c, int32_t r) {
        const KString path = FilePath(packageName, c, r, ".ter");
        if (tile.ReadTer(path, false) && tile.vertices.Count() == n * n)
            return true;
        // A missing neighbour leaves that border as it is.
        LogLine("conversionTerrain: no neighbour %s, border skipped", path.Text());
        // Emptied so that the write step below cannot put a neighbour of the wrong size back on
        // disk.
        tile.vertices.Empty();
        return false;
    };
    // With 16 file columns, column 15 is the last. If fileColumns is 0, no column counts as last
    // and the presence of the neighbour's file decides.
    const bool lastColumn = fileColumns > 0 && column >= fileColumns - 1;
    const bool lastRow = fileRows > 0 && row >= fileRows - 1;

    KTerrainTile east, north, diagonal;
    bool fe = false, fn = false, fd = false;
    TerrainVertex* a[n];
    TerrainVertex* b[n];
    const bool haveEast = !lastColumn && readNeighbour(east, column + 1, row);
    if (haveEast) {
        for (int32_t i = 0; i < n; ++i) {
            // Vertices are stored row by row, 64 to a row: own indices 63, 127, 191 pair with the
            // east tile's 0, 64, 128.
            a[i] = &vertices[(n - 1) + i * n];
            b[i] = &east.vertices[i * n];
        }
        fe = WeldBorder(a, b, n);
    }
    const bool haveNorth = !lastRow && readNeighbour(north, column, row + 1);
    if (haveNorth) {
        for (int32_t i = 0; i < n; ++i) {
            // The last row starts at index 63 * 64 = 4032 and pairs with the north tile's first
            // row.
            a[i] = &vertices[i + (n - 1) * n];
            b[i] = &north.vertices[i];
        }
        fn = WeldBorder(a, b, n);
    }
    const bool haveDiagonal = !lastColumn && !lastRow && readNeighbour(diagonal, column + 1, row + 1);
    // This has to follow both border welds, because the second one moves the shared corner again.
    // Own 0, east 4, north 8 and diagonal 2 become 2 and 2 in the east weld, then 5 and 5 in the
    // north weld; the corner weld gives all four (5 + 2 + 5 + 2) / 4 = 3.5.
    if (haveEast && haveNorth && haveDiagonal)
        fd = WeldCorner(vertices[(n - 1) + (n - 1) * n], east.vertices[(n - 1) * n], north.vertices[n - 1],
                        diagonal.vertices[0]);

    // Measured after the welds, which may have moved the lowest vertex. Water at or below that
    // height lies under the whole tile and is switched off.
    float lowest = vertices[0].height;
    for (const TerrainVertex& v : vertices)
        lowest = FMin(lowest, v.height);
    if (waterHeight <= lowest)
        hasWater = 0;

    if (!(fe || fn || fd))
        return true;
    bool written = WriteTer(own);
    auto writeNeighbour = [&](KTerrainTile& tile, int32_t c, int32_t r) {
        const KString path = FilePath(packageName, c, r, ".ter");
        // Attempt 0 is the first try, so there are four in all, with a pause before each repeat.
        for (int32_t attempt = 0; attempt <= kWriteRetries; ++attempt) {
            if (attempt > 0)
                SleepSeconds(kWriteRetryDelay);
            if (tile.WriteTer(path))
                return true;
        }
        LogLine("conversionTerrain: cannot write %s", path.Text());
        return false;
    };
    // A corner weld changes the east and north tiles even when their borders already matched. The
    // call stands before "&& written" so that an earlier failure does not skip this write.
    if ((fe || fd) && !east.vertices.IsEmpty())
        written = writeNeighbour(east, column + 1, row) && written;
    if ((fn || fd) && !north.vertices.IsEmpty())
        written = writeNeighbour(north, column, row + 1) && written;
    if (fd)
        written = writeNeighbour(diagonal, column + 1, row + 1) && written;
    return written;
}
