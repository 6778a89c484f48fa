// Builds ScenePack::Scene messages from code and writes them as ".SSS" packs.
// Each Add function appends one element, fills its required fields and
// returns it, so callers can set the optional ones directly:
//
//     ScenePack::Scene scene;
//     auto* box = PackWriter::AddGeomObject(scene, "Box", "");
//     PackWriter::AddMatrixFrame(*box->mutable_object(), 0, identity);
//     PackWriter::AddMesh(*PackWriter::AddMeshFrame(*box, 33), "Stone", fvf, vertices, 8, indices);
//     PackWriter::WritePack(scene, "Box.SSS");
#pragma once

#include "Scene/Scene.pb.h"

#include <d3dx9math.h>

#include <cstdint>
#include <string>
#include <vector>

namespace PackWriter {

void SetColor(ScenePack::Color* color, const D3DXCOLOR& value);
void SetMatrix(ScenePack::Matrix* matrix, const D3DXMATRIX& value);

ScenePack::TextureImage* AddTextureImage(ScenePack::Scene& scene, const std::string& name, const std::string& data);
// Reads the image file whole; null (and nothing added) when it cannot be read.
ScenePack::TextureImage* AddTextureImageFile(ScenePack::Scene& scene, const std::string& name, const std::string& path);

ScenePack::Material* AddMaterial(ScenePack::Scene& scene, const std::string& name, const D3DXCOLOR& diffuse,
                                 const D3DXCOLOR& ambient, const D3DXCOLOR& specular, const D3DXCOLOR& emissive,
                                 float power, bool twoSided);
// A texture map's addressModes bits from Direct3D 9 texture-address values
// (1 wrap, 2 mirror, 3 clamp, 4 border): U in bits 2-3 and V in bits 4-5 as
// the value minus one, bit 0 two-level alpha, bit 1 combine a later "Alpha" map.
int AddressModes(DWORD addressU, DWORD addressV, bool twoLevelAlpha = false, bool combineAlpha = false);
ScenePack::TextureMap* AddTextureMap(ScenePack::Material& material, const std::string& typeName, int texCoordChannel,
                                     const std::vector<std::string>& textures);

// Key frames: the first and last times become the animation start and end.
void AddMatrixFrame(ScenePack::ObjectProperties& object, int time, const D3DXMATRIX& matrix);

ScenePack::GeomObject* AddGeomObject(ScenePack::Scene& scene, const std::string& name, const std::string& parentName);
ScenePack::MeshFrame* AddMeshFrame(ScenePack::GeomObject& object, int time);
// Vertices packed as the format says (little-endian); the byte count must be
// vertexCount times the format's vertex size, and every index below
// vertexCount. Returns null and adds nothing otherwise.
ScenePack::Mesh* AddMesh(ScenePack::MeshFrame& frame, const std::string& materialName, uint32_t vertexFormat,
                         const void* vertices, size_t vertexBytes, int vertexCount,
                         const std::vector<uint16_t>& indices);

ScenePack::Light* AddLight(ScenePack::Scene& scene, const std::string& name, ScenePack::Light::Type type,
                           const D3DXCOLOR& diffuse, const D3DXCOLOR& specular, const D3DXCOLOR& ambient);
ScenePack::Camera* AddCamera(ScenePack::Scene& scene, const std::string& name, const D3DXMATRIX& projection);

// Serialises the pack; fails when a required field is still missing.
bool SerializePack(const ScenePack::Scene& scene, std::string* bytes);
bool WritePack(const ScenePack::Scene& scene, const std::string& path);

} // namespace PackWriter
