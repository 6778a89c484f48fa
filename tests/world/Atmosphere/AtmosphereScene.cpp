/*
 * Builds a small outdoor scene in memory out of computed geometry and generated textures. Each
 * mesh helper fills a MeshData with vertices already in world coordinates, and AddObject passes it
 * to PackWriter under an object name and a material name. MakeScene puts the whole together:
 * materials, ground, hills, clouds, cauldron, then the moon, cameras and ambient colour. Nothing
 * is random and no state is kept here between calls, so PackWriter is given the same numbers each
 * time.
 */
#include "AtmosphereScene.h"

#include "FirstPictureScene.h"
#include "PackWriter.h"

#include <d3d9types.h>

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace AtmosphereScene {

namespace {

// Handed to PackWriter as raw bytes, so the order and size of the fields must agree with kFvf:
// position, normal, then one pair of texture coordinates, 32 bytes in all.
struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
};
constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | (1 << D3DFVF_TEXCOUNT_SHIFT);

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    // Returns the new vertex's index for use in the index list. Indices are 16 bits wide, so a
    // mesh must stay within 65536 vertices.
    uint16_t Add(const D3DXVECTOR3& p, const D3DXVECTOR3& n, float u, float v)
    {
        vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {u, v}});
        return uint16_t(vertices.size() - 1);
    }
    // A quad a b c d, both windings, so it shows from either side.
    void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
    {
        // The corners must go round the edge in order, since a-c is the diagonal both triangles
        // share. The last six indices repeat the two triangles reversed; they reuse the same
        // vertices, so both sides have the same normal.
        indices.insert(indices.end(), {a, b, c, a, c, d, a, c, b, a, d, c});
    }
};

// A small texture of one colour with a faint 2-texel check, as PNG bytes.
std::string Texture(const D3DXCOLOR& colour)
{
    const int size = 8;
    std::vector<uint8_t> rgba(size * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Integer division groups texels in twos: (2,0) gives 1 + 0, odd, so it is darkened,
            // while (2,2) gives 2 and keeps the full colour. A channel of 0.32 is stored as 82, or
            // 75 where darkened.
            const float shade = ((x / 2 + y / 2) % 2) ? 0.92f : 1.0f;
            uint8_t* texel = &rgba[size_t(y * size + x) * 4];
            const float channels[4] = {colour.r * shade, colour.g * shade, colour.b * shade, 1};
            for (int i = 0; i < 4; ++i)
                texel[i] = uint8_t(std::clamp(channels[i], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    std::string bytes;
    stbi_write_png_to_func(
        [](void* context, void* data, int length) {
            // A lambda without captures is needed to pass as a plain function pointer, so the
            // string comes in through the context. Appending keeps the bytes whole however many
            // pieces they arrive in.
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(length));
        },
        &bytes, size, size, 4, rgba.data(), size * 4);
    return bytes;
}

MeshData Meadow()
{
    MeshData mesh;
    const int columns = 24, rows = 12;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            // 24 columns over 240 m and 12 rows over 120 m make 10 m cells, with x from -103 to
            // 137 and y from -20 to 100. The texture repeats once per cell, which relies on the
            // wrap addressing set in AddMaterial.
            const float x = -103.0f + 240.0f * float(i) / float(columns);
            const float y = -20.0f + 120.0f * float(j) / float(rows);
            mesh.Add(D3DXVECTOR3(x, y, GroundHeight(x, y)), D3DXVECTOR3(0, 0, 1), x / 10.0f, y / 10.0f);
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            // A row holds columns + 1 = 25 vertices, so the vertex above a is a + 25. Unlike Quad,
            // the cell gets one winding only, so swapping indices would turn its face over.
            const uint16_t a = uint16_t(j * (columns + 1) + i);
            mesh.indices.insert(mesh.indices.end(), {a, uint16_t(a + 1), uint16_t(a + columns + 2), a,
                                                     uint16_t(a + columns + 2), uint16_t(a + columns + 1)});
        }
    return mesh;
}

// One upright segment of a ring of hills round (17, 40), from angle a0 to a1 (radians).
MeshData HillSegment(float radius, float a0, float a1, float height)
{
    MeshData mesh;
    const D3DXVECTOR3 centre(17, 40, 0);
    const D3DXVECTOR3 p0 = centre + D3DXVECTOR3(std::cos(a0), std::sin(a0), 0) * radius;
    const D3DXVECTOR3 p1 = centre + D3DXVECTOR3(std::cos(a1), std::sin(a1), 0) * radius;
    const D3DXVECTOR3 inward = -D3DXVECTOR3(std::cos(a0 + a1) * 0.5f, std::sin(a0 + a1) * 0.5f, 0);
    // The top edge varies between 0.4 and 1.0 of the height, 6 to 15 for a height of 15. It
    // depends on the angle alone, so neighbouring segments meet at the same height, and the last
    // one closes on the first.
    const float h0 = height * (0.7f + 0.3f * std::sin(a0 * 5)), h1 = height * (0.7f + 0.3f * std::sin(a1 * 5));
    // Add calls may run in any order as arguments. That does no harm, because Quad gets the
    // returned indices in their proper places.
    mesh.Quad(mesh.Add(p0 - D3DXVECTOR3(0, 0, 5), inward, 0, 1), mesh.Add(p1 - D3DXVECTOR3(0, 0, 5), inward, 1, 1),
              mesh.Add(p1 + D3DXVECTOR3(0, 0, h1), inward, 1, 0), mesh.Add(p0 + D3DXVECTOR3(0, 0, h0), inward, 0, 0));
    return mesh;
}

// An upright plane facing -y, centred at c.
MeshData Plane(const D3DXVECTOR3& c, float width, float height)
{
    MeshData mesh;
    const D3DXVECTOR3 n(0, -1, 0);
    const float w = width / 2, h = height / 2;
    mesh.Quad(mesh.Add(c + D3DXVECTOR3(-w, 0, -h), n, 0, 1), mesh.Add(c + D3DXVECTOR3(w, 0, -h), n, 1, 1),
              mesh.Add(c + D3DXVECTOR3(w, 0, h), n, 1, 0), mesh.Add(c + D3DXVECTOR3(-w, 0, h), n, 0, 0));
    return mesh;
}

MeshData Box(const D3DXVECTOR3& c, const D3DXVECTOR3& size)
{
    MeshData mesh;
    const D3DXVECTOR3 h = size * 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            // Each face has four vertices of its own so that its normal stays flat across it. For
            // axis 0 the normal lies along x, and s and t run along y and z.
            D3DXVECTOR3 n(0, 0, 0), s(0, 0, 0), t(0, 0, 0);
            n[axis] = side;
            s[(axis + 1) % 3] = 1;
            t[(axis + 2) % 3] = 1;
            auto corner = [&](float a, float b) {
                // This is a corner of a cube from -1 to 1, which the half sizes then stretch to
                // the box.
                const D3DXVECTOR3 p = n + s * a + t * b;
                return c + D3DXVECTOR3(p.x * h.x, p.y * h.y, p.z * h.z);
            };
            mesh.Quad(mesh.Add(corner(-1, -1), n, 0, 0), mesh.Add(corner(1, -1), n, 1, 0),
                      mesh.Add(corner(1, 1), n, 1, 1), mesh.Add(corner(-1, 1), n, 0, 1));
        }
    return mesh;
}

void AddObject(ScenePack::Scene& scene, const std::string& name, const std::string& material, const MeshData& mesh)
{
    ScenePack::GeomObject* object = PackWriter::AddGeomObject(scene, name, "");
    D3DXMATRIX identity;
    // The vertices are already in world coordinates, so the object's own placement is the
    // identity.
    PackWriter::AddMatrixFrame(*object->mutable_object(), 0, *D3DXMatrixIdentity(&identity));
    PackWriter::AddMesh(*PackWriter::AddMeshFrame(*object, 0), material, kFvf, mesh.vertices.data(),
                        mesh.vertices.size() * sizeof(Vertex), int(mesh.vertices.size()), mesh.indices);
}

void AddMaterial(ScenePack::Scene& scene, const std::string& name, const D3DXCOLOR& colour)
{
    // The colour lives in the texture alone; the material itself has only white and black.
    const D3DXCOLOR white(1, 1, 1, 1), black(0, 0, 0, 1);
    PackWriter::AddTextureImage(scene, name + ".png", Texture(colour));
    ScenePack::Material* material = PackWriter::AddMaterial(scene, name, white, white, black, black, 1, true);
    PackWriter::AddTextureMap(*material, "Diffuse", 0, {name + ".png"})
        ->set_addressmodes(PackWriter::AddressModes(D3DTADDRESS_WRAP, D3DTADDRESS_WRAP));
}

} // namespace

// Runs from -2.8 to 1.2, and is 0 at the origin.
float GroundHeight(float x, float y) { return 1.2f * std::sin(x / 14.0f) + 0.8f * std::cos(y / 11.0f) - 0.8f; }

ScenePack::Scene MakeScene()
{
    using namespace PackWriter;
    ScenePack::Scene scene;
    AddMaterial(scene, "Meadow", D3DXCOLOR(0.32f, 0.38f, 0.26f, 1));
    AddMaterial(scene, "Hills", D3DXCOLOR(0.25f, 0.27f, 0.3f, 1));
    AddMaterial(scene, "Town", D3DXCOLOR(0.4f, 0.3f, 0.22f, 1));
    AddMaterial(scene, "Iron", D3DXCOLOR(0.12f, 0.11f, 0.1f, 1));
    for (int i = 0; i < 3; ++i)
        AddMaterial(scene, std::string("Cloud") + char('A' + i), kCloudColors[i]);

    AddObject(scene, "Ground", "Meadow", Meadow());
    const int segments = 16;
    // Each segment spans 22.5 degrees and starts at the angle where the one before ended.
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2 * D3DX_PI * float(i) / segments, a1 = 2 * D3DX_PI * float(i + 1) / segments;
        char name[32];
        std::snprintf(name, sizeof(name), "Panorama_near_%02d", i);
        AddObject(scene, name, "Hills", HillSegment(kNearRadius, a0, a1, 15));
        std::snprintf(name, sizeof(name), "Panorama_far_%02d", i);
        AddObject(scene, name, "Hills", HillSegment(kFarRadius, a0, a1, 420));
    }
    AddObject(scene, "Panorama_city01", "Town", Plane(D3DXVECTOR3(-150, 480, 10), 120, 30));
    // Three overlapping cloud planes, the second's centre where all three meet.
    const float offsets[3] = {-150, 0, 150};
    // The centres lie at x -133, 17 and 167 and z 335, 380 and 425, so all three planes cover x
    // -83 to 117 and z 315 to 445. The 1 m steps in y keep them from being coplanar.
    for (int i = 0; i < 3; ++i)
        AddObject(scene, kCloudNames[i], std::string("Cloud") + char('A' + i),
                  Plane(kCloudOverlap + D3DXVECTOR3(offsets[i], float(i), offsets[i] * 0.3f), 500, 220));
    // Raised by half its height of 0.8, the box stands on z = 0 and ends 0.1 below the steam
    // dummy.
    AddObject(scene, "Cauldron", "Iron", Box(kCauldron + D3DXVECTOR3(0, 0, 0.4f), D3DXVECTOR3(1, 1, 0.8f)));

    ScenePack::GeomObject* dummy = AddGeomObject(scene, "Dummy_cauldron01", "");
    D3DXMATRIX place;
    AddMatrixFrame(*dummy->mutable_object(), 0,
                   *D3DXMatrixTranslation(&place, kSteamDummy.x, kSteamDummy.y, kSteamDummy.z));

    const D3DXCOLOR black(0, 0, 0, 1);
    ScenePack::Light* moon = AddLight(scene, "Moon", ScenePack::Light::DIRECTIONAL,
                                      D3DXCOLOR(150 / 255.0f, 170 / 255.0f, 210 / 255.0f, 1), black, black);
    D3DXMATRIX light;
    D3DXMatrixIdentity(&light);
    // The light's local z points to where it comes from: high in the south-east.
    D3DXVECTOR3 z(0.4f, -0.5f, 0.77f), x, y, up(0, 0, 1);
    D3DXVec3Normalize(&z, &z);
    // z must not be parallel to up, or this cross product would be zero. Here it is (0.5, 0.4, 0)
    // before scaling, so x is level.
    D3DXVec3Normalize(&x, D3DXVec3Cross(&x, &up, &z));
    // Needs no normalising, as z and x are unit vectors at right angles.
    D3DXVec3Cross(&y, &z, &x);
    // The axes fill the matrix's rows; its last row and column stay as the identity set them.
    for (int c = 0; c < 3; ++c) {
        light.m[0][c] = x[c];
        light.m[1][c] = y[c];
        light.m[2][c] = z[c];
    }
    AddMatrixFrame(*moon->mutable_object(), 0, light);

    D3DXMATRIX projection;
    // The far plane at 7000 leaves room for the far hills at 2500 and the clouds near 1500.
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, float(kWidth) / float(kHeight), 0.5f, 7000);
    AddMatrixFrame(*AddCamera(scene, "Camera_valley", projection)->mutable_object(), 0,
                   FirstPicture::CameraPlacement(D3DXVECTOR3(17, -15, 1.8f), D3DXVECTOR3(17, 60, 4)));
    AddMatrixFrame(*AddCamera(scene, "Camera_cauldron", projection)->mutable_object(), 0,
                   FirstPicture::CameraPlacement(D3DXVECTOR3(17, 4, 2.0f), D3DXVECTOR3(17, 12, 2.2f)));
    SetColor(scene.mutable_environment()->mutable_ambient(), D3DXCOLOR(20 / 255.0f, 28 / 255.0f, 48 / 255.0f, 1));
    return scene;
}

} // namespace AtmosphereScene
