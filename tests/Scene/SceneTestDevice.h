// A headless device on llvmpipe for tests that load and draw scene packs: the
// render-device state's device, the effect manager on the main storage and the scene
// materials' effects while it lives; the buffer pools, the device and the materials
// are let go with it. Mount what the scene reads before making one.
#pragma once

#include "D3D9TestDevice.h"
#include "DrawTestSupport.h"
#include "FirstPicture/ImageCompare.h"
#include "ReleaseSceneDevice.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Graphics/TextureCache.h"
#include "Scene/Scene.h"
#include "Utils/MainStorage.h"

#include <d3d9.h>

#include <cstdlib>

class SceneTestDevice {
public:
    SceneTestDevice(UINT width, UINT height)
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params = d3d9test::WindowedParams(width, height);
        if (!m_pD3D || FAILED(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                   &params, &m_pDevice)))
            m_pDevice = nullptr;
        CDeviceStateManager::Instance()->SetDevice(m_pDevice);
        EffectManager::DeleteInstance();
        EffectManager::Instance(Storage::CMainStorage::GetInstance());
        InstallSceneMaterials();
    }
    ~SceneTestDevice() { ReleaseSceneDevice(m_pDevice, m_pD3D); }
    SceneTestDevice(const SceneTestDevice&) = delete;
    SceneTestDevice& operator=(const SceneTestDevice&) = delete;

    // Null when llvmpipe gave no device.
    IDirect3DDevice9* Device() const { return m_pDevice; }
    FirstPicture::Frame ReadBackBuffer() const { return FirstPicture::ReadRenderTarget(m_pDevice); }

private:
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};
