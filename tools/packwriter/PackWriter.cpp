#include "PackWriter.h"

#include "Scene/VertexFormat.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace PackWriter {

void SetColor(ScenePack::Color* color, const D3DXCOLOR& value)
{
    color->set_r(value.r);
    color->set_g(value.g);
    color->set_b(value.b);
    color->set_a(value.a);
}

void SetMatrix(ScenePack::Matrix* matrix, const D3DXMATRIX& value)
{
    matrix->clear_values();
    for (int i = 0; i < 16; ++i)
        matrix->add_values(value[i]);
}

ScenePack::TextureImage* AddTextureImage(ScenePack::Scene& scene, const std::string& name, const std::string& data)
{
    ScenePack::TextureImage* image = scene.add_textureimage();
    image->set_name(name);
    image->set_data(data);
    return image;
}

ScenePack::TextureImage* AddTextureImageFile(ScenePack::Scene& scene, const std::string& name, const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    std::ostringstream data;
    data << file.rdbuf();
    if (!file)
        return nullptr;
    return AddTextureImage(scene, name, data.str());
}

ScenePack::Material* AddMaterial(ScenePack::Scene& scene, const std::string& name, const D3DXCOLOR& diffuse,
                                 const D3DXCOLOR& ambient, const D3DXCOLOR& specular, const D3DXCOLOR& emissive,
                                 float power, bool twoSided)
{
    ScenePack::Material* material = scene.add_material();
    material->set_name(name);
    SetColor(material->mutable_diffuse(), diffuse);
    SetColor(material->mutable_ambient(), ambient);
    SetColor(material->mutable_specular(), specular);
    SetColor(material->mutable_emissive(), emissive);
    material->set_power(power);
    material->set_twosided(twoSided);
    return material;
}

int AddressModes(DWORD addressU, DWORD addressV, bool twoLevelAlpha, bool combineAlpha)
{
    return int(((addressU - 1) & 3) << 2 | ((addressV - 1) & 3) << 4) | (twoLevelAlpha ? 1 : 0) |
           (combineAlpha ? 2 : 0);
}

ScenePack::TextureMap* AddTextureMap(ScenePack::Material& material, const std::string& typeName, int texCoordChannel,
                                     const std::vector<std::string>& textures)
{
    ScenePack::TextureMap* map = material.add_texturemap();
    map->set_typename_(typeName);
    map->set_texcoordchannel(texCoordChannel);
    for (const std::string& texture : textures)
        map->add_texture(texture);
    return map;
}

void AddMatrixFrame(ScenePack::ObjectProperties& object, int time, const D3DXMATRIX& matrix)
{
    ScenePack::MatrixFrame* frame = object.add_matrixframe();
    frame->set_time(time);
    SetMatrix(frame->mutable_matrix(), matrix);
    object.set_animtimestart(object.matrixframe(0).time());
    object.set_animtimeend(time);
}

namespace {

void SetObject(ScenePack::ObjectProperties* object, const std::string& name, const std::string& parentName)
{
    object->set_name(name);
    if (!parentName.empty())
        object->set_parentname(parentName);
}

} // namespace

ScenePack::GeomObject* AddGeomObject(ScenePack::Scene& scene, const std::string& name, const std::string& parentName)
{
    ScenePack::GeomObject* object = scene.add_geomobject();
    SetObject(object->mutable_object(), name, parentName);
    return object;
}

ScenePack::MeshFrame* AddMeshFrame(ScenePack::GeomObject& object, int time)
{
    ScenePack::MeshFrame* frame = object.add_meshframe();
    frame->set_time(time);
    return frame;
}

ScenePack::Mesh* AddMesh(ScenePack::MeshFrame& frame, const std::string& materialName, uint32_t vertexFormat,
                         const void* vertices, size_t vertexBytes, int vertexCount,
                         const std::vector<uint16_t>& indices)
{
    UINT vertexSize = ScenePack::GetVertexSize(vertexFormat);
    if (vertexSize == 0 || vertexCount < 0 || vertexBytes != size_t(vertexCount) * vertexSize ||
        indices.size() % 3 != 0)
        return nullptr;
    for (uint16_t index : indices) {
        if (index >= vertexCount)
            return nullptr;
    }
    ScenePack::Mesh* mesh = frame.add_mesh();
    mesh->set_materialname(materialName);
    mesh->set_vertexformat(int32_t(vertexFormat));
    mesh->set_numvertices(vertexCount);
    mesh->set_vertices(static_cast<const char*>(vertices), vertexBytes);
    if (!indices.empty()) {
        std::string bytes;
        for (uint16_t index : indices) {
            bytes.push_back(char(index & 0xff));
            bytes.push_back(char(index >> 8));
        }
        mesh->set_numindices(int(indices.size()));
        mesh->set_indices(bytes);
    }
    return mesh;
}

ScenePack::Light* AddLight(ScenePack::Scene& scene, const std::string& name, ScenePack::Light::Type type,
                           const D3DXCOLOR& diffuse, const D3DXCOLOR& specular, const D3DXCOLOR& ambient)
{
    ScenePack::Light* light = scene.add_light();
    SetObject(light->mutable_object(), name, "");
    light->set_type(type);
    SetColor(light->mutable_diffuse(), diffuse);
    SetColor(light->mutable_specular(), specular);
    SetColor(light->mutable_ambient(), ambient);
    return light;
}

ScenePack::Camera* AddCamera(ScenePack::Scene& scene, const std::string& name, const D3DXMATRIX& projection)
{
    ScenePack::Camera* camera = scene.add_camera();
    SetObject(camera->mutable_object(), name, "");
    SetMatrix(camera->mutable_projectionmatrix(), projection);
    return camera;
}

bool SerializePack(const ScenePack::Scene& scene, std::string* bytes)
{
    if (!scene.IsInitialized())
        return false;
    return scene.SerializeToString(bytes);
}

bool WritePack(const ScenePack::Scene& scene, const std::string& path)
{
    std::string bytes;
    if (!SerializePack(scene, &bytes))
        return false;
    // Written beside the target and renamed over it, so a failed write leaves no half pack.
    std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
        if (!file.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace PackWriter
