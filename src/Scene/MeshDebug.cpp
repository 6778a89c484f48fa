#include "Scene/Mesh.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/DeviceStateDump.h"
#include "Graphics/Material.h"
#include "Utils/Log.h"
#include "Utils/StringUtils.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

float s_fDebugVectorsLength = 0.01f;

D3DXVECTOR3 ReadVector(const uint8_t* bytes)
{
    D3DXVECTOR3 v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

D3DXVECTOR3 TransformDirection(const float direction[3], const D3DXMATRIX& matrix)
{
    const D3DXVECTOR3 d(direction[0], direction[1], direction[2]);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &d, &matrix);
    return out;
}

} // namespace

void SetDebugVectorsLength(float length) { s_fDebugVectorsLength = length; }

float GetDebugVectorsLength() { return s_fDebugVectorsLength; }

void Mesh::DrawNormals(const D3DXMATRIX& world)
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    IDirect3DDevice9* device = states->m_pDevice;
    states->PushStates();
    if (device && m_dwTriangleCount > 0) {
        if (!m_pVertexBuffer || !m_pIndexBuffer)
            CreateDeviceBuffers();
        m_pIndexBuffer->Update();
        m_pVertexBuffer->Update();
        if (m_pIndexBuffer->GetBuffer() && m_pVertexBuffer->GetBuffer()) {
            device->SetIndices(m_pIndexBuffer->GetBuffer());
            device->SetStreamSource(0, m_pVertexBuffer->GetBuffer(), 0, m_dwStride);
            device->SetFVF(m_dwFVF);
            device->SetVertexShader(nullptr);
            device->SetPixelShader(nullptr);
            states->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
            states->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
            states->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
            states->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
            states->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
            states->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            states->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            states->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            states->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            const INT baseVertex = INT(m_pVertexBuffer->GetOffset() / m_pVertexBuffer->GetElementSize());
            const UINT start = m_pIndexBuffer->GetOffset() / m_pIndexBuffer->GetElementSize();
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, 0, m_dwVertexCount, start, m_dwTriangleCount);
        }
    }

    // Directions turn with the inverse transpose, so that a scaled object's
    // normals stay across its surface.
    D3DXMATRIX inverse, normalMatrix;
    D3DXMatrixInverse(&inverse, nullptr, &world);
    D3DXMatrixTranspose(&normalMatrix, &inverse);
    const float length = s_fDebugVectorsLength;
    const std::vector<uint8_t>& vertices = SelectVertexData(m_bSmoothNormals);
    const std::vector<TangentRecord>* tangents = m_pTangentBuffer ? GetTangents() : nullptr;
    const bool hasNormal = (m_dwFVF & D3DFVF_NORMAL) != 0 && m_dwStride >= 24;
    CDebugInfo* debug = CDebugInfo::GetInstance();
    for (uint32_t v = 0; v < m_dwVertexCount && size_t(v + 1) * m_dwStride <= vertices.size(); ++v) {
        const uint8_t* vertex = &vertices[size_t(v) * m_dwStride];
        const D3DXVECTOR3 position = ReadVector(vertex);
        D3DXVECTOR3 p;
        D3DXVec3TransformCoord(&p, &position, &world);
        if (hasNormal) {
            const D3DXVECTOR3 normal = ReadVector(vertex + 12);
            D3DXVECTOR3 n;
            D3DXVec3TransformNormal(&n, &normal, &normalMatrix);
            debug->AddLine(p, p + length * n, D3DXCOLOR(1, 0, 0, 1));
        }
        if (tangents && v < tangents->size()) {
            const TangentRecord& frame = (*tangents)[v];
            debug->AddLine(p, p + length * TransformDirection(frame.tangent, normalMatrix), D3DXCOLOR(0, 1, 0, 1));
            debug->AddLine(p, p + length * TransformDirection(frame.binormal, normalMatrix), D3DXCOLOR(0, 0, 1, 1));
        }
    }
    states->PopStates();
}

bool Mesh::WriteMeshInfo(const std::string& folder) const
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    FILE* file = std::fopen((std::filesystem::path(folder) / "MeshInfo.txt").c_str(), "wb");
    if (!file)
        return false;
    if (m_pMaterial) {
        MaterialEffect& binding = m_pMaterial->m_Effect;
        if (binding.m_bOmniPass)
            std::fprintf(file, "Ambient effect: %s [%u]\n", binding.m_sAmbientEffectName.c_str(),
                         unsigned(binding.m_bHasAmbient ? binding.m_AmbientTechnique.GetPasses().size() : 0));
        const Technique* technique = binding.m_pTechnique;
        std::fprintf(file, "Effect: %s; Technique: %s [%u]\n", binding.m_Effect.GetName().c_str(),
                     technique ? technique->GetName().c_str() : "",
                     unsigned(technique ? technique->GetPasses().size() : 0));
    }
    return std::fclose(file) == 0;
}

void Mesh::DumpRenderInfo(int pass) const
{
    LogPrintf(&MainLog, "Out render information %u mesh of %s object\n", unsigned(m_dwMeshIndex), m_sOwnerName.c_str());
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), "_Mesh%02u_Pass%02u", unsigned(m_dwMeshIndex), unsigned(pass));
    // The owner's name comes from the scene pack: no separators or ".." reach the path.
    const std::string folder = MakeSafeFileName(m_sOwnerName) + suffix;
    DumpDeviceState(folder);
    WriteMeshInfo(folder);
}
