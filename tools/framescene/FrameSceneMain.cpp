// framescene: writes the renderer's stand-in scene until the world scene
// exists: a moonlit hollow of rolling ground with a ring of standing stones
// that turn slowly, a point light and one camera. Deterministic.
//
//     framescene FrameScene.SSS
#include "PackWriter.h"

#include <d3d9types.h>

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
};

constexpr uint32_t kFormat = D3DFVF_XYZ | D3DFVF_NORMAL | (1 << D3DFVF_TEXCOUNT_SHIFT);
constexpr int kCells = 24;
constexpr float kHalfSize = 240.0f;
constexpr int kStones = 7;

// A texture of noise-free patterns, as PNG bytes.
template <class Texel>
std::string Texture(int size, Texel texel)
{
    std::vector<uint8_t> rgb(size_t(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const D3DXCOLOR c = texel(x, y);
            uint8_t* out = &rgb[(size_t(y) * size + x) * 3];
            out[0] = uint8_t(std::clamp(c.r, 0.0f, 1.0f) * 255 + 0.5f);
            out[1] = uint8_t(std::clamp(c.g, 0.0f, 1.0f) * 255 + 0.5f);
            out[2] = uint8_t(std::clamp(c.b, 0.0f, 1.0f) * 255 + 0.5f);
        }
    std::string png;
    stbi_write_png_to_func(
        [](void* context, void* data, int bytes) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(bytes));
        },
        &png, size, size, 3, rgb.data(), size * 3);
    return png;
}

// Grass in soft stripes; stone in uneven courses.
D3DXCOLOR GrassTexel(int x, int y)
{
    const float wave = 0.5f + 0.5f * std::sin(x * 0.4f + std::sin(y * 0.3f) * 2);
    return D3DXCOLOR(0.20f + 0.08f * wave, 0.36f + 0.12f * wave, 0.22f + 0.05f * wave, 1);
}

D3DXCOLOR StoneTexel(int x, int y)
{
    const bool joint = y % 16 == 0 || (x + (y / 16) * 11) % 24 == 0;
    const float shade = 0.55f + 0.1f * std::sin(x * 0.7f) * std::cos(y * 0.5f);
    return joint ? D3DXCOLOR(0.25f, 0.25f, 0.28f, 1) : D3DXCOLOR(shade, shade, shade + 0.05f, 1);
}

float Height(float x, float y)
{
    const float r = std::sqrt(x * x + y * y);
    return 0.12f * r + 5.0f * std::sin(x * 0.045f) * std::cos(y * 0.05f);
}

void AddGround(ScenePack::Scene& scene)
{
    std::vector<Vertex> vertices;
    const float step = 2 * kHalfSize / kCells;
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            const float x = -kHalfSize + i * step, y = -kHalfSize + j * step;
            const float dx = (Height(x + 1, y) - Height(x - 1, y)) * 0.5f;
            const float dy = (Height(x, y + 1) - Height(x, y - 1)) * 0.5f;
            const float length = std::sqrt(dx * dx + dy * dy + 1);
            vertices.push_back({{x, y, Height(x, y)}, {-dx / length, -dy / length, 1 / length}, {i / 4.0f, j / 4.0f}});
        }
    std::vector<uint16_t> indices;
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            const uint16_t a = static_cast<uint16_t>(j * (kCells + 1) + i), b = a + 1;
            const uint16_t c = static_cast<uint16_t>(a + kCells + 1), d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    ScenePack::GeomObject* ground = PackWriter::AddGeomObject(scene, "Ground", "");
    D3DXMATRIX identity;
    PackWriter::AddMatrixFrame(*ground->mutable_object(), 0, *D3DXMatrixIdentity(&identity));
    PackWriter::AddMesh(*PackWriter::AddMeshFrame(*ground, 33), "Ground", kFormat, vertices.data(),
                        vertices.size() * sizeof(Vertex), static_cast<int>(vertices.size()), indices);
}

// A standing stone: a box of the given size on its base, as 6 faces of 4 vertices.
void AddStoneMesh(ScenePack::GeomObject& stone, float w, float d, float h)
{
    std::vector<Vertex> v;
    std::vector<uint16_t> indices;
    auto face = [&](D3DXVECTOR3 n, D3DXVECTOR3 u, D3DXVECTOR3 t, D3DXVECTOR3 centre) {
        const uint16_t base = static_cast<uint16_t>(v.size());
        const D3DXVECTOR3 corners[4] = {centre - u - t, centre + u - t, centre + u + t, centre - u + t};
        for (int k = 0; k < 4; ++k)
            v.push_back({{corners[k].x, corners[k].y, corners[k].z}, {n.x, n.y, n.z}, {float(k & 1), float(k >> 1)}});
        indices.insert(indices.end(),
                       {base, uint16_t(base + 2), uint16_t(base + 1), base, uint16_t(base + 3), uint16_t(base + 2)});
    };
    const float x = w / 2, y = d / 2, z = h / 2;
    face({1, 0, 0}, {0, y, 0}, {0, 0, z}, {x, 0, z});
    face({-1, 0, 0}, {0, -y, 0}, {0, 0, z}, {-x, 0, z});
    face({0, 1, 0}, {-x, 0, 0}, {0, 0, z}, {0, y, z});
    face({0, -1, 0}, {x, 0, 0}, {0, 0, z}, {0, -y, z});
    face({0, 0, 1}, {x, 0, 0}, {0, y, 0}, {0, 0, h});
    PackWriter::AddMesh(*PackWriter::AddMeshFrame(stone, 33), "Stone", kFormat, v.data(), v.size() * sizeof(Vertex),
                        static_cast<int>(v.size()), indices);
}

ScenePack::Scene MakeScene()
{
    using namespace PackWriter;
    const D3DXCOLOR black(0, 0, 0, 1);
    const int wrap = AddressModes(D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    ScenePack::Scene scene;
    AddTextureImage(scene, "FrameGrass.png", Texture(64, GrassTexel));
    AddTextureImage(scene, "FrameStone.png", Texture(64, StoneTexel));
    ScenePack::Material* ground =
        AddMaterial(scene, "Ground", D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(0.6f, 0.7f, 0.9f, 1), black, black, 8, false);
    AddTextureMap(*ground, "Diffuse", 0, {"FrameGrass.png"})->set_addressmodes(wrap);
    ScenePack::Material* stone = AddMaterial(scene, "Stone", D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(0.6f, 0.6f, 0.7f, 1),
                                             D3DXCOLOR(0.3f, 0.3f, 0.35f, 1), black, 20, false);
    AddTextureMap(*stone, "Diffuse", 0, {"FrameStone.png"})->set_addressmodes(wrap);
    AddGround(scene);

    // The stones turn once every 12 s, sampled at 30 frames a second as the exporter does.
    for (int s = 0; s < kStones; ++s) {
        char name[16];
        std::snprintf(name, sizeof(name), "Stone%02d", s + 1);
        ScenePack::GeomObject* stone = AddGeomObject(scene, name, "");
        const float angle = 2 * D3DX_PI * s / kStones;
        const float x = 70 * std::cos(angle), y = 70 * std::sin(angle);
        for (int frame = 0; frame <= 360; frame += 10) {
            D3DXMATRIX turn, place;
            D3DXMatrixRotationZ(&turn, angle + 2 * D3DX_PI * frame / 360);
            D3DXMatrixTranslation(&place, x, y, Height(x, y) - 2);
            AddMatrixFrame(*stone->mutable_object(), frame * 1000 / 30, turn * place);
        }
        AddStoneMesh(*stone, 10 + 2 * (s % 3), 6, 26 + 6 * (s % 4));
    }

    ScenePack::Light* moon = AddLight(scene, "Moon", ScenePack::Light::POINT, D3DXCOLOR(0.75f, 0.8f, 1.0f, 1),
                                      D3DXCOLOR(0.6f, 0.65f, 0.8f, 1), black);
    moon->set_range(3000);
    moon->set_attenconst(1.0f);
    D3DXMATRIX high;
    AddMatrixFrame(*moon->mutable_object(), 0, *D3DXMatrixTranslation(&high, -300, 200, 400));

    D3DXMATRIX projection, view, placement;
    D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 16.0f / 9.0f, 2, 2000);
    const D3DXVECTOR3 eye(0, -190, 70), at(0, 0, 10), up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixInverse(&placement, nullptr, &view);
    for (int c = 0; c < 4; ++c)
        placement.m[2][c] = -placement.m[2][c]; // cameras look along their local -z
    AddMatrixFrame(*AddCamera(scene, "Camera01", projection)->mutable_object(), 0, placement);

    SetColor(scene.mutable_environment()->mutable_ambient(), D3DXCOLOR(0.35f, 0.38f, 0.5f, 1));
    scene.set_metadata(R"({"exporter": "framescene"})");
    return scene;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: framescene <pack.SSS>\n");
        return 2;
    }
    if (!PackWriter::WritePack(MakeScene(), argv[1])) {
        std::fprintf(stderr, "framescene: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
