// What a scene pack says about the scene as a whole: its ambient colour (opaque)
// and the objects that keep their own ambient.
#pragma once

#include <d3dx9math.h>

#include <string>
#include <vector>

namespace ScenePack {
class Environment;
}

struct SceneEnvironment {
    SceneEnvironment() = default;
    explicit SceneEnvironment(const ScenePack::Environment& message);

    // Whether the object takes the scene's ambient colour.
    bool TakesAmbient(const std::string& objectName) const;

    bool bHasAmbient = false;
    D3DXCOLOR ambient{0, 0, 0, 1};
    std::vector<std::string> ambientExcludedObjects;
};
