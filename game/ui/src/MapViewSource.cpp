/*
 * Gives the map frames their view of the world through a replaceable source. The default one
 * answers from the engine's level, client and controller, and reports failure or does nothing
 * while a part it needs is absent. A sector texture is created, rendered into and finally deleted
 * through the same source.
 */
#include "KClient.h"
#include "KController.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KObjectManager.h"
#include "KTerrainSector.h"
#include "KTexture.h"
#include "MapFrames.h"

namespace {

MapViewSource& DefaultMapViewSource()
{
    static MapViewSource source;
    return source;
}

MapViewSource* InstalledMapViewSource = nullptr;

} // namespace

MapViewSource& CurrentMapViewSource()
{
    return InstalledMapViewSource ? *InstalledMapViewSource : DefaultMapViewSource();
}

// Keeps just the pointer, so the source must outlive its use; null brings the default back.
void InstallMapViewSource(MapViewSource* source)
{
    InstalledMapViewSource = source;
}

int32_t MapViewSource::FramesSinceFailedBegin() const
{
    // Without a client no device can have failed.
    return TheEngine && TheEngine->client ? TheEngine->client->drawnFrames : 1;
}

bool MapViewSource::SectorRange(const KVector& min, const KVector& max, int32_t* x0, int32_t* y0, int32_t* x1,
                                int32_t* y1) const
{
    const KLevel* level = TheEngine ? TheEngine->level : nullptr;
    // On false the four outputs are not written, so callers must test the result before using
    // them.
    if (!level || level->zoneSize <= 0)
        return false;
    level->GetSectorRange(min, max, x0, y0, x1, y1);
    return true;
}

// As with SectorRange, min and max keep their old values when there is no such sector.
bool MapViewSource::SectorCorners(int32_t x, int32_t y, KVector& min, KVector& max) const
{
    const KLevel* level = TheEngine ? TheEngine->level : nullptr;
    const KTerrainSector* sector = level ? level->GetSector(x, y) : nullptr;
    if (!sector)
        return false;
    min = sector->GetMinCorner();
    max = sector->GetMaxCorner();
    return true;
}

KTexture* MapViewSource::CreateSectorTexture()
{
    KTexture* texture = Cast<KTexture>(CreateObject(&KTexture::StaticClass(), nullptr, nullptr, nullptr));
    if (texture) {
        texture->uSize = 512;
        texture->vSize = 512;
    }
    return texture;
}

// The pointer is passed by value, so the caller has to clear its own copy.
void MapViewSource::DeleteSectorTexture(KTexture* texture)
{
    if (texture)
        DeleteObject(texture, ClearReferences::No, RemoveFromPackage::Yes);
}

void MapViewSource::RenderSector(int32_t x, int32_t y, KTexture* texture, KRenderInterface* drawing)
{
    if (!TheEngine || !TheEngine->client || !TheEngine->level || !TheEngine->controller || !texture || !drawing)
        return;
    RenderRadarSector(*TheEngine->client, *TheEngine->level, *TheEngine->controller, x, y, *texture, *drawing);
}

void FrameMark::Set(float atX, float atY, float atZ, const KString& text, bool show)
{
    // Hiding returns early and leaves the old position and label in place.
    shown = show;
    if (!show)
        return;
    x = atX;
    y = atY;
    z = atZ;
    label = text;
}
