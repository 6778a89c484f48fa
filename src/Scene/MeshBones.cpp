// The bone palette and bone stream of meshes skinned on the graphics card.
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectVariable.h"
#include "Graphics/Material.h"
#include "Graphics/Technique.h"
#include "Scene/Mesh.h"
#include "Scene/Object.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"

#include <cstring>

namespace {

static_assert(sizeof(D3DXVECTOR4) == sizeof(EffectVector4));

constexpr DWORD kBoneInfoFvf = 66; // D3DFVF_XYZ | D3DFVF_DIFFUSE: three weights, four index bytes

// The object's first key frame under its ancestors' first key frames.
D3DXMATRIX BindPose(const Object& object)
{
    D3DXMATRIX m = object.GetMatrixFrame(0)->Matrix;
    for (const Object* a = object.m_pParent; a; a = a->m_pParent)
        m = m * a->GetMatrixFrame(0)->Matrix;
    return m;
}

} // namespace

std::vector<uint8_t> Mesh::MakeBoneInfo() const
{
    std::vector<uint8_t> info(m_SkinData.size() * 16);
    for (size_t v = 0; v < m_SkinData.size(); ++v) {
        SkinRecord record = m_SkinData[v];
        for (int j = 0; j < 4; ++j) {
            if (record[12 + j] != 255)
                continue;
            record[12 + j] = 0;
            if (j < 3)
                std::memset(record.data() + 4 * j, 0, 4);
        }
        std::memcpy(&info[v * 16], record.data(), 16);
    }
    return info;
}

void Mesh::MakeBoneInfoBuffer()
{
    const std::vector<uint8_t> info = MakeBoneInfo();
    m_BoneState.infoBuffer = CVertexBufferManager::Instance()->CreateBuffer(UINT(info.size()), kBoneInfoFvf, 0,
                                                                            D3DPOOL_DEFAULT, false, "BoneInfo");
    if (void* target = m_BoneState.infoBuffer->Lock(true))
        std::memcpy(target, info.data(), info.size());
}

void Mesh::CreateBoneInfoBuffer(const Scene& scene)
{
    m_pBoneScene = &scene;
    if (m_BoneState.infoBuffer || m_SkinData.empty())
        return;
    MakeBoneInfoBuffer();
    m_BoneState.prepared = false;
}

void Mesh::AppendBoneNameSuffix(const std::string& suffix)
{
    for (Bone& bone : m_Bones)
        bone.name += suffix;
    m_BoneState.prepared = false;
}

void Mesh::SetBoneMatrices(IDirect3DDevice9* device, UINT stream, const Scene& scene)
{
    BoneState& s = m_BoneState;
    if (!s.prepared) {
        size_t count = 0;
        for (const Bone& bone : m_Bones)
            count = std::max(count, size_t(bone.index) + 1);
        s.objects.assign(count, nullptr);
        s.bindMatrices.assign(count, D3DXMATRIX());
        for (D3DXMATRIX& m : s.bindMatrices)
            D3DXMatrixIdentity(&m);
        const Object* owner = scene.FindObject(m_sOwnerName, Object::TYPE_OBJECT);
        D3DXMATRIX ownerPose;
        if (owner)
            ownerPose = BindPose(*owner);
        else
            D3DXMatrixIdentity(&ownerPose);
        for (const Bone& bone : m_Bones) {
            Object* object = scene.FindObject(bone.name, Object::TYPE_OBJECT);
            if (!object) {
                LogPrintf(&MainLog, "Error: can't find bone object %s of mesh %u of object %s\n", bone.name.c_str(),
                          m_dwMeshIndex, m_sOwnerName.c_str());
                continue;
            }
            D3DXMATRIX inverse;
            const D3DXMATRIX pose = BindPose(*object);
            if (!D3DXMatrixInverse(&inverse, nullptr, &pose))
                D3DXMatrixIdentity(&inverse);
            s.objects[bone.index] = object;
            s.bindMatrices[bone.index] = ownerPose * inverse;
        }
        s.prepared = true;
    }

    s.palette.assign(s.objects.size() * 3, D3DXVECTOR4(0, 0, 0, 0));
    for (size_t i = 0; i < s.objects.size(); ++i) {
        D3DXMATRIX m = s.bindMatrices[i];
        if (s.objects[i])
            m = m * s.objects[i]->m_mWorld;
        for (int c = 0; c < 3; ++c)
            s.palette[i * 3 + c] = D3DXVECTOR4(m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]);
    }

    std::shared_ptr<EffectVariable> variable = s.variable.lock();
    if (m_pMaterial != s.lastMaterial || !variable) {
        variable.reset();
        if (m_pMaterial) {
            if (m_pMaterial->m_bChanged)
                m_pMaterial->Update();
            if (Technique* technique = m_pMaterial->m_Effect.GetTechnique())
                variable = technique->GetVariable("BoneMatrices");
        }
        s.variable = variable;
        s.lastMaterial = m_pMaterial;
    }
    if (!variable)
        return;

    variable->SetVectorArray(reinterpret_cast<const EffectVector4*>(s.palette.data()), uint32_t(s.palette.size()));

    if (!device)
        return;
    if (!s.infoBuffer)
        MakeBoneInfoBuffer();
    s.infoBuffer->Update();
    device->SetStreamSource(stream, s.infoBuffer->GetBuffer(), s.infoBuffer->GetOffset(), 16);
}
