// A small night valley written with the pack writer, for the world's picture
// tests when the generated valley is not at hand: rolling ground with a lake,
// houses with warm windows, trees, far hills, a cool moon light with a blue
// ambient, and three camera groups of one slow shot each.
#pragma once

#include "PackWriter.h"

#include <d3dx9math.h>

#include <cmath>
#include <string>
#include <vector>

namespace FixtureValley {

// Assembles a complete scene pack in memory and returns it as serialized bytes. Pack drives one
// Builder, whose methods each append to the same m_Pack; meshes name their material, and materials
// name their texture image. GroundHeight both shapes the terrain and gives houses and trees their
// base height, so a change to it moves them together. Vertices are handed to the pack as raw
// bytes, which makes the order and size of Vertex's fields part of the mesh format. The group
// numbers in kCameraGroups have to match the camera names that Pack writes.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// A 4 x 4 24-bit BMP of one colour.
inline std::string Bitmap(unsigned char r, unsigned char g, unsigned char b)
{
    // 54 header bytes and four rows of 12 make 102. BMP rows are padded to a multiple of 4 bytes;
    // four pixels of 3 bytes already are one, so another width could need padding.
    std::string file(54 + 4 * 12, '\0');
    // Writes the lowest byte first, as BMP requires: the size 102 becomes 66 00 00 00 in hex.
    // Fields that are not put stay 0 from the string's fill.
    auto put = [&file](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, uint32_t(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 4, 4);
    put(22, 4, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (size_t i = 0; i < 16; ++i) {
        // BMP stores blue, green, red. Rows run from the bottom up, which makes no difference with
        // a single colour.
        file[54 + i * 3] = char(b);
        file[54 + i * 3 + 1] = char(g);
        file[54 + i * 3 + 2] = char(r);
    }
    return file;
}

class Builder {
public:
    void Material(const std::string& name, unsigned char r, unsigned char g, unsigned char b, float glow = 0)
    {
        PackWriter::AddTextureImage(m_Pack, name + ".bmp", Bitmap(r, g, b));
        // The glow fills the last of the four colours; Pack leaves it at 0 for everything but the
        // windows.
        auto* material = PackWriter::AddMaterial(m_Pack, name, D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(1, 1, 1, 1),
                                                 D3DXCOLOR(0, 0, 0, 1), D3DXCOLOR(glow, glow, glow, 1), 1, false);
        PackWriter::AddTextureMap(*material, "Diffuse", 0, {name + ".bmp"});
    }

    // A ground grid of side x side vertices over width x depth, heights from the function.
    template <class Height>
    void Ground(const std::string& name, const std::string& material, int side, float width, float depth, Height height)
    {
        std::vector<Vertex> vertices;
        // Takes fractions of the grid and centres it on the origin: with a width of 240, fx 0 is x
        // = -120 and fx 1 is x = 120.
        auto at = [&](float fx, float fy) {
            return D3DXVECTOR3((fx - 0.5f) * width, (fy - 0.5f) * depth,
                               height((fx - 0.5f) * width, (fy - 0.5f) * depth));
        };
        // The step between vertices as a fraction; side must be at least 2, or this divides by
        // zero.
        const float e = 1.0f / float(side - 1);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const float fx = float(x) * e, fy = float(y) * e;
                const D3DXVECTOR3 p = at(fx, fy);
                // The slope comes from the neighbours on both sides. At the border these lie one
                // step outside the grid, so the height function must be defined there too. The
                // cross product of dx and dy points up.
                D3DXVECTOR3 dx = at(fx + e, fy) - at(fx - e, fy), dy = at(fx, fy + e) - at(fx, fy - e), n;
                D3DXVec3Cross(&n, &dx, &dy);
                D3DXVec3Normalize(&n, &n);
                // 16 by 8 texture repeats make square tiles on the terrain, 15 units each way on
                // 240 x 120.
                vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, fx * 16, fy * 8});
            }
        }
        std::vector<uint16_t> indices;
        for (int y = 0; y + 1 < side; ++y) {
            for (int x = 0; x + 1 < side; ++x) {
                // Indices have 16 bits, so side may not exceed 256. With side 96 the first cell
                // has a = 0, b = 1, c = 96, d = 97.
                const uint16_t a = uint16_t(y * side + x), b = uint16_t(a + 1), c = uint16_t(a + side),
                               d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, b, c, b, d, c});
            }
        }
        Add(name, material, vertices, indices, D3DXVECTOR3(0, 0, 0));
    }

    // An axis-aligned box standing on its base centre.
    void Box(const std::string& name, const std::string& material, const D3DXVECTOR3& base, float sx, float sy,
             float sz, float taper = 1.0f)
    {
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        // The taper shrinks the top alone: a 9 x 7 roof with taper 0.1 ends in a ridge of 0.9 x
        // 0.7.
        const float hx = sx / 2, hy = sy / 2, tx = hx * taper, ty = hy * taper;
        const D3DXVECTOR3 bottom[4] = {{-hx, -hy, 0}, {hx, -hy, 0}, {hx, hy, 0}, {-hx, hy, 0}};
        const D3DXVECTOR3 top[4] = {{-tx, -ty, sz}, {tx, -ty, sz}, {tx, ty, sz}, {-tx, ty, sz}};
        auto quad = [&](const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXVECTOR3& d) {
            D3DXVECTOR3 ab = b - a, ad = d - a, n;
            D3DXVec3Cross(&n, &ad, &ab);
            D3DXVec3Normalize(&n, &n);
            const uint16_t first = uint16_t(vertices.size());
            // Each face gets four vertices of its own, since neighbouring faces need different
            // normals at a shared corner.
            for (const auto& [p, u, v] : {std::tuple{a, 0.f, 1.f}, {b, 1.f, 1.f}, {c, 1.f, 0.f}, {d, 0.f, 0.f}})
                vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, u, v});
            indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), first, uint16_t(first + 2),
                                           uint16_t(first + 3)});
        };
        // The remainder joins the last side back to corner 0. With the top this makes five faces,
        // 20 vertices; the underside is left out.
        for (int i = 0; i < 4; ++i)
            quad(bottom[i], bottom[(i + 1) % 4], top[(i + 1) % 4], top[i]);
        quad(top[0], top[1], top[2], top[3]);
        Add(name, material, vertices, indices, base);
    }

    void Camera(const std::string& name, const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& target)
    {
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 16.0f / 9.0f, 0.5f, 7000.0f);
        auto* camera = PackWriter::AddCamera(m_Pack, name, projection);
        for (int key = 0; key <= 1; ++key) {
            // Both keys look at the same target, so the camera keeps it in view while it moves.
            // The eye must not stand straight above or below the target, where the up vector gives
            // no sideways direction.
            const D3DXVECTOR3 eye = key ? to : from, up(0, 0, 1);
            D3DXMATRIX look, place;
            D3DXMatrixLookAtLH(&look, &eye, &target, &up);
            // The look-at matrix leads from world to camera; the pack wants the camera's place in
            // the world, which is its inverse.
            D3DXMatrixInverse(&place, nullptr, &look);
            // Cameras look along their local -z.
            for (int c = 0; c < 3; ++c)
                place.m[2][c] = -place.m[2][c];
            // Keys at 0 and 20000 ms make a 20 second move.
            PackWriter::AddMatrixFrame(*camera->mutable_object(), key * 20000, place);
        }
    }

    // Public because Pack adds the light and the ambient colour to it directly and then serializes
    // it.
    ScenePack::Scene m_Pack;

private:
    void Add(const std::string& name, const std::string& material, const std::vector<Vertex>& vertices,
             const std::vector<uint16_t>& indices, const D3DXVECTOR3& position)
    {
        D3DXMATRIX place;
        auto* object = PackWriter::AddGeomObject(m_Pack, name, "");
        // A single key holds the position, so vertices stay relative to the object's own origin.
        PackWriter::AddMatrixFrame(*object->mutable_object(), 0,
                                   *D3DXMatrixTranslation(&place, position.x, position.y, position.z));
        PackWriter::AddMesh(*PackWriter::AddMeshFrame(*object, 0), material, 0x112, vertices.data(),
                            vertices.size() * sizeof(Vertex), int(vertices.size()), indices);
    }
};

inline float GroundHeight(float x, float y)
{
    // The basin is 1 at (10, 5) and fades faster along y than along x. At its centre the ground is
    // about 0.68 + 0.04 - 4 = -3.28, some 2.3 below the water plane at -1.
    const float lake = std::exp(-((x - 10) * (x - 10) / 900.0f + (y - 5) * (y - 5) / 300.0f));
    return 1.5f * std::sin(x * 0.05f) * std::cos(y * 0.07f) + 0.02f * (x * x + 4 * y * y) / 100.0f - 4.0f * lake;
}

inline std::string Pack()
{
    Builder b;
    b.Material("Grass", 52, 70, 58);
    b.Material("Water", 12, 20, 35);
    b.Material("Wall", 150, 140, 128);
    b.Material("Roof", 90, 62, 55);
    b.Material("Window", 255, 170, 80, 1.0f);
    b.Material("Trunk", 60, 48, 36);
    b.Material("Leaves", 36, 60, 48);
    b.Material("Hills", 30, 38, 60);
    b.Ground("Terrain_01", "Grass", 96, 240, 120, GroundHeight);
    b.Ground("Water01", "Water", 2, 70, 40, [](float, float) { return -1.0f; });
    b.Ground("Panorama_far01", "Hills", 64, 1400, 1400, [](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        // Inside a radius of 300 the hills lie at -50, hidden under the terrain, whose corners
        // reach about 134 from the centre. Beyond it they climb by a quarter of the distance, with
        // waves of up to 25 either way.
        return r < 300 ? -50.0f : (r - 300) * 0.25f + 25 * std::sin(x * 0.01f) * std::cos(y * 0.013f);
    });
    const D3DXVECTOR3 houses[] = {{-60, 20, 0}, {-45, 30, 0}, {55, -25, 0}, {70, 25, 0}, {-70, -30, 0}};
    for (int i = 0; i < 5; ++i) {
        D3DXVECTOR3 base = houses[i];
        // The height is taken at the centre of the house, so on a slope the walls can cut into the
        // ground or stand clear of it.
        base.z = GroundHeight(base.x, base.y);
        const std::string n = "House_0" + std::to_string(i + 1);
        b.Box(n, "Wall", base, 8, 6, 4);
        // Starts at the top of the 4 high walls and overhangs them by half a unit on each side.
        b.Box(n + "_roof", "Roof", base + D3DXVECTOR3(0, 0, 4), 9, 7, 3, 0.1f);
        // The wall face is at y = -3 and the pane reaches from -2.97 to -3.07, so it stands out
        // slightly and does not share a plane with the wall, which would flicker.
        b.Box(n + "_windows01", "Window", base + D3DXVECTOR3(-1.8f, -3.02f, 1.2f), 1.2f, 0.1f, 1.4f);
        b.Box(n + "_windows02", "Window", base + D3DXVECTOR3(1.8f, -3.02f, 1.2f), 1.2f, 0.1f, 1.4f);
        b.Box(n + "_windows03", "Window", base + D3DXVECTOR3(0, 3.02f, 1.2f), 1.2f, 0.1f, 1.4f);
        b.Box(n + "_windows04", "Window", base + D3DXVECTOR3(4.02f, 0, 1.2f), 0.1f, 1.2f, 1.4f);
    }
    for (int i = 0; i < 24; ++i) {
        // The remainders scatter the trees without a random generator, so each run gives the same
        // picture. x stays within -100 to 99 and y within -50 to 49.
        const float x = -100 + float((i * 37) % 200), y = -50 + float((i * 53) % 100);
        // Keeps trees out of the lake: i = 3 gives (11, 9) and is skipped. Names keep the loop's
        // number, so they have gaps.
        if (std::fabs(x - 10) < 40 && std::fabs(y - 5) < 22)
            continue;
        const D3DXVECTOR3 base(x, y, GroundHeight(x, y));
        const std::string n = "Tree_" + std::to_string(i);
        b.Box(n + "_trunk", "Trunk", base, 0.6f, 0.6f, 3);
        // The crown begins at 2 while the trunk ends at 3, so no gap shows between them.
        b.Box(n + "_leaves", "Leaves", base + D3DXVECTOR3(0, 0, 2), 4, 4, 7, 0.05f);
    }
    D3DXMATRIX direction;
    auto* moon = PackWriter::AddLight(b.m_Pack, "Moonlight", ScenePack::Light::DIRECTIONAL,
                                      D3DXCOLOR(150 / 255.f, 170 / 255.f, 210 / 255.f, 1), D3DXCOLOR(0, 0, 0, 1),
                                      D3DXCOLOR(0, 0, 0, 1));
    PackWriter::AddMatrixFrame(*moon->mutable_object(), 0, *D3DXMatrixRotationYawPitchRoll(&direction, 0.7f, 0.9f, 0));
    PackWriter::SetColor(b.m_Pack.mutable_environment()->mutable_ambient(),
                         D3DXCOLOR(20 / 255.f, 28 / 255.f, 48 / 255.f, 1));
    // The first number in the name is the group, so each camera is a group of its own.
    b.Camera("Camera_01_01", {-95, -45, 9}, {-80, -50, 8}, {0, 10, 0});
    b.Camera("Camera_02_01", {40, -55, 4}, {55, -50, 4}, {60, 0, 3});
    b.Camera("Camera_03_01", {-30, 40, 3}, {-40, 35, 3}, {-60, 20, 2});
    std::string bytes;
    PackWriter::SerializePack(b.m_Pack, &bytes);
    return bytes;
}

// Every group may open a run and fades; none follows itself.
inline const char kCameraGroups[] = "Start groups: 1, 2, 3\nGroups with fade: 1, 2, 3\nReversive groups: 1, 2, 3\n";

} // namespace FixtureValley
