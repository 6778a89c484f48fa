#include "BatFlock.h"

#include "LivingRandom.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/TuningControl/TuningControl.h"

#include <algorithm>

void BatFlock::SetupBats(Scene& scene, TuningControl& tuning, int quality)
{
    m_pTuning = &tuning;
    scene.Load("Bat01.SSS", nullptr);
    m_pFlock = std::make_unique<BoidArea>(scene, tuning, quality, "Bird01", "");
    for (auto& boid : m_pFlock->m_Boids) {
        GeomObject* bat = boid->m_pGeomObject;
        const float frame = bat->m_fFrameDuration > 0 ? bat->m_fFrameDuration : 1.0f / 30;
        bat->StartMeshAnimation(0, unsigned(frame * 18000), 0,
                                RandomRange(m_pFlock->m_fWingWaveSpeedMin, m_pFlock->m_fWingWaveSpeedMax), -1, false);
    }
    RenderBoids();
}

std::vector<float> BatFlock::SubSteps(float delta, float maxDelta, int maxUpdates, bool smoothed)
{
    if (!smoothed || maxDelta <= 0 || delta <= maxDelta)
        return {delta};
    const int count = int(delta / maxDelta);
    if (count > maxUpdates)
        return std::vector<float>(size_t(std::max(maxUpdates, 0)), delta / float(maxUpdates));
    std::vector<float> steps(size_t(count), maxDelta);
    steps.push_back(delta - float(count) * maxDelta);
    return steps;
}

void BatFlock::RenderBoids()
{
    if (!m_pFlock)
        return;
    BoidArea& flock = *m_pFlock;
    if (flock.m_bMeasure) {
        const double start = flock.m_MeasureTimer.GetTime();
        flock.Update(0);
        flock.m_fUpdateCost = float(flock.m_MeasureTimer.GetTime() - start);
        if (flock.m_fUpdateCost * 2 > flock.m_fMaxUpdateDelta)
            flock.m_fMaxUpdateDelta = flock.m_fUpdateCost * 2;
        flock.m_bMeasure = false;
    }
    const float delta = float(flock.m_Timer.GetElapsedTime());
    for (float step : SubSteps(delta, flock.m_fMaxUpdateDelta, flock.m_nMaxUpdates, flock.m_bSmoothedUpdate))
        flock.Update(step);

    if (*m_pTuning->GetValuePtr("Boids.RenderAreaBoundingBox") > 0)
        flock.DrawBoundingBox();
    if (*m_pTuning->GetValuePtr("Boids.DrawObstacles") > 0)
        for (BoidObstacle* obstacle : flock.m_Obstacles)
            obstacle->DebugDraw();
}
