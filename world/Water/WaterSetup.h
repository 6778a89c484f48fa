// The world scene's side of the water: which scene objects become the lake,
// what is drawn into its mirror picture and into its under-water picture
// (the lists "UnderwaterObjects.txt" and "AbovewaterObjects.txt" and the
// name patterns "Underwater_.*", "Abovewater_.*", "(Duck|Swan|Bird)[0-9]*"),
// the hook that draws the sky into the mirror picture, and the two meshes
// drawn over the water (its shadow "Water_shadow_01" and its fog layer, a
// clone of "Water01"). The scene class keeps one of these beside its
// ShallowWater and runs SetupWaterObjects, then SetupWater, while loading.
#pragma once

#include "Scene/ObjectList.h"

#include <d3d9.h>

#include <functional>
#include <memory>
#include <set>

class GeomObject;
class Material;
class Object;
class Scene;
class ShallowWater;
class TuningControl;

class CWaterSetup {
public:
    // mode: the scene's quality choice, 2 ("Hi" texture sizes) or 1 ("Low").
    // False (and the water off, mode 0) without "Water01".
    bool SetupWater(Scene& scene, ShallowWater& water, TuningControl& tuning, IDirect3DBaseTexture9* environment,
                    std::function<void()> reflectionHook, int mode = 2);
    // fogTexture ("fog_map.png") goes into the fog layer's projection map;
    // its material joins layeredFogMaterials.
    void SetupWaterObjects(Scene& scene, TuningControl& tuning, IDirect3DBaseTexture9* fogTexture,
                           std::set<Material*>& layeredFogMaterials);

    std::shared_ptr<CObjectList> m_pUnderwaterList;
    std::shared_ptr<CObjectList> m_pAbovewaterList;
    GeomObject* m_pWaterShadow = nullptr;
    GeomObject* m_pWaterFog = nullptr;
    // "Water01" once it is out of the scene: the water draws it.
    std::unique_ptr<Object> m_pWaterObject;

private:
    // The glint's tuning callbacks hold the overlay's material; the tuning
    // tree keeps them, so they expire with this set-up or at the next one.
    std::shared_ptr<const void> m_pLayersAlive;
};
