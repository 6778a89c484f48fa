#include "Graphics/NormalizationCubeMap.h"

#include "Graphics/DeviceStateManager.h"
#include "Utils/Log.h"

#include <dxerr.h>

#include <cmath>

namespace {

IDirect3DCubeTexture9* CubeMap = nullptr;
bool CreationFailed = false;

BYTE Pack(float v) {
    const float c = (v + 1) / 2;
    if (c >= 1)
        return 255;
    if (c <= 0)
        return 0;
    return static_cast<BYTE>(c * 255 + 0.5f);
}

} // namespace

void FillNormalizationCubeFace(int face, BYTE* bits, int pitch) {
    for (UINT j = 0; j < kNormalizationCubeEdge; ++j) {
        for (UINT i = 0; i < kNormalizationCubeEdge; ++i) {
            const float s = i / 128.0f - 1, t = j / 128.0f - 1;
            float x = 0, y = 0, z = 0;
            switch (face) {
            case 0: x = 1, y = -t, z = -s; break;
            case 1: x = -1, y = -t, z = s; break;
            case 2: x = s, y = 1, z = t; break;
            case 3: x = s, y = -1, z = -t; break;
            case 4: x = s, y = -t, z = 1; break;
            default: x = -s, y = -t, z = -1; break;
            }
            const float length = std::sqrt(x * x + y * y + z * z);
            BYTE* texel = bits + j * pitch + i * 4;
            texel[0] = Pack(z / length);
            texel[1] = Pack(y / length);
            texel[2] = Pack(x / length);
            texel[3] = 0;
        }
    }
}

IDirect3DCubeTexture9* GetNormalizationCubeMap(IDirect3DDevice9* device) {
    if (CubeMap || CreationFailed || !device)
        return CubeMap;
    IDirect3DCubeTexture9* cube = nullptr;
    HRESULT hr = device->CreateCubeTexture(kNormalizationCubeEdge, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube,
                                           nullptr);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "Failed to create normalization cube map: %s\n", DXGetErrorString(hr));
        CreationFailed = true;
        return nullptr;
    }
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    const UINT size = GetCubeTextureMemorySize(cube);
    state->m_uTotalMemory += size;
    state->m_uCreatedTextureMemory += size;
    for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        hr = cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0);
        if (FAILED(hr)) {
            LogPrintf(&MainLog, "Failed to lock normalization cube map face: %s\n", DXGetErrorString(hr));
            CreationFailed = true;
            cube->Release();
            return nullptr;
        }
        FillNormalizationCubeFace(face, static_cast<BYTE*>(locked.pBits), locked.Pitch);
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    }
    CubeMap = cube;
    return CubeMap;
}
