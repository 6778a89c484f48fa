#include "Scene/SoftwareMesh.h"

#include "Scene/Scene.pb.h"

#include <d3dx9mesh.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr DWORD kSkinBits = 0x100C; // blend weights between the position and the normal
constexpr DWORD kNormal = 0x10;

} // namespace

SoftwareMesh::SoftwareMesh(const ScenePack::Mesh& mesh)
{
    const DWORD fvf = DWORD(mesh.vertexformat());
    const uint32_t stride = D3DXGetFVFVertexSize(fvf);
    const std::string& bytes = mesh.vertices();
    if (mesh.numvertices() <= 0 || stride == 0 || uint64_t(mesh.numvertices()) * stride != bytes.size())
        return;
    // The drawn mesh drops the blend weights; its normal follows the position.
    const size_t normalOffset = (fvf & kSkinBits) ? 28 : 12;
    const bool hasNormal = (fvf & kNormal) && normalOffset + 12 <= stride;
    m_Vertices.resize(size_t(mesh.numvertices()));
    for (size_t i = 0; i < m_Vertices.size(); ++i) {
        const char* vertex = bytes.data() + i * stride;
        std::memcpy(&m_Vertices[i].position, vertex, 12);
        if (hasNormal)
            std::memcpy(&m_Vertices[i].normal, vertex + normalOffset, 12);
        else
            m_Vertices[i].normal = D3DXVECTOR3(0, 0, 0);
    }
}
