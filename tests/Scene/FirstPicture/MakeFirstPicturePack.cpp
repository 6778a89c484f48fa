// Writes the first-picture fixture: a scene pack with a textured rolling
// ground, a bump-mapped stone block that needs tangents, a glass pane seen
// through, a lantern flying on key frames, the moon as a directional light and
// two cameras; and the ground's texture as a file of its own, which the test
// embeds beside the pack.
//
//     first_picture_pack <output folder>
#include "FirstPictureScene.h"
#include "PackWriter.h"

#include <d3d9types.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace FirstPicture;

struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
};

constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | (1 << D3DFVF_TEXCOUNT_SHIFT);

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;

    // One triangle, wound so that its front faces the side the normal points to.
    void AddTriangle(uint16_t a, uint16_t b, uint16_t c, const D3DXVECTOR3& normal)
    {
        auto at = [&](uint16_t i) {
            return D3DXVECTOR3(vertices[i].position[0], vertices[i].position[1], vertices[i].position[2]);
        };
        D3DXVECTOR3 cross;
        D3DXVECTOR3 ab = at(b) - at(a), ac = at(c) - at(a);
        D3DXVec3Cross(&cross, &ab, &ac);
        if (D3DXVec3Dot(&cross, &normal) < 0)
            std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }
};

// RGBA texels, row by row from the top.
struct Image {
    int width, height;
    std::vector<uint8_t> rgba;

    Image(int w, int h)
        : width(w)
        , height(h)
        , rgba(size_t(w) * h * 4)
    {
    }
    void Set(int x, int y, float r, float g, float b, float a = 1.0f)
    {
        uint8_t* texel = &rgba[(size_t(y) * width + x) * 4];
        const float channels[4] = {r, g, b, a};
        for (int i = 0; i < 4; ++i)
            texel[i] = uint8_t(std::clamp(channels[i], 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    std::string Png() const
    {
        std::string bytes;
        stbi_write_png_to_func(
            [](void* context, void* data, int size) {
                static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
            },
            &bytes, width, height, 4, rgba.data(), width * 4);
        return bytes;
    }
};

// Two tones of moss in 8-texel squares.
Image GroundTexture()
{
    Image image(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            if (((x / 8) + (y / 8)) % 2 == 0)
                image.Set(x, y, 0.42f, 0.62f, 0.30f);
            else
                image.Set(x, y, 0.36f, 0.52f, 0.26f);
        }
    return image;
}

// Bricks four high and two wide with dark joints; each brick its own grey.
float BrickHeight(int x, int y, int* brick)
{
    const int row = y / 16;
    const int shifted = x + (row % 2) * 16;
    *brick = row * 3 + (shifted / 32) % 2;
    const int bx = shifted % 32, by = y % 16;
    const int edge = std::min({bx, 31 - bx, by, 15 - by});
    return std::min(edge, 3) / 3.0f;
}

Image StoneTexture()
{
    Image image(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int brick = 0;
            const float height = BrickHeight(x, y, &brick);
            const float grey = 0.55f + 0.08f * float(brick % 3) + 0.02f * float((x * 7 + y * 13) % 5);
            const float shade = height > 0 ? grey : 0.3f;
            image.Set(x, y, shade, shade * 0.95f, shade * 0.9f);
        }
    return image;
}

// Tangent-space normals from the brick heights: x along u, y along v.
Image StoneNormalMap()
{
    Image image(64, 64);
    auto height = [](int x, int y) {
        int brick = 0;
        return BrickHeight((x + 64) % 64, (y + 64) % 64, &brick) * 2.5f;
    };
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            D3DXVECTOR3 n(height(x - 1, y) - height(x + 1, y), height(x, y - 1) - height(x, y + 1), 1.0f);
            D3DXVec3Normalize(&n, &n);
            image.Set(x, y, n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f);
        }
    return image;
}

// A square of one colour inside a frame two texels wide of another.
Image Framed(int size, const D3DXCOLOR& inside, const D3DXCOLOR& frame)
{
    Image image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const D3DXCOLOR& c = std::min({x, size - 1 - x, y, size - 1 - y}) < 2 ? frame : inside;
            image.Set(x, y, c.r, c.g, c.b, c.a);
        }
    return image;
}

// Pale blue glass with a darker frame, and its alpha: half see-through inside, nearly solid frame.
Image GlassTexture() { return Framed(32, D3DXCOLOR(0.45f, 0.7f, 1.0f, 1), D3DXCOLOR(0.15f, 0.2f, 0.35f, 1)); }
Image GlassAlpha() { return Framed(32, D3DXCOLOR(1, 1, 1, 0.5f), D3DXCOLOR(1, 1, 1, 0.95f)); }

// Warm lantern light in a dark frame.
Image LanternTexture() { return Framed(16, D3DXCOLOR(1.0f, 0.6f, 0.1f, 1), D3DXCOLOR(0.35f, 0.15f, 0.05f, 1)); }

MeshData Ground()
{
    MeshData mesh;
    const int n = kGroundCells;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = -kGroundHalfSize + 2 * kGroundHalfSize * float(i) / float(n);
            const float y = -kGroundHalfSize + 2 * kGroundHalfSize * float(j) / float(n);
            const D3DXVECTOR3 normal = GroundNormal(x, y);
            mesh.vertices.push_back(
                {{x, y, GroundHeight(x, y)}, {normal.x, normal.y, normal.z}, {x / 40.0f, y / 40.0f}});
        }
    const D3DXVECTOR3 up(0, 0, 1);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                           d = uint16_t(c + 1);
            mesh.AddTriangle(a, b, d, up);
            mesh.AddTriangle(a, d, c, up);
        }
    return mesh;
}

// A box around the origin: four vertices per face, texture coordinates 0-1 per face.
MeshData Box(const D3DXVECTOR3& size)
{
    MeshData mesh;
    const D3DXVECTOR3 h = size * 0.5f;
    const D3DXVECTOR3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const D3DXVECTOR3& n : normals) {
        // Two axes across the face.
        const D3DXVECTOR3 s = n.z != 0 ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(-n.y, n.x, 0);
        const D3DXVECTOR3 t = n.z != 0 ? D3DXVECTOR3(0, 1, 0) : D3DXVECTOR3(0, 0, 1);
        const uint16_t base = uint16_t(mesh.vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners) {
            D3DXVECTOR3 p = n + s * corner[0] + t * corner[1];
            p = D3DXVECTOR3(p.x * h.x, p.y * h.y, p.z * h.z);
            mesh.vertices.push_back(
                {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {(corner[0] + 1) * 0.5f, (1 - corner[1]) * 0.5f}});
        }
        mesh.AddTriangle(base, uint16_t(base + 1), uint16_t(base + 2), n);
        mesh.AddTriangle(base, uint16_t(base + 2), uint16_t(base + 3), n);
    }
    return mesh;
}

// The pane in the x-z plane, facing the cameras (-y); drawn from both sides.
MeshData Pane()
{
    MeshData mesh;
    const float w = (kGlassRight - kGlassLeft) * 0.5f, h = (kGlassTop - kGlassBottom) * 0.5f;
    mesh.vertices = {{{-w, 0, -h}, {0, -1, 0}, {0, 1}},
                     {{w, 0, -h}, {0, -1, 0}, {1, 1}},
                     {{w, 0, h}, {0, -1, 0}, {1, 0}},
                     {{-w, 0, h}, {0, -1, 0}, {0, 0}}};
    const D3DXVECTOR3 front(0, -1, 0);
    mesh.AddTriangle(0, 1, 2, front);
    mesh.AddTriangle(0, 2, 3, front);
    return mesh;
}

ScenePack::GeomObject* AddObject(ScenePack::Scene& scene, const std::string& name, const std::string& material,
                                 const MeshData& mesh, const D3DXMATRIX& place)
{
    ScenePack::GeomObject* object = PackWriter::AddGeomObject(scene, name, "");
    PackWriter::AddMatrixFrame(*object->mutable_object(), 0, place);
    PackWriter::AddMesh(*PackWriter::AddMeshFrame(*object, 0), material, kFvf, mesh.vertices.data(),
                        mesh.vertices.size() * sizeof(Vertex), int(mesh.vertices.size()), mesh.indices);
    return object;
}

D3DXMATRIX Translation(const D3DXVECTOR3& p)
{
    D3DXMATRIX m;
    return *D3DXMatrixTranslation(&m, p.x, p.y, p.z);
}

// The light's placement: its local z points to where the light comes from.
D3DXMATRIX LightPlacement()
{
    const D3DXVECTOR3 z = TowardsLight();
    D3DXVECTOR3 x, y, up(0, 0, 1);
    D3DXVec3Normalize(&x, D3DXVec3Cross(&x, &up, &z));
    D3DXVec3Cross(&y, &z, &x);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] = x[c];
        m.m[1][c] = y[c];
        m.m[2][c] = z[c];
    }
    m._41 = z.x * 500;
    m._42 = z.y * 500;
    m._43 = z.z * 500;
    return m;
}

ScenePack::Scene MakeScene()
{
    using namespace PackWriter;
    const D3DXCOLOR white(1, 1, 1, 1), black(0, 0, 0, 1);
    const int wrap = AddressModes(D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    const int clamp = AddressModes(D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    ScenePack::Scene scene;

    AddTextureImage(scene, "Stone.png", StoneTexture().Png());
    AddTextureImage(scene, "StoneBump.png", StoneNormalMap().Png());
    AddTextureImage(scene, "Glass.png", GlassTexture().Png());
    AddTextureImage(scene, "GlassAlpha.png", GlassAlpha().Png());
    AddTextureImage(scene, "Lantern.png", LanternTexture().Png());

    // The ground's texture is not in the pack: it is read from the storage.
    ScenePack::Material* ground = AddMaterial(scene, "Moss", white, white, black, black, 1, false);
    AddTextureMap(*ground, "Diffuse", 0, {kGroundTexture})->set_addressmodes(wrap);
    ScenePack::Material* stone = AddMaterial(scene, "Bricks", white, white, black, black, 1, false);
    AddTextureMap(*stone, "Diffuse", 0, {"Stone.png"})->set_addressmodes(wrap);
    AddTextureMap(*stone, "Bump", 0, {"StoneBump.png"})->set_addressmodes(wrap);
    // The alpha map combines with the diffuse map marked for it.
    ScenePack::Material* glass = AddMaterial(scene, "Glass", white, white, black, black, 1, true);
    AddTextureMap(*glass, "Diffuse", 0, {"Glass.png"})
        ->set_addressmodes(AddressModes(D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, false, true));
    AddTextureMap(*glass, "Alpha", 0, {"GlassAlpha.png"})->set_addressmodes(clamp);
    ScenePack::Material* lantern = AddMaterial(scene, "LanternLight", white, white, black, black, 1, false);
    AddTextureMap(*lantern, "Diffuse", 0, {"Lantern.png"})->set_addressmodes(clamp);

    AddObject(scene, "Ground", "Moss", Ground(), Translation({0, 0, 0}));
    const D3DXVECTOR3 stoneAt(kStoneCentre.x, kStoneCentre.y,
                              GroundHeight(kStoneCentre.x, kStoneCentre.y) + kStoneSize.z * 0.5f - 3.0f);
    AddObject(scene, "StoneBlock", "Bricks", Box(kStoneSize), Translation(stoneAt));
    const D3DXVECTOR3 paneAt((kGlassLeft + kGlassRight) * 0.5f, kGlassY, (kGlassBottom + kGlassTop) * 0.5f);
    AddObject(scene, "GlassPane", "Glass", Pane(), Translation(paneAt));

    ScenePack::GeomObject* flyer =
        AddObject(scene, "Lantern", "LanternLight", Box({kLanternSize, kLanternSize, kLanternSize}),
                  Translation(LanternPosition(0)));
    for (int key = 1; key < kLanternKeys; ++key) {
        const int time = key * kLanternKeyStep;
        D3DXMATRIX turn;
        D3DXMatrixRotationZ(&turn, D3DX_PI * 0.5f * float(time) / float(kLanternEndTime));
        D3DXVECTOR3 at = LanternPosition(0);
        at.x += (kLanternEndX - kLanternStartX) * float(time) / float(kLanternEndTime);
        AddMatrixFrame(*flyer->mutable_object(), time, turn * Translation(at));
    }

    ScenePack::Light* moon =
        AddLight(scene, "Moon", ScenePack::Light::DIRECTIONAL, D3DXCOLOR(0.95f, 0.9f, 0.8f, 1), black, black);
    AddMatrixFrame(*moon->mutable_object(), 0, LightPlacement());

    AddMatrixFrame(*AddCamera(scene, "Camera01", Projection())->mutable_object(), 0,
                   CameraPlacement(kCamera1Eye, kCamera1At));
    AddMatrixFrame(*AddCamera(scene, "Camera02", Projection())->mutable_object(), 0,
                   CameraPlacement(kCamera2Eye, kCamera2At));

    SetColor(scene.mutable_environment()->mutable_ambient(), D3DXCOLOR(0.22f, 0.22f, 0.3f, 1));
    scene.set_metadata(R"({"exporter": "first_picture_pack"})");
    return scene;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: first_picture_pack <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string ground = GroundTexture().Png();
    const std::string groundPath = folder + "/" + kGroundTexture;
    FILE* file = std::fopen(groundPath.c_str(), "wb");
    bool written = file && std::fwrite(ground.data(), 1, ground.size(), file) == ground.size();
    written = file && std::fclose(file) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "first_picture_pack: cannot write %s\n", groundPath.c_str());
        return 1;
    }
    const std::string packPath = folder + "/" + kPackName;
    if (!PackWriter::WritePack(MakeScene(), packPath)) {
        std::fprintf(stderr, "first_picture_pack: cannot write %s\n", packPath.c_str());
        return 1;
    }
    return 0;
}
