// Filling device buffers from a mesh on a headless device: the buffer's own
// format and size decide what is written.
#include "MeshExtras.h"

#include "D3D9TestDevice.h"
#include "MeshTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using MeshBufferFillTest = d3d9test::DeviceTest;

TEST_F(MeshBufferFillTest, VertexAndIndexBuffersTakeTheMeshInTheirFormat)
{
    const auto mesh = std::make_unique<Mesh>(MakeQuadMesh(), "Quad", 0, false, false);
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(4 * 12, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vertices, nullptr));
    EXPECT_EQ(D3D_OK, FillVertexBuffer(*mesh, vertices));
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, vertices->Lock(0, 0, &data, D3DLOCK_READONLY));
    const auto* positions = static_cast<const float*>(data);
    EXPECT_FLOAT_EQ(1.0f, positions[3 * 2 + 0]);
    EXPECT_FLOAT_EQ(1.0f, positions[3 * 2 + 1]);
    vertices->Unlock();
    vertices->Release();

    // A buffer smaller than the index list takes what fits.
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateIndexBuffer(8, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr));
    EXPECT_EQ(D3D_OK, FillIndexBuffer(*mesh, indices));
    ASSERT_EQ(D3D_OK, indices->Lock(0, 0, &data, D3DLOCK_READONLY));
    const auto* numbers = static_cast<const uint16_t*>(data);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0}), std::vector<uint16_t>(numbers, numbers + 4));
    indices->Unlock();
    indices->Release();
}

} // namespace
