// The world scene's set-up of its night sky once the scene pack is loaded: the sky's
// speed-up key, the starry sky's tuning and drawing resources, and the moon's glow
// screened over the sky.
#pragma once

class CStarrySky;
class Scene;
class TuningControl;

namespace StarrySkySetup {
void Setup(CStarrySky& sky, TuningControl& tuning, Scene& scene);
}
