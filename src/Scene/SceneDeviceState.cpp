#include "Scene/SceneDeviceState.h"

namespace {

ISceneDeviceState* g_pDeviceState = nullptr;

} // namespace

void SetSceneDeviceState(ISceneDeviceState* state) { g_pDeviceState = state; }

ISceneDeviceState* GetSceneDeviceState() { return g_pDeviceState; }
