// Ground fog drawn by the materials themselves: every material of the
// objects listed in "LayeredFog.txt" switches to the "LayeredFog." variant of
// its effect, which blends the moving fog texture "fog_map.png" (given to it
// as a frame of its "Projection" map) up to a few metres over the ground. The
// "Fog.LayeredFog." tuning values reach those effects as four vectors.
#pragma once

#include <d3d9.h>

#include <set>

class GeomObject;
class Material;
class Scene;
class TuningControl;

class LayeredFog {
public:
    static const char* const FogTextureName; // "fog_map.png"
    static const char* const ListName; // "LayeredFog.txt"

    LayeredFog();
    ~LayeredFog();
    LayeredFog(const LayeredFog&) = delete;
    LayeredFog& operator=(const LayeredFog&) = delete;

    // The fog texture, kept in the scene's texture cache (which releases it).
    void LoadFogTexture(Scene& scene);
    // The list's handler: converts each material of the object once; always true.
    bool AddObject(GeomObject* object);
    // Adds one material to the set, switched to its layered-fog effect.
    void AddMaterial(Material* material);
    void ApplyTuning(TuningControl& tuning);

    IDirect3DTexture9* m_pFogTexture = nullptr; // owned by the scene's texture cache
    std::set<Material*> m_Materials; // not owned
};
