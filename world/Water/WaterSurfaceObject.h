// The lake's surface in world space: a copy of the first mesh of the lake
// object with its positions carried through the object's world matrix once,
// kept in blocks of the shared vertex and index pools. The water shader
// draws it inside each pass of its effect with the identity world matrix.
// Indices are 32 bits wide when the lake has more than 65535 vertices, so no
// vertex is lost.
#pragma once

#include "Graphics/BufferManager.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <memory>

class CDeviceStateManager;
class GeomObject;

class WaterSurfaceObject {
public:
    // 0, or E_FAIL without a device or a mesh (nothing is allocated then).
    HRESULT Create(GeomObject* object);
    // Draws the copy with the device's current states and shaders.
    void Draw();

    CDeviceStateManager* m_pStates = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    std::shared_ptr<CManagedVertexBuffer> m_pVertices;
    std::shared_ptr<CManagedIndexBuffer> m_pIndices;
    int m_iStride = 0;
    int m_iVertexCount = 0;
    int m_iTriangleCount = 0;
    DWORD m_dwFVF = 0;
    D3DXVECTOR3 m_vPosition{0, 0, 0};
};
