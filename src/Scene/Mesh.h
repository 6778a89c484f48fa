// One drawable piece of a geometry object: vertices in a flexible vertex
// format, a triangle list, the material that draws it, its object-space box
// and the culling results of the current frame. Indices are kept 32 bits
// wide; a mesh of more than 65535 vertices is drawn with a 32-bit index
// buffer instead of losing the vertices beyond the 16-bit range. The device
// buffers live in the shared buffer pools and are made from the CPU data on
// the first draw, and again whenever a tangent split rewrites that data.
#pragma once

#include "Graphics/BufferManager.h"
#include "Utils/RefCounter.h"

#include <d3d9types.h>
#include <d3dx9math.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ScenePack {
class Mesh;
}
class COccluderManager;
class EffectVariable;
class Material;
class Object;
class Scene;
class SoftwareMesh;

// The per-vertex layout facts the mesh needs of a flexible vertex format.
struct FvfLayout {
    BYTE hasNormal = 0;
    BYTE normalOffset = 12;
    BYTE hasDiffuse = 0;
    BYTE diffuseOffset = 12;
    BYTE texCoordSetCount = 0;
    BYTE texCoordOffset = 12;
};
FvfLayout GetFvfLayout(DWORD fvf);

// Where the line origin + t * direction meets the triangle (a, b, c), for
// any t: a triangle behind the origin counts too.
bool IntersectRayTriangle(D3DXVECTOR3* point, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                          const D3DXVECTOR3& origin, const D3DXVECTOR3& direction);

// The length of the lines Mesh::DrawNormals draws; 0.01 at start.
void SetDebugVectorsLength(float length);
float GetDebugVectorsLength();

// One vertex's tangent frame as the second vertex stream carries it.
struct TangentRecord {
    float tangent[3];
    float one;
    float binormal[3];
    float binormalW;
};
static_assert(sizeof(TangentRecord) == 32);

class Mesh : public RefCounter {
public:
    using SkinRecord = std::array<uint8_t, 16>; // three float weights, four bone-index bytes
    struct Bone {
        std::string name;
        BYTE index;
    };

    // Builds the mesh from a pack mesh of the object ownerName. optimise
    // reorders faces and vertices for the vertex cache (a mesh without mesh
    // frames); smoothNormals draws it with normals averaged over coincident
    // positions. A mesh whose byte lengths disagree with its counts or whose
    // indices pass its vertex count is logged and left empty.
    Mesh(const ScenePack::Mesh& mesh, const std::string& ownerName, uint32_t meshIndex, bool optimise,
         bool smoothNormals);
    // A copy shares the vertex and index data, the buffers and the material.
    Mesh(const Mesh&) = default;
    Mesh& operator=(const Mesh&) = delete;

    // A deep copy: vertex data and vertex buffer of its own, holding what
    // this mesh shows now (smoothed or blended); the index data stays shared.
    Mesh* Clone() const;
    // Stores the material; the transparent flag follows its alpha maps.
    void SetMaterial(Material* material);
    // From now on the vertex and tangent buffers are made with usage; those
    // already made are made again with it.
    void SetUsage(DWORD usage);
    DWORD GetUsage() const { return VertexUsage(); }
    // Blends positions and normals of two mesh frames into the vertices,
    // weight 0 giving a, 1 giving b; the other vertex bytes stay.
    void InterpolateFrames(const SoftwareMesh& a, const SoftwareMesh& b, float weight);

    // Tests the box against the published frustum planes under world; with
    // test false, or planes and world unchanged since the last test, gives the
    // last result.
    bool IsInFrustum(bool test, const D3DXMATRIX& world);
    // Sets the occluded flag from the occluder source's active volumes.
    void TestOcclusion(const D3DXMATRIX& world, bool occludable);

    // Makes the tangent frames of the current variant (plain or smoothed
    // normals): the vertices may be split and the triangles rewritten. A
    // failure is remembered and never retried.
    void UpdateTangentSpace();
    const std::vector<TangentRecord>* GetTangents() const;
    // Writes the current split and the variant's frames to the tangent cache.
    void SaveTangentCache(bool smoothed) const;

    // The vertices to upload: smoothed when the mesh smooths its normals.
    const std::vector<uint8_t>& SelectVertexData(bool smoothed);

    // Puts the index data (16 or 32 bits wide, as GetIndexFormat says), the
    // vertex data of the mesh's variant and, once made, its tangent frames
    // into the buffer pools: AllocateDeviceBuffers places them (main thread),
    // FillDeviceBuffers writes their CPU copies (any thread, one per mesh).
    void CreateDeviceBuffers();
    void AllocateDeviceBuffers();
    void FillDeviceBuffers();
    // Draws every pass of the material (one pass without a material, or
    // while the caller applies its own technique).
    void Render(IDirect3DDevice9* device);

    // The hit nearest to origin, in front of it, of the ray with the
    // triangles placed by world; false (outputs untouched) without one
    // (MeshPicking.cpp).
    bool IntersectRay(D3DXVECTOR3* point, uint32_t* triangle, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                      const D3DXMATRIX& world) const;

    // Skinning on the graphics card (MeshBones.cpp): fills the effect's
    // "BoneMatrices" palette from the bones' current transforms and binds the
    // "BoneInfo" stream. A bone the scene does not know is logged once and
    // stays where it was bound (its palette entry is the identity).
    void SetBoneMatrices(IDirect3DDevice9* device, UINT stream, const Scene& scene);
    void AppendBoneNameSuffix(const std::string& suffix);
    // Per vertex three weights and four indices, an unused index (255) read
    // as bone 0 with no weight.
    std::vector<uint8_t> MakeBoneInfo() const;
    // Moves blended vertices' weights and indices out into the bone data, the
    // positions and the rest staying in the vertices (done when the mesh is
    // built; nothing for a mesh without blend data).
    void SeparateBlendData();
    // Makes the bone-info stream of a skinned mesh, whose bones are then
    // looked up in scene; while the bone-info switch is on, every pass binds
    // it beside the vertices and fills the effect's bone palette.
    void CreateBoneInfoBuffer(const Scene& scene);
    bool HasBoneInfo() const { return m_bBoneInfo; }

    void ComputeBounds(const D3DXMATRIX& transform, D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) const;
    // The smallest (largest) vertex position under transform, per axis;
    // FLT_MAX (-FLT_MAX) for a mesh without vertices.
    void ComputeBoundsMin(D3DXVECTOR3* minimum, const D3DXMATRIX& transform) const;
    void ComputeBoundsMax(D3DXVECTOR3* maximum, const D3DXMATRIX& transform) const;

    // The mesh's own debug display (MeshDebug.cpp), placed by world: a flat
    // white wireframe drawn at once, and on the debug overlay per vertex its
    // normal (red) and, with tangent frames, its tangent (green) and binormal
    // (blue), as lines of the debug vector length.
    void DrawNormals(const D3DXMATRIX& world);
    // Writes "MeshInfo.txt" into folder (made when missing): the effect and
    // technique the mesh draws with and their pass counts. False when the
    // file cannot be made.
    bool WriteMeshInfo(const std::string& folder) const;
    D3DFORMAT GetIndexFormat() const { return m_dwVertexCount > 65535 ? D3DFMT_INDEX32 : D3DFMT_INDEX16; }
    // Bytes of one index as the device buffer holds it.
    UINT GetIndexSize() const { return GetIndexFormat() == D3DFMT_INDEX32 ? 4 : 2; }
    UINT GetVertexSize() const { return m_dwStride; }
    const std::string& GetOwner() const { return m_sOwnerName; }
    void SetOccluderManager(COccluderManager* occluders) { m_pOccluders = occluders; }
    // Whether meshes built from now on are reordered for the vertex cache (on at start).
    static void SetOptimizeMeshes(bool optimise) { OptimizeMeshes = optimise; }
    static bool OptimizeMeshes;
    D3DXVECTOR3 GetPosition(uint32_t vertex) const;

    // Geometry and source data.
    std::shared_ptr<std::vector<uint8_t>> m_pVertexData;
    // Made on first need; shared with the vertex pool as the plain data is.
    std::shared_ptr<std::vector<uint8_t>> m_pSmoothedVertexData;
    uint32_t m_dwVertexCount = 0;
    std::shared_ptr<std::vector<uint32_t>> m_pIndexData;
    uint32_t m_dwTriangleCount = 0;
    DWORD m_dwFVF = 0;
    uint32_t m_dwStride = 0;
    std::vector<SkinRecord> m_SkinData;
    std::vector<Bone> m_Bones;
    std::vector<uint32_t> m_VertexMap;
    std::vector<TangentRecord> m_Tangents;
    std::vector<TangentRecord> m_SmoothedTangents;
    bool m_bHasTangents = false;
    bool m_bHasSmoothedTangents = false;

    // Device data, made on first need.
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    std::shared_ptr<CManagedVertexBuffer> m_pTangentBuffer;

    // Material and drawing switches.
    Material* m_pMaterial = nullptr;
    // The material of a name the scene does not have; not shared.
    std::shared_ptr<Material> m_pDefaultMaterial;
    std::string m_sMaterialName;
    bool m_bTransparent = false;
    bool m_bSmoothNormals = false;
    bool m_bCulling = true;
    // Cleared by a caller that draws the mesh with its own technique: the
    // mesh then neither sets its vertex format and clears the vertex shader
    // nor applies its material, and draws once.
    bool m_bSetFVF = true;
    bool m_bApplyMaterial = true;
    // Once set, the usage of every vertex or tangent buffer made for the mesh.
    bool m_bUsageOverride = false;
    DWORD m_dwUsageOverride = 0;
    bool m_bCloned = false; // names its own vertex buffer apart
    // A D3DRS_CULLMODE value every pass draws with; 0 keeps the material's.
    DWORD m_dwCullModeOverride = 0;
    bool m_bTangentFailure = false;
    // While set, every pass writes the device state and the mesh's effect
    // into a folder "<owner>_MeshNN_PassNN" of the working folder before it
    // draws: a wrongly drawn mesh can then be compared pass by pass. Copied
    // with the mesh.
    bool m_bDumpRenderInfo = false;
    // The bone-info switch, and the scene its bones are looked up in.
    bool m_bBoneInfo = false;
    const Scene* m_pBoneScene = nullptr;

    // Bounds and culling caches.
    D3DXVECTOR3 m_vBoundsMin{0, 0, 0};
    D3DXVECTOR3 m_vBoundsMax{0, 0, 0};
    std::array<D3DXVECTOR3, 8> m_Corners{};
    D3DXPLANE m_CachedPlanes[6] = {};
    D3DXMATRIX m_mCachedWorld;
    bool m_bInFrustum = true;
    COccluderManager* m_pOccluders = nullptr;
    bool m_bOccluded = false;

    std::string m_sOwnerName;
    uint32_t m_dwMeshIndex = 0;

    struct BoneState {
        std::vector<Object*> objects; // null for a bone the scene lacks
        std::vector<D3DXMATRIX> bindMatrices;
        std::vector<D3DXVECTOR4> palette; // three rows per bone
        bool prepared = false;
        Material* lastMaterial = nullptr;
        std::weak_ptr<EffectVariable> variable;
        std::shared_ptr<CManagedVertexBuffer> infoBuffer;
    };
    BoneState m_BoneState;

private:
    bool Build(const ScenePack::Mesh& mesh);
    void Optimise();
    void MakeSmoothedVertexData();
    DWORD VertexUsage() const;
    std::string BufferName() const;
    // The tangent frames of the current variant in their pool, made first
    // (with the other buffers) when needed; null when tangent processing failed.
    CManagedVertexBuffer* GetTangentBuffer();
    void RenderPass(IDirect3DDevice9* device, int pass, bool needsTangents);
    // The bone-info stream's device buffer from the bone data.
    void MakeBoneInfoBuffer();
    // The dump switch's folder for one pass (MeshDebug.cpp).
    void DumpRenderInfo(int pass) const;
    // Takes a vertex split: new vertex i is old vertex map[i].
    void ApplyTangentSplit(bool smoothed, const std::vector<uint32_t>& map, std::vector<uint32_t> indices,
                           std::vector<TangentRecord> tangents);
};
