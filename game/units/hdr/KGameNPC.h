#pragma once
// KGameNPC: a unit played by the server (NPCs and monsters) that can walk a
// patrol back and forth: with points A, B, C it walks B, C, B, A, B, C...

#include "KUnit.h"

class KGameNPC : public KUnit {
    K_CLASS(KGameNPC, KUnit)
public:
    void PostLevelInit() override;
    // The unit's tick, then the next leg of the patrol once a leg is walked.
    void Tick(float dt) override;
    void UpdateChannelWeights(int32_t channel) override { KUnit::UpdateChannelWeights(channel); }

    // Fewer than two points change nothing; otherwise walks to points[1].
    void SetPatrolPoints(KArray<KVector> points);

    KArray<KVector> patrolPoints;
    int32_t patrolIndex { 0 };
    int32_t patrolStep { 1 };
};
