// The bats over the lake: loads their pack into the scene, builds the flock
// from its "Bird01", starts every bat's wing beat at a pace of its own, and
// steps the flock each frame in bounded sub-steps.
#pragma once

#include "BoidArea.h"

#include <memory>
#include <vector>

class Scene;
class TuningControl;

class BatFlock {
public:
    // Loads "Bat01.SSS" into scene and builds the flock for the graphics quality.
    void SetupBats(Scene& scene, TuningControl& tuning, int quality);
    // Per frame: one measured step the first time, then the frame's sub-steps,
    // then the debug drawing the "Boids." switches ask for.
    void RenderBoids();

    // The steps one frame of delta seconds takes: with smoothing and a frame
    // longer than maxDelta, steps of maxDelta and the rest, or maxUpdates
    // equal steps when more would be needed; otherwise the whole frame.
    static std::vector<float> SubSteps(float delta, float maxDelta, int maxUpdates, bool smoothed);

    std::unique_ptr<BoidArea> m_pFlock;

private:
    TuningControl* m_pTuning = nullptr;
};
