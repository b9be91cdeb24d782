#pragma once
// Small pieces the unit messages and the unit field reactions share.

class KActor;
class KGeom;
class KName;
class KUnit;

// A KEffect at the unit, attached to it on the bone (none when empty) and
// showing the geometry; null when the unit has no level or the level gives
// none. The unit does not own it: the caller keeps or lets go of it.
KActor* SpawnUnitEffect(KUnit& unit, KGeom* geom, const KName& bone);
// A one-shot effect at the unit that goes by itself once its particles are
// done; nothing for a null geometry.
void SpawnOneShotEffect(KUnit& unit, KGeom* geom);
// The client's dead view (the world in black and white).
void SetDeadView(bool dead);
