// A small lake written with the pack writer, for the water's tests and its
// bench: the surface "Water01" (40 x 40 m at height 0), a red box standing
// above the water, two green boxes under it at two depths
// ("Underwater_Shallow", "Underwater_Deep"), a bump-mapped "Boat01" far on
// the left, a white ground patch "Mill_01_shadow_catcher" beside the lake
// with a projector camera above it, and the viewing camera on the shore;
// on request the water's shadow overlay "Water_shadow_01" (its mask lit on
// the right half of the lake, shaded on the left) and a moon light.
#pragma once

#include "PackWriter.h"

#include <d3d9types.h>
#include <d3dx9math.h>

#include <stb_image_write.h>

#include <string>
#include <vector>

namespace laketest {

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};
constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

inline std::string UniformPng(BYTE r, BYTE g, BYTE b)
{
    std::vector<BYTE> rgb;
    for (int i = 0; i < 16; ++i)
        rgb.insert(rgb.end(), {r, g, b});
    std::string png;
    stbi_write_png_to_func(
        [](void* context, void* data, int bytes) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(bytes));
        },
        &png, 4, 4, 3, rgb.data(), 12);
    return png;
}

// A mask of 16 x 4 texels: alpha and colour 0 on the left half, 1 on the right.
inline std::string HalfLitPng()
{
    std::vector<BYTE> rgba;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            const BYTE lit = x < 8 ? 0 : 255;
            rgba.insert(rgba.end(), {lit, lit, lit, lit});
        }
    std::string png;
    stbi_write_png_to_func(
        [](void* context, void* data, int bytes) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(bytes));
        },
        &png, 16, 4, 4, rgba.data(), 64);
    return png;
}

inline void AddMesh(ScenePack::GeomObject& object, const std::string& material, const std::vector<Vertex>& vertices,
                    const std::vector<uint16_t>& indices)
{
    PackWriter::AddMesh(*PackWriter::AddMeshFrame(object, 0), material, kFvf, vertices.data(),
                        vertices.size() * sizeof(Vertex), int(vertices.size()), indices);
}

// A flat square at height z, facing up, tiled uv.
inline void AddQuad(ScenePack::GeomObject& object, const std::string& material, float x0, float y0, float x1, float y1,
                    float z)
{
    AddMesh(object, material,
            {{x0, y0, z, 0, 0, 1, 0, 0},
             {x1, y0, z, 0, 0, 1, 1, 0},
             {x1, y1, z, 0, 0, 1, 1, 1},
             {x0, y1, z, 0, 0, 1, 0, 1}},
            {0, 1, 2, 0, 2, 3});
}

// An axis-aligned box between two corners.
inline void AddBox(ScenePack::GeomObject& object, const std::string& material, D3DXVECTOR3 a, D3DXVECTOR3 b)
{
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    const float corner[2][3] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const uint16_t base = uint16_t(vertices.size());
            for (int k = 0; k < 4; ++k) {
                float p[3];
                p[axis] = corner[side][axis];
                p[u] = corner[(k == 1 || k == 2) ? 1 : 0][u];
                p[v] = corner[k >= 2 ? 1 : 0][v];
                float n[3] = {0, 0, 0};
                n[axis] = side ? 1.0f : -1.0f;
                vertices.push_back({p[0], p[1], p[2], n[0], n[1], n[2], float(k == 1 || k == 2), float(k >= 2)});
            }
            indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                           uint16_t(base + 3)});
        }
    AddMesh(object, material, vertices, indices);
}

// A camera placement at eye looking at target, z up: right-handed, the camera
// looking along its local -z, as the scene's cameras are.
inline D3DXMATRIX LookAtPlacement(const D3DXVECTOR3& eye, const D3DXVECTOR3& target)
{
    D3DXVECTOR3 forward = target - eye, up(0, 0, 1), right, trueUp;
    D3DXVec3Normalize(&forward, &forward);
    D3DXVec3Cross(&right, &forward, &up);
    D3DXVec3Normalize(&right, &right);
    D3DXVec3Cross(&trueUp, &right, &forward);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = right.x, m._12 = right.y, m._13 = right.z;
    m._21 = trueUp.x, m._22 = trueUp.y, m._23 = trueUp.z;
    m._31 = -forward.x, m._32 = -forward.y, m._33 = -forward.z;
    m._41 = eye.x, m._42 = eye.y, m._43 = eye.z;
    return m;
}

inline void AddMaterial(ScenePack::Scene& pack, const std::string& name, const std::vector<std::string>& maps,
                        const std::vector<std::string>& textures)
{
    ScenePack::Material* material = PackWriter::AddMaterial(pack, name, D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(1, 1, 1, 1),
                                                            D3DXCOLOR(0, 0, 0, 1), D3DXCOLOR(0, 0, 0, 1), 1, true);
    for (size_t i = 0; i < maps.size(); ++i)
        PackWriter::AddTextureMap(*material, maps[i], 0, {textures[i]});
}

struct LakeOptions {
    std::string ripples; // the ripple normal map's file, empty: a flat one
    D3DXVECTOR3 eye{0, -24, 9};
    D3DXVECTOR3 target{0, 4, 0};
    float aspect = 4.0f / 3;
    bool waterShadow = false; // adds "Water_shadow_01" just over the water
    D3DXVECTOR3 moon{0, 0, 0}; // towards the moon; none when zero
};

inline ScenePack::Scene LakePack(const LakeOptions& options)
{
    ScenePack::Scene pack;
    PackWriter::AddTextureImage(pack, "Red.png", UniformPng(220, 30, 30));
    PackWriter::AddTextureImage(pack, "Green.png", UniformPng(40, 200, 60));
    PackWriter::AddTextureImage(pack, "White.png", UniformPng(255, 255, 255));
    PackWriter::AddTextureImage(pack, "WaterDiffuse.png", UniformPng(20, 35, 60));
    if (options.ripples.empty())
        PackWriter::AddTextureImage(pack, "Ripples.png", UniformPng(128, 128, 255));
    else
        PackWriter::AddTextureImageFile(pack, "Ripples.png", options.ripples);
    AddMaterial(pack, "Red", {"Diffuse"}, {"Red.png"});
    AddMaterial(pack, "Green", {"Diffuse"}, {"Green.png"});
    AddMaterial(pack, "Ground", {"Diffuse"}, {"White.png"});
    AddMaterial(pack, "Water", {"Diffuse", "Bump"}, {"WaterDiffuse.png", "Ripples.png"});
    AddMaterial(pack, "Shiny", {"Diffuse", "Bump"}, {"White.png", "Ripples.png"});

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    auto object = [&](const std::string& name) {
        auto* o = PackWriter::AddGeomObject(pack, name, "");
        PackWriter::AddMatrixFrame(*o->mutable_object(), 0, identity);
        return o;
    };
    AddQuad(*object("Water01"), "Water", -20, -10, 20, 30, 0);
    AddBox(*object("RedBox"), "Red", {-2, 10, 1}, {2, 12, 5});
    AddBox(*object("Underwater_Shallow"), "Green", {-8, 2, -1.5f}, {-4, 6, -1});
    AddBox(*object("Underwater_Deep"), "Green", {4, 2, -8}, {8, 6, -7.5f});
    if (options.waterShadow) {
        PackWriter::AddTextureImage(pack, "HalfLit.png", HalfLitPng());
        AddMaterial(pack, "WaterShadow", {"DiffuseAlpha", "Light"}, {"HalfLit.png", "White.png"});
        AddQuad(*object("Water_shadow_01"), "WaterShadow", -20, -10, 20, 30, 0.02f);
    }
    if (D3DXVec3Length(&options.moon) > 0) {
        // Lights shine along their local -z.
        D3DXVECTOR3 moon, side, up;
        D3DXVec3Normalize(&moon, &options.moon);
        const D3DXVECTOR3 z(0, 0, 1);
        D3DXVec3Cross(&side, &z, &moon);
        D3DXVec3Normalize(&side, &side);
        D3DXVec3Cross(&up, &moon, &side);
        const D3DXMATRIX frame(side.x, side.y, side.z, 0, up.x, up.y, up.z, 0, moon.x, moon.y, moon.z, 0, 0, 0, 0, 1);
        ScenePack::Light* light =
            PackWriter::AddLight(pack, "MoonLight", ScenePack::Light::DIRECTIONAL, D3DXCOLOR(1, 1, 1, 1),
                                 D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(0, 0, 0, 1));
        PackWriter::AddMatrixFrame(*light->mutable_object(), 0, frame);
    }
    AddBox(*object("Boat01"), "Shiny", {-16, 24, 0.2f}, {-13, 26, 1.2f});
    AddQuad(*object("Mill_01_shadow_catcher"), "Ground", 30, -10, 60, 20, 0.5f);

    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3, options.aspect, 0.5f, 500);
    auto* camera = PackWriter::AddCamera(pack, "Camera01", projection);
    PackWriter::AddMatrixFrame(*camera->mutable_object(), 0, LookAtPlacement(options.eye, options.target));
    auto* projector = PackWriter::AddCamera(pack, "Camera_shadow_projector_01", projection);
    PackWriter::AddMatrixFrame(*projector->mutable_object(), 0,
                               LookAtPlacement(D3DXVECTOR3(35, 5, 20), D3DXVECTOR3(45, 5, 0.5f)));
    PackWriter::SetColor(pack.mutable_environment()->mutable_ambient(), D3DXCOLOR(1, 1, 1, 1));
    return pack;
}

} // namespace laketest
