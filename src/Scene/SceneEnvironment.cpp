#include "Scene/SceneEnvironment.h"

#include "Scene/Scene.pb.h"

#include <algorithm>

SceneEnvironment::SceneEnvironment(const ScenePack::Environment& message)
    : bHasAmbient(message.has_ambient())
    , ambientExcludedObjects(message.ambientexcludedobject().begin(), message.ambientexcludedobject().end())
{
    if (bHasAmbient)
        ambient = D3DXCOLOR(message.ambient().r(), message.ambient().g(), message.ambient().b(), 1.0f);
}

bool SceneEnvironment::TakesAmbient(const std::string& objectName) const
{
    return bHasAmbient && std::find(ambientExcludedObjects.begin(), ambientExcludedObjects.end(), objectName) ==
                              ambientExcludedObjects.end();
}
