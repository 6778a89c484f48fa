// Further operations on meshes: converting vertices between vertex formats,
// copying indices, renaming a bone, a frustum test against given planes,
// sorting triangles by distance, the mending-data file, and point keys.
#pragma once

#include "Scene/Mesh.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <map>
#include <string>

// Writes vertexCount vertices in format fvf into destination (size bytes):
// position, and normal, diffuse colour and up to three coordinate sets where
// both formats have them; everything else is zero. Fvf 0 or the mesh's own
// copies the raw bytes. Nothing is written past size.
void CopyVertices(const Mesh& mesh, void* destination, size_t size, DWORD fvf);
// The index list as 16-bit indices, at most size bytes.
void CopyIndices(const Mesh& mesh, void* destination, size_t size);
// The whole buffer filled as CopyVertices and CopyIndices do, in the buffer's
// own format and size; the lock's failure, else the unlock's result.
HRESULT FillVertexBuffer(const Mesh& mesh, IDirect3DVertexBuffer9* buffer);
HRESULT FillIndexBuffer(const Mesh& mesh, IDirect3DIndexBuffer9* buffer);
// The first bone called oldName gets newName.
void RenameBone(Mesh& mesh, const std::string& oldName, const std::string& newName);
// The mesh's box under world against six planes: false when all eight corners
// lie on the outer side of one plane.
bool IsMeshInFrustum(const Mesh& mesh, const D3DXMATRIX& world, const D3DXPLANE planes[6]);
// Orders triangles (three 16-bit indices each) by the mean distance of their
// vertices, transformed by matrix, to the eye: farthest first when farFirst.
void SortTrianglesByDistance(const D3DXVECTOR3& eye, const D3DXMATRIX& matrix, bool farFirst,
                             const uint8_t* firstVertex, uint32_t vertexCount, uint32_t stride, uint16_t* triangles,
                             uint32_t triangleCount);

// Makes the tangent frames when the mesh has none yet and its material's
// technique needs them (the material brought up to date first).
void UpdateTangentsIfNeeded(Mesh& mesh);
// Orders meshes by the device vertex buffer that holds them (both brought up
// to date first), so that meshes sharing one draw one after the other.
bool VertexBufferLess(Mesh& a, Mesh& b);

// Around each bound bone object, a white box on the debug overlay that
// reaches its children, turned with the bone; nothing before the bones are
// bound to the scene's objects.
void DrawBoneBoxes(const Mesh& mesh);

// The mesh's vertex map and triangle list in the tangent cache's mending
// form; the result of closing the file, or false when it cannot be written.
bool WriteMendFile(const Mesh& mesh, const std::string& path);
// Reads a mending file through the main storage into the mesh's vertex map
// and triangle list; false, the mesh unchanged, when the file is missing or
// its counts do not fit it.
bool ReadMendFile(Mesh& mesh, const std::string& name);

// A point rounded to 1/10000 as integers, for comparing positions.
struct QuantizedPoint {
    static constexpr int32_t Scale = 10000;
    int32_t x, y, z;
    int32_t scale = Scale;

    explicit QuantizedPoint(const D3DXVECTOR3& p)
        : x(int32_t(p.x * Scale))
        , y(int32_t(p.y * Scale))
        , z(int32_t(p.z * Scale))
    {
    }
    bool operator==(const QuantizedPoint& other) const { return x == other.x && y == other.y && z == other.z; }
    bool operator<(const QuantizedPoint& other) const
    {
        if (x != other.x)
            return x < other.x;
        if (y != other.y)
            return y < other.y;
        return z < other.z;
    }
    // The stored integers as they are, still multiplied by the scale.
    D3DXVECTOR3 ToVector() const { return D3DXVECTOR3(float(x), float(y), float(z)); }
};

// The mapped number, or the number itself when the map does not have it.
uint32_t RemapIndex(const std::map<uint32_t, uint32_t>& map, uint32_t number);
