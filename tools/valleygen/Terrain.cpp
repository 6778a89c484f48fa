/*
 * Shapes the ground around the lake and fills the pack with its meshes and the water above. The
 * ground rests on TerrainHeight, which blends a basin into rising land by LakeDistance; vertices,
 * normals and the choice of part all ask it, so they agree. AddTerrain walks one grid once per
 * part and bakes light into each finished mesh, while AddWater lays a flat grid and a shadow
 * overlay. Both query the lighting, so shadow casters must be planned first.
 */
#include "Terrain.h"

#include "Layout.h"
#include "Lighting.h"
#include "Noise.h"
#include "Textures.h"

#include <cmath>
#include <map>

namespace Valley {

namespace {

constexpr float kBedDepth = 3.6f;

// The lake's outline wobbles with the direction around its centre.
float ShoreWobble(float x, float y)
{
    // Whole multiples of the angle keep the outline closed where atan2 jumps from pi to -pi. The
    // factor stays within 0.81 to 1.19.
    const float angle = std::atan2(y - kLakeCentre.y, x - kLakeCentre.x);
    return 1.0f + 0.12f * std::sin(angle * 3 + 0.7f) + 0.07f * std::sin(angle * 5 + 2.1f);
}

struct Grid {
    int columns, rows;
    float X(int i) const { return kTerrainMinX + float(i) * kTerrainStep; }
    float Y(int j) const { return kTerrainMinY + float(j) * kTerrainStep; }
};

Grid TerrainGrid()
{
    return {int((kTerrainMaxX - kTerrainMinX) / kTerrainStep), int((kTerrainMaxY - kTerrainMinY) / kTerrainStep)};
}

D3DXVECTOR3 Normal(float x, float y)
{
    // Central differences over one unit: land rising by 0.5 along x gives (-0.5, 0, 1) before
    // normalising. The constant z keeps the length above zero.
    const float e = 0.5f;
    D3DXVECTOR3 n(TerrainHeight(x - e, y) - TerrainHeight(x + e, y), TerrainHeight(x, y - e) - TerrainHeight(x, y + e),
                  2 * e);
    return *D3DXVec3Normalize(&n, &n);
}

// One part of the ground: the grid cells the filter takes, with their own vertices.
CMeshBuilder GroundPart(bool (*takes)(float lowest, float highest, float lake), float metresPerTile)
{
    const Grid grid = TerrainGrid();
    CMeshBuilder mesh;
    std::map<int, uint16_t> used;
    auto vertex = [&](int i, int j) {
        // The stride is columns + 1 because vertices outnumber cells by one; with plain columns, a
        // row's last vertex would share its key with the next row's first.
        const int key = j * (grid.columns + 1) + i;
        auto found = used.find(key);
        if (found != used.end())
            return found->second;
        const float x = grid.X(i), y = grid.Y(j);
        const uint16_t index =
            mesh.Add({x, y, TerrainHeight(x, y)}, Normal(x, y), x / metresPerTile, -y / metresPerTile);
        used.emplace(key, index);
        return index;
    };
    for (int j = 0; j < grid.rows; ++j)
        for (int i = 0; i < grid.columns; ++i) {
            float lowest = 1e9f, highest = -1e9f;
            for (int k = 0; k < 4; ++k) {
                const float h = TerrainHeight(grid.X(i + (k & 1)), grid.Y(j + (k >> 1)));
                lowest = std::min(lowest, h), highest = std::max(highest, h);
            }
            const float lake = LakeDistance(grid.X(i) + kTerrainStep / 2, grid.Y(j) + kTerrainStep / 2);
            if (!takes(lowest, highest, lake))
                continue;
            const uint16_t a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
            // Front faces point up.
            mesh.Triangle(a, b, c);
            mesh.Triangle(a, c, d);
        }
    return mesh;
}

// The three filters split the grid without gaps or overlaps, so their limits must change together.
// A cell whose highest corner is 0.1, at lake distance 1.1, goes to the bank.
bool TakesUnderwater(float, float highest, float) { return highest < -0.25f; }
bool TakesBank(float, float highest, float lake) { return highest >= -0.25f && lake < 1.16f; }
bool TakesMeadow(float, float highest, float lake) { return highest >= -0.25f && lake >= 1.16f; }

} // namespace

// Measures in lake radii, then divides by the wobble: where the wobble is 1.1, a point 1.1 radii
// out gives exactly 1.
float LakeDistance(float x, float y)
{
    const float dx = (x - kLakeCentre.x) / kLakeRadii.x, dy = (y - kLakeCentre.y) / kLakeRadii.y;
    return std::sqrt(dx * dx + dy * dy) / ShoreWobble(x, y);
}

float TerrainHeight(float x, float y)
{
    const float e = LakeDistance(x, y);
    // Banks rise gently from the water, the valley's sides more steeply, hills beyond.
    const float swell = (Fbm(x * 0.02f + 40, y * 0.02f + 40, 7, 4) - 0.5f) * 3.0f;
    const float bumps = (Fbm(x * 0.1f, y * 0.1f, 8, 3) - 0.5f) * 0.6f;
    // Each SmoothStep holds its term back to its own distance: the swell starts at 1.1, the hills
    // below at 2.6, so neither disturbs the shore.
    float land = 0.5f + 2.2f * SmoothStep(1.0f, 2.2f, e) + swell * SmoothStep(1.1f, 2.0f, e) + bumps;
    land += 22.0f * SmoothStep(2.6f, 5.5f, e) * Fbm(x * 0.012f, y * 0.012f, 9, 4);
    // The basin: a smooth bowl under the water, meeting the bank at the shore.
    const float bed = -0.4f - kBedDepth * (1 - e * e) + bumps * 0.5f;
    // Without bumps the bowl is -4.0 at the centre, -0.4 at e = 1 and about 0.52 at 1.12, near the
    // land's base of 0.5, so the two meet without a step.
    return Mix(bed, land, SmoothStep(0.82f, 1.12f, e));
}

void AddTerrain(CValleyPack& pack, const CLighting& lighting)
{
    pack.Texture("Grass.png", GrassTexture());
    pack.Texture("Mud.png", MudTexture());
    pack.Lit("Terrain_grass", "Grass.png");
    pack.Lit("Riverbank_mud", "Mud.png");
    pack.Lit("Underwater_mud", "Mud.png");
    const D3DXMATRIX identity = Translation(0, 0, 0);
    struct Part {
        const char* name;
        const char* material;
        bool (*takes)(float, float, float);
        float tile;
    };
    for (const Part& part :
         {Part{"Terrain01", "Terrain_grass", TakesMeadow, 6.0f}, Part{"Riverbank01", "Riverbank_mud", TakesBank, 4.0f},
          Part{"Underwater_Land_sight01_01", "Underwater_mud", TakesUnderwater, 4.0f}}) {
        CMeshBuilder mesh = GroundPart(part.takes, part.tile);
        // Light goes into the finished vertices, so this comes before the mesh is handed to the
        // pack.
        lighting.Bake(mesh, identity, 0.22f);
        pack.Mesh(*pack.Object(part.name, "", identity), part.material, mesh);
    }
}

void AddWater(CValleyPack& pack, const CLighting& lighting)
{
    pack.Texture("Water.png", WaterTexture());
    pack.Texture("WaterRipples.png", RippleNormalTexture());
    ScenePack::Material* water = pack.Plain("Water01");
    PackWriter::AddTextureMap(*water, "Diffuse", 0, {"Water.png"});
    // The ripple normal map goes in as "Bump": the engine's pack loader drops
    // "Specular" maps, and the water takes its ripples from either.
    PackWriter::AddTextureMap(*water, "Bump", 0, {"WaterRipples.png"});

    // One flat grid through the object's position, a little larger than the shore.
    const float halfX = kLakeRadii.x * 1.25f, halfY = kLakeRadii.y * 1.3f;
    // The shore reaches at most 1.19 radii, so the half sizes above cover it. These cells need 29
    // * 19 = 551 vertices, which fit uint16_t indices.
    const int cellsX = 28, cellsY = 18;
    CMeshBuilder surface;
    for (int j = 0; j <= cellsY; ++j)
        for (int i = 0; i <= cellsX; ++i) {
            const float x = -halfX + 2 * halfX * float(i) / cellsX, y = -halfY + 2 * halfY * float(j) / cellsY;
            surface.Add({x, y, 0}, {0, 0, 1}, x / 20.0f, -y / 20.0f);
        }
    for (int j = 0; j < cellsY; ++j)
        for (int i = 0; i < cellsX; ++i) {
            // The corners run counterclockwise seen from above, as in the ground. For j = 1 and i
            // = 0, a, b, c, d are 29, 30, 59, 58.
            const uint16_t a = uint16_t(j * (cellsX + 1) + i), b = uint16_t(a + 1);
            const uint16_t d = uint16_t(a + cellsX + 1), c = uint16_t(d + 1);
            surface.Triangle(a, b, c);
            surface.Triangle(a, c, d);
        }
    const D3DXMATRIX place = Translation(kLakeCentre.x, kLakeCentre.y, kWaterZ);
    pack.Mesh(*pack.Object("Water01", "", place), "Water01", surface);

    // The moon's glint is masked where the banks, trees and buildings shade the water.
    CImage mask(256, 128);
    // v = 0 is the +y edge. The overlay's UVs below must invert this same mapping, or the shadows
    // land in the wrong place.
    mask.Fill([&](float u, float v) {
        const D3DXVECTOR3 at(kLakeCentre.x - halfX + 2 * halfX * u, kLakeCentre.y + halfY - 2 * halfY * v, 0.05f);
        const float lit = lighting.InMoonShadow(at) ? 0.0f : 1.0f;
        return Colour{lit, lit, lit, lit};
    });
    pack.Texture("Water_shadow_mask.png", mask);
    pack.Unlit("Water_shadow", {"Water_shadow_mask.png"}, true, true);
    CMeshBuilder overlay;
    // The 0.02 lift keeps the overlay from fighting the water surface for depth.
    overlay.Quad({-halfX, -halfY, 0.02f}, {halfX, -halfY, 0.02f}, {halfX, halfY, 0.02f}, {-halfX, halfY, 0.02f});
    // Quad's own UVs run the other way round here: set them from the plan.
    for (Vertex& v : overlay.m_Vertices) {
        v.u = (v.position.x + halfX) / (2 * halfX);
        v.v = (halfY - v.position.y) / (2 * halfY);
    }
    pack.Mesh(*pack.Object("Water_shadow_01", "", place), "Water_shadow", overlay);
}

} // namespace Valley
