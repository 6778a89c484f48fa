// One pack being generated: texture images (each added once), materials of
// the valley's few kinds, objects with their key frames and meshes.
#pragma once

#include "Image.h"
#include "MeshBuilder.h"
#include "PackWriter.h"

#include <set>
#include <string>

namespace Valley {

// The light maps every baked material shares.
inline constexpr char kLightRamp[] = "LightRamp.png";
inline constexpr char kWhite[] = "White.png";

// "<prefix>NN<suffix>": the valley's numbered names (House01, Tree03_trunk).
std::string Numbered(const char* prefix, int n, const char* suffix = "");

class CValleyPack {
public:
    ScenePack::Scene m_Scene;

    // Adds the image under name unless it is there already.
    void Texture(const std::string& name, const CImage& image);
    bool HasTexture(const std::string& name) const { return m_Textures.count(name) != 0; }

    // A diffuse map (wrapped) lit by the baked light ramp.
    ScenePack::Material* Lit(const std::string& name, const std::string& diffuse);
    // A diffuse map with its alpha (alpha-tested cards), lit by the ramp.
    ScenePack::Material* LitAlpha(const std::string& name, const std::string& diffuse);
    // A diffuse map shown as it is (sky, glows, windows' light): the light map is white.
    ScenePack::Material* Unlit(const std::string& name, const std::vector<std::string>& frames, bool alpha, bool clamp);
    ScenePack::Material* Plain(const std::string& name);

    // An object with one key frame (or none for a pack dummy at the origin).
    ScenePack::GeomObject* Object(const std::string& name, const std::string& parent, const D3DXMATRIX& local);
    void Mesh(ScenePack::GeomObject& object, const std::string& material, const CMeshBuilder& mesh);
    // Mesh frames of one animated mesh: call once per frame, frames in time order.
    void MeshFrame(ScenePack::GeomObject& object, int time, const std::string& material, const CMeshBuilder& mesh);
    ScenePack::GeomObject* Dummy(const std::string& name, const D3DXVECTOR3& position);

private:
    std::set<std::string> m_Textures;
};

} // namespace Valley
