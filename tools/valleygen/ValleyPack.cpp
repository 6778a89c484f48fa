#include "ValleyPack.h"

#include <d3d9types.h>

#include <cstdio>

namespace Valley {

namespace {

const D3DXCOLOR kWhiteColour(1, 1, 1, 1), kBlack(0, 0, 0, 1);

ScenePack::Material* Base(ScenePack::Scene& scene, const std::string& name, bool twoSided)
{
    return PackWriter::AddMaterial(scene, name, kWhiteColour, kWhiteColour, kBlack, kBlack, 10, twoSided);
}

void AddRamp(ScenePack::Material& material, const char* map)
{
    PackWriter::AddTextureMap(material, "Light", 1, {map})
        ->set_addressmodes(PackWriter::AddressModes(D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP));
}

} // namespace

std::string Numbered(const char* prefix, int n, const char* suffix)
{
    char name[64];
    std::snprintf(name, sizeof(name), "%s%02d%s", prefix, n, suffix);
    return name;
}

void CValleyPack::Texture(const std::string& name, const CImage& image)
{
    if (!m_Textures.insert(name).second)
        return;
    PackWriter::AddTextureImage(m_Scene, name, image.Png());
}

ScenePack::Material* CValleyPack::Lit(const std::string& name, const std::string& diffuse)
{
    ScenePack::Material* material = Base(m_Scene, name, false);
    PackWriter::AddTextureMap(*material, "Diffuse", 0, {diffuse})
        ->set_addressmodes(PackWriter::AddressModes(D3DTADDRESS_WRAP, D3DTADDRESS_WRAP));
    AddRamp(*material, kLightRamp);
    return material;
}

ScenePack::Material* CValleyPack::LitAlpha(const std::string& name, const std::string& diffuse)
{
    ScenePack::Material* material = Base(m_Scene, name, true);
    PackWriter::AddTextureMap(*material, "DiffuseAlpha", 0, {diffuse})
        ->set_addressmodes(PackWriter::AddressModes(D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, true));
    material->set_alpharef(128);
    AddRamp(*material, kLightRamp);
    return material;
}

ScenePack::Material* CValleyPack::Unlit(const std::string& name, const std::vector<std::string>& frames, bool alpha,
                                        bool clamp)
{
    ScenePack::Material* material = Base(m_Scene, name, true);
    const DWORD address = clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    PackWriter::AddTextureMap(*material, alpha ? "DiffuseAlpha" : "Diffuse", 0, frames)
        ->set_addressmodes(PackWriter::AddressModes(address, address));
    AddRamp(*material, kWhite);
    return material;
}

ScenePack::Material* CValleyPack::Plain(const std::string& name) { return Base(m_Scene, name, false); }

ScenePack::GeomObject* CValleyPack::Object(const std::string& name, const std::string& parent, const D3DXMATRIX& local)
{
    ScenePack::GeomObject* object = PackWriter::AddGeomObject(m_Scene, name, parent);
    PackWriter::AddMatrixFrame(*object->mutable_object(), 0, local);
    return object;
}

void CValleyPack::Mesh(ScenePack::GeomObject& object, const std::string& material, const CMeshBuilder& mesh)
{
    ScenePack::MeshFrame* frame =
        object.meshframe_size() ? object.mutable_meshframe(0) : PackWriter::AddMeshFrame(object, 0);
    PackWriter::AddMesh(*frame, material, VertexFormat(), mesh.m_Vertices.data(),
                        mesh.m_Vertices.size() * sizeof(Vertex), int(mesh.m_Vertices.size()), mesh.m_Indices);
}

void CValleyPack::MeshFrame(ScenePack::GeomObject& object, int time, const std::string& material,
                            const CMeshBuilder& mesh)
{
    PackWriter::AddMesh(*PackWriter::AddMeshFrame(object, time), material, VertexFormat(), mesh.m_Vertices.data(),
                        mesh.m_Vertices.size() * sizeof(Vertex), int(mesh.m_Vertices.size()), mesh.m_Indices);
}

ScenePack::GeomObject* CValleyPack::Dummy(const std::string& name, const D3DXVECTOR3& position)
{
    return Object(name, "", Translation(position.x, position.y, position.z));
}

} // namespace Valley
