// The noise-driven objects of the valley: every boat ("Boat[0-9]+") rocks and
// drifts with a noise rotation and a noise translation, and every barn vane
// ("Sarai_fan.*") swings with a noise rotation of its own seed. The modifiers
// join their objects' modifier lists, so the scene's object update applies
// them; their parameters are tunable under "Boat." and "NoiseObjects.".
#pragma once

#include "NoiseCoord.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class GeomObject;
class Scene;
class TuningControl;

class CNoiseObjects {
public:
    CNoiseObjects(Scene& scene, TuningControl& tuning);
    // Takes the modifiers off objects the scene still has.
    ~CNoiseObjects();
    CNoiseObjects(const CNoiseObjects&) = delete;
    CNoiseObjects& operator=(const CNoiseObjects&) = delete;

    void SetupBoat();
    void SetupNoiseObjects();
    // One noise-rotated object of a parameter group; logs a name the scene lacks.
    void AddNoiseObject(const std::string& name, const std::string& group);

    std::vector<CNoiseRotation*> m_BoatRotations;
    std::vector<CNoiseTranslation*> m_BoatTranslations;
    std::vector<std::pair<GeomObject*, CNoiseRotation*>> m_NoiseObjects;

private:
    // Runs apply while this owner lives: the tuning tree may outlive it.
    template <class F>
    auto WhileAlive(F apply);
    void Attach(GeomObject* object, std::unique_ptr<ObjectModifier> modifier);

    Scene& m_Scene;
    TuningControl& m_Tuning;
    std::vector<std::pair<GeomObject*, std::unique_ptr<ObjectModifier>>> m_Owned;
    std::weak_ptr<const void> m_SceneLifetime;
    std::shared_ptr<const void> m_pLifetime = std::make_shared<int>(0);
};
