#include "Graphics/NormalizationCubeMap.h"

#include "Graphics/DeviceStateManager.h"
#include "Utils/Log.h"

#include <dxerr.h>

#include <d3dx9math.h>

#include <cmath>
#include <cstring>

namespace {

IDirect3DCubeTexture9* CubeMap = nullptr;
bool CreationFailed = false;

// A unit direction as a colour: each component from -1..1 to 0..1.
D3DCOLOR PackDirection(float x, float y, float z) { return D3DXCOLOR((x + 1) / 2, (y + 1) / 2, (z + 1) / 2, 0); }

} // namespace

void FillNormalizationCubeFace(int face, BYTE* bits, int pitch)
{
    for (UINT j = 0; j < kNormalizationCubeEdge; ++j) {
        for (UINT i = 0; i < kNormalizationCubeEdge; ++i) {
            const float s = i / 128.0f - 1, t = j / 128.0f - 1;
            float x = 0, y = 0, z = 0;
            switch (face) {
            case 0:
                x = 1, y = -t, z = -s;
                break;
            case 1:
                x = -1, y = -t, z = s;
                break;
            case 2:
                x = s, y = 1, z = t;
                break;
            case 3:
                x = s, y = -1, z = -t;
                break;
            case 4:
                x = s, y = -t, z = 1;
                break;
            default:
                x = -s, y = -t, z = -1;
                break;
            }
            const float length = std::sqrt(x * x + y * y + z * z);
            const D3DCOLOR texel = PackDirection(x / length, y / length, z / length);
            std::memcpy(bits + j * pitch + i * 4, &texel, sizeof texel);
        }
    }
}

IDirect3DCubeTexture9* GetNormalizationCubeMap(IDirect3DDevice9* device)
{
    if (CubeMap || CreationFailed || !device)
        return CubeMap;
    IDirect3DCubeTexture9* cube = nullptr;
    HRESULT hr =
        device->CreateCubeTexture(kNormalizationCubeEdge, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr);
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
