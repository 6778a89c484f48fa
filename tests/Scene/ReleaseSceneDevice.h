// Letting go of a headless device that drew scenes, and of everything that
// holds objects made on it, in the order the device needs.
#pragma once

#include "ReleaseTestDevice.h"

#include "Graphics/EffectManager.h"
#include "Graphics/RenderToTexture.h"
#include "Scene/Scene.h"

#include <d3d9.h>

// The materials' effects, the effect manager, the shared depth surfaces and the
// buffer pools go before the device and its Direct3D object.
inline void ReleaseSceneDevice(IDirect3DDevice9* device, IDirect3D9* d3d)
{
    Scene::Materials = {};
    EffectManager::DeleteInstance();
    CRenderToTexture::ClearDepthCache();
    ReleaseTestDevice();
    if (device)
        device->Release();
    if (d3d)
        d3d->Release();
}
