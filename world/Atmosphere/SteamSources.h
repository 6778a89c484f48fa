// The scene's steam: one steam system for each steam dummy the scene has
// ("Dummy_cauldron01", "Dummy_cauldron01_floor", "Dummy_cauldron01_air",
// "Dummy_well_01"), tuned under "Steam.<dummy>", sharing the texture
// "SteamParticle.tga", and run for 50 seconds before the first frame so the
// steam is fully developed when the picture appears.
#pragma once

#include "SteamParticleRenderer.h"

#include <d3d9.h>

#include <map>
#include <memory>
#include <string>

class Object;
class Scene;
class TuningControl;

class SteamSources {
public:
    static const char* const EmitterNames[4];

    SteamSources() = default;
    ~SteamSources();
    SteamSources(const SteamSources&) = delete;
    SteamSources& operator=(const SteamSources&) = delete;

    // Loads the texture, makes and tunes a steam system per dummy found, then
    // runs the warm-up.
    void Setup(Scene& scene, TuningControl& tuning);
    // Steps and draws every steam system for the camera.
    void Render(Object* camera);

    IDirect3DTexture9* m_pTexture = nullptr; // owned
    std::map<std::string, std::unique_ptr<CSteamParticleRenderer>> m_Renderers;

private:
    void WarmUp();
};
