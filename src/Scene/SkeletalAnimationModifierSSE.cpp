#include "Scene/SkeletalAnimationModifierSSE.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"

#include <cstdio>
#include <cstring>
#include <xmmintrin.h>

namespace {

constexpr double kMinimumStep = 1.1920928955078125e-7;
constexpr DWORD kWideFormat = 0x312; // position, normal, three texture sets
constexpr uint32_t kWideStride = 48;
constexpr DWORD kWideUsage = 0x208; // D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY

D3DXMATRIX IdentityMatrix()
{
    D3DXMATRIX m;
    return *D3DXMatrixIdentity(&m);
}

// The vertex data a mesh shows: its buffer's copy once made, else its own.
const uint8_t* SourceVertices(Mesh& mesh)
{
    if (mesh.m_pVertexBuffer)
        return static_cast<const uint8_t*>(mesh.m_pVertexBuffer->Lock(false));
    const std::vector<uint8_t>& data = mesh.m_bSmoothNormals && !mesh.m_pSmoothedVertexData->empty()
                                           ? *mesh.m_pSmoothedVertexData
                                           : *mesh.m_pVertexData;
    return data.empty() ? nullptr : data.data();
}

} // namespace

SkeletalAnimationModifierSSE::SkeletalAnimationModifierSSE(Scene* scene)
    : m_Bones(BONE_SLOTS)
    , m_Palette(BONE_SLOTS + 1, IdentityMatrix())
    , m_pScene(scene)
{
    m_UpdateTimer.SetTime(0.0f);
}

void SkeletalAnimationModifierSSE::Apply(Object* object)
{
    auto* geom = dynamic_cast<GeomObject*>(object);
    if (!geom)
        return;
    bool init = !m_bInitialised;
    for (const SkinMeshData& skin : m_SkinMeshes)
        init = init || skin.vertices.size() != skin.mesh->m_dwVertexCount;
    if (init)
        Init(geom);

    D3DXMatrixIdentity(&object->m_mWorld);
    if (object->m_bStatic)
        object->MakeDynamic();

    if (m_UpdateTimer.GetTime() < kMinimumStep)
        return;
    m_UpdateTimer.SetTime(0.0f);

    for (int i = 0; i < m_nBoneCount; ++i) {
        if (Object* bone = m_Bones[i].bone)
            D3DXMatrixMultiply(&m_Palette[i], &m_Bones[i].inverseBind, &bone->m_mWorld);
    }
    for (SkinMeshData& skin : m_SkinMeshes) {
        Mesh& mesh = *skin.mesh;
        auto* vertices = mesh.m_pVertexBuffer ? static_cast<uint8_t*>(mesh.m_pVertexBuffer->Lock(true)) : nullptr;
        if (!vertices)
            continue;
        uint8_t* tangents = nullptr;
        if (!skin.tangents.empty() && mesh.m_pTangentBuffer)
            tangents = static_cast<uint8_t*>(mesh.m_pTangentBuffer->Lock(true));
        Blend(skin, vertices, tangents);
    }
}

void SkeletalAnimationModifierSSE::Blend(SkinMeshData& skin, uint8_t* out, uint8_t* tangentsOut) const
{
    const uint32_t stride = skin.mesh->m_dwStride;
    const size_t count = skin.vertices.size();
    for (size_t v = 0; v < count; ++v) {
        const SkinVertex& s = skin.vertices[v];
        if (v + 3 < count)
            _mm_prefetch(reinterpret_cast<const char*>(&skin.vertices[v + 3]), _MM_HINT_NTA);
        // The used slots, wherever they stand; a vertex without any keeps its bind pose.
        __m128 rows[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        bool any = false;
        for (int j = 0; j < 4; ++j) {
            const uint8_t index = s.boneIndices[j];
            if (index == UNUSED_BONE)
                continue;
            any = true;
            const __m128 w = _mm_set1_ps(s.weights[j]);
            const float* m = m_Palette[index];
            for (int r = 0; r < 4; ++r)
                rows[r] = _mm_add_ps(rows[r], _mm_mul_ps(w, _mm_loadu_ps(m + 4 * r)));
        }
        if (!any) {
            const D3DXMATRIX& identity = m_Palette[UNUSED_BONE];
            for (int r = 0; r < 4; ++r)
                rows[r] = _mm_loadu_ps(&identity.m[r][0]);
        }
        auto transform = [&rows](const float* x, bool point) {
            __m128 sum =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(x[0]), rows[0]), _mm_mul_ps(_mm_set1_ps(x[1]), rows[1])),
                           _mm_mul_ps(_mm_set1_ps(x[2]), rows[2]));
            if (point) {
                sum = _mm_add_ps(sum, rows[3]);
                sum = _mm_div_ps(sum, _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(3, 3, 3, 3)));
            }
            return sum;
        };
        alignas(16) float position[4], normal[4];
        _mm_store_ps(position, transform(s.position, true));
        _mm_store_ps(normal, transform(s.normal, false));
        uint8_t* vertex = out + v * stride;
        std::memcpy(vertex, position, 12);
        std::memcpy(vertex + 12, normal, 12);
        std::memcpy(vertex + 24, s.texCoord0, 8);
        if (skin.extraTexCoords) {
            std::memcpy(vertex + 32, s.texCoord1, 8);
            std::memcpy(vertex + 40, s.texCoord2, 8);
        }
        if (tangentsOut) {
            const TangentFrame& t = skin.tangents[v];
            // All four components are carried, as the rows give them.
            auto carry = [&rows](const float* x) {
                return _mm_add_ps(
                    _mm_add_ps(_mm_mul_ps(_mm_set1_ps(x[0]), rows[0]), _mm_mul_ps(_mm_set1_ps(x[1]), rows[1])),
                    _mm_mul_ps(_mm_set1_ps(x[2]), rows[2]));
            };
            _mm_storeu_ps(reinterpret_cast<float*>(tangentsOut + v * 32), carry(t.tangent));
            _mm_storeu_ps(reinterpret_cast<float*>(tangentsOut + v * 32 + 16), carry(t.binormal));
        }
    }
}

void SkeletalAnimationModifierSSE::Init(GeomObject* object)
{
    m_Bones.assign(BONE_SLOTS, BoneBinding());
    m_Palette.assign(BONE_SLOTS + 1, IdentityMatrix());
    m_nBoneCount = 0;
    m_bInitialised = true;
    m_SkinMeshes.clear();
    for (unsigned m = 0; m < object->m_Meshes.size(); ++m)
        InitMesh(object, object->m_Meshes[m], m);
    BindBones(object);
}

void SkeletalAnimationModifierSSE::InitMesh(GeomObject* object, Mesh* mesh, unsigned index)
{
    if (!mesh->m_pTangentBuffer && mesh->m_pMaterial) {
        if (mesh->m_pMaterial->m_bChanged)
            mesh->m_pMaterial->Update();
        if (mesh->m_pMaterial->NeedsTangents())
            mesh->UpdateTangentSpace();
    }
    if (mesh->m_Bones.empty()) {
        LogPrintf(&MainLog, "Error: mesh %u of object %s doesn't contain bones!\n", index, object->m_sName.c_str());
        return;
    }
    if (mesh->m_SkinData.empty()) {
        LogPrintf(&MainLog, "Error: mesh %u of object %s doesn't contain bone weights!\n", index,
                  object->m_sName.c_str());
        return;
    }
    const FvfLayout layout = GetFvfLayout(mesh->m_dwFVF);
    // The blend writes a normal and two-float texture sets at fixed places.
    if (!layout.hasNormal || layout.hasDiffuse || layout.texCoordSetCount < 1 || layout.texCoordSetCount > 3 ||
        (mesh->m_dwFVF & 0xFFFF0000) != 0 || mesh->m_SkinData.size() < mesh->m_dwVertexCount) {
        LogPrintf(&MainLog, "Error: mesh %u of object %s has a vertex format the skinning cannot take\n", index,
                  object->m_sName.c_str());
        return;
    }
    const unsigned sets = layout.texCoordSetCount;
    std::shared_ptr<CManagedVertexBuffer> wide;
    if (sets == 2) {
        // Two sets are widened to three, so every skinned record has the same tail.
        if (!CDeviceStateManager::Instance()->m_pDevice) {
            LogPrintf(&MainLog, "Error: mesh %u of object %s needs a device to be skinned\n", index,
                      object->m_sName.c_str());
            return;
        }
        char name[32];
        std::snprintf(name, sizeof name, "mesh%02u_skeletal", index);
        wide =
            CVertexBufferManager::Instance()->CreateBuffer(mesh->m_dwVertexCount * kWideStride, kWideFormat, kWideUsage,
                                                           D3DPOOL_DEFAULT, false, object->m_sName + name);
    }

    const D3DXMATRIX& W = object->m_mWorld;
    D3DXMATRIX inverse, N;
    D3DXMatrixInverse(&inverse, nullptr, &W);
    D3DXMatrixTranspose(&N, &inverse);

    SkinMeshData skin;
    skin.mesh = mesh;
    skin.extraTexCoords = sets > 1;
    skin.vertices.resize(mesh->m_dwVertexCount);
    std::memset(skin.vertices.data(), 0, skin.vertices.size() * sizeof(SkinVertex));
    const std::vector<TangentRecord>* tangents = mesh->m_pTangentBuffer ? mesh->GetTangents() : nullptr;
    if (tangents && tangents->size() >= mesh->m_dwVertexCount)
        skin.tangents.resize(mesh->m_dwVertexCount);

    const uint8_t* source = SourceVertices(*mesh);
    uint8_t* wideData = wide ? static_cast<uint8_t*>(wide->Lock(true)) : nullptr;
    const uint32_t stride = mesh->m_dwStride;
    for (uint32_t v = 0; source && v < mesh->m_dwVertexCount; ++v) {
        const uint8_t* vertex = source + size_t(v) * stride;
        SkinVertex& s = skin.vertices[v];
        D3DXVECTOR3 p, n, out;
        std::memcpy(&p, vertex, 12);
        std::memcpy(&n, vertex + layout.normalOffset, 12);
        D3DXVec3TransformCoord(&out, &p, &W);
        s.position[0] = out.x, s.position[1] = out.y, s.position[2] = out.z, s.position[3] = 1.0f;
        D3DXVec3TransformNormal(&out, &n, &N);
        s.normal[0] = out.x, s.normal[1] = out.y, s.normal[2] = out.z, s.normal[3] = 0.0f;
        const Mesh::SkinRecord& record = mesh->m_SkinData[v];
        std::memcpy(s.weights, record.data(), 12);
        s.weights[3] = 1.0f - (s.weights[0] + s.weights[1] + s.weights[2]);
        std::memcpy(s.boneIndices, record.data() + 12, 4);
        s.influenceCount = 0;
        for (uint8_t b : s.boneIndices)
            s.influenceCount += b != UNUSED_BONE;
        std::memcpy(s.texCoord0, vertex + layout.texCoordOffset, 8);
        if (sets > 1)
            std::memcpy(s.texCoord1, vertex + layout.texCoordOffset + 8, 8);
        if (sets > 2)
            std::memcpy(s.texCoord2, vertex + layout.texCoordOffset + 16, 8);
        if (!skin.tangents.empty()) {
            const TangentRecord& t = (*tangents)[v];
            D3DXVECTOR3 tangent(t.tangent), binormal(t.binormal);
            D3DXVec3TransformNormal(&out, &tangent, &N);
            skin.tangents[v].tangent[0] = out.x, skin.tangents[v].tangent[1] = out.y,
            skin.tangents[v].tangent[2] = out.z;
            D3DXVec3TransformNormal(&out, &binormal, &N);
            skin.tangents[v].binormal[0] = out.x, skin.tangents[v].binormal[1] = out.y,
            skin.tangents[v].binormal[2] = out.z;
        }
        if (wideData) {
            uint8_t* target = wideData + size_t(v) * kWideStride;
            std::memcpy(target, vertex, 24);
            std::memcpy(target + 24, vertex + layout.texCoordOffset, 16);
        }
    }
    if (wide) {
        mesh->m_pVertexBuffer = wide;
        mesh->m_dwFVF = kWideFormat;
        mesh->m_dwStride = kWideStride;
        mesh->m_pVertexData->assign(wideData, wideData + wide->GetSize());
    }
    m_SkinMeshes.push_back(std::move(skin));
}

void SkeletalAnimationModifierSSE::BindBones(GeomObject* object)
{
    if (object->m_Meshes.empty())
        return;
    for (const Mesh::Bone& bone : object->m_Meshes.front()->m_Bones) {
        auto found = m_pScene ? m_pScene->m_Objects.find(bone.name) : std::multimap<std::string, Object*>::iterator();
        if (!m_pScene || found == m_pScene->m_Objects.end() || !found->second) {
            LogPrintf(&MainLog, "Error: can't find bone object %s\n", bone.name.c_str());
            continue;
        }
        Object* boneObject = found->second;
        if (boneObject->GetType() == Object::TYPE_GEOMOBJECT)
            static_cast<GeomObject*>(boneObject)->m_bVisible = false;
        // Index 255 marks an unused slot and has no table entry.
        if (bone.index >= BONE_SLOTS) {
            LogPrintf(&MainLog, "Error: bone %s has the index %i, which marks an unused slot\n",
                      boneObject->m_sName.c_str(), int(bone.index));
            continue;
        }
        BoneBinding& binding = m_Bones[bone.index];
        if (binding.bone) {
            LogPrintf(&MainLog, "Error: bone %s with index %i is already present!\n", boneObject->m_sName.c_str(),
                      int(bone.index));
            continue;
        }
        m_nBoneCount = std::max(m_nBoneCount, int(bone.index) + 1);
        D3DXMatrixInverse(&binding.inverseBind, nullptr, &boneObject->m_mWorld);
        binding.bone = boneObject;
    }
}
