// Candle, brazier and torch flames and the bonfire ("bb_..._flame",
// "Bonfire_fire") and the glow halos ("bb2_[Hh]alo"): each flame mesh gets a
// material of its own whose flip-book runs at a random rate within
// "Flames.FPS_From".."Flames.FPS_To" from a random start, so no two flames
// flicker together; flames and halos are drawn additively after the scene.
#pragma once

#include "Scene/RenderQueue.h"

class Scene;
class TuningControl;

class CFlames {
public:
    void SetupFlames(Scene& scene, TuningControl& tuning);
    // Sorts the flames and halos and draws them; the last thing of a frame.
    void DrawFlames();

    RenderQueue m_Flames;
};
