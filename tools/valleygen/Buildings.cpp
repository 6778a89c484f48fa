#include "Buildings.h"

#include "Layout.h"
#include "Noise.h"
#include "Terrain.h"
#include "Textures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

namespace Valley {

namespace {

struct HouseSize {
    float width, depth, wall, rise;
};
constexpr HouseSize kHouse{8.0f, 6.0f, 3.2f, 2.8f};
constexpr HouseSize kBarnSize{15.0f, 9.0f, 4.5f, 4.0f};

D3DXVECTOR3 World(const Site& site, const D3DXVECTOR3& local)
{
    D3DXVECTOR3 out;
    const D3DXMATRIX place = Place(site.x, site.y, SiteHeight(site.x, site.y), site.angle);
    return *D3DXVec3TransformCoord(&out, &local, &place);
}

// The windows of a house: (x along the ridge, side +1/-1 of the long walls, z).
struct WindowSpot {
    float x, side, z;
};
constexpr WindowSpot kWindows[] = {{-2.3f, -1, 1.5f}, {2.3f, -1, 1.5f}, {-1.0f, 1, 1.5f}, {2.0f, 1, 1.6f}};

void GableEnds(CMeshBuilder& mesh, float w, float d, float z, float rise, float tile)
{
    for (float side : {-1.0f, 1.0f}) {
        const float x = side * w / 2;
        const D3DXVECTOR3 normal(side, 0, 0);
        const uint16_t a = mesh.Add({x, -side * d / 2, z}, normal, 0, 0);
        const uint16_t b = mesh.Add({x, side * d / 2, z}, normal, d / tile, 0);
        const uint16_t c = mesh.Add({x, 0, z + rise}, normal, d / 2 / tile, -rise / tile);
        mesh.Triangle(a, b, c);
    }
}

// The glow of a pane of half-width `half` centred at `centre` on a long wall (side +1/-1).
// Its texture has the pane in its middle 42 percent and the light spilling around it; the
// spill above the pane is pressed in so that it ends under the eaves, which would cut it off.
void WindowGlow(CMeshBuilder& glows, const D3DXVECTOR3& centre, float side, float half)
{
    constexpr float kPane = 0.21f;
    const float g = half / (2 * kPane);
    const float top = std::min(centre.z + g, kHouse.wall - 0.15f);
    const struct {
        float z, v;
    } rows[] = {{centre.z - g, 1}, {centre.z - half, 0.5f + kPane}, {centre.z + half, 0.5f - kPane}, {top, 0}};
    // Left to right as seen from outside, which on the -y wall runs along +x.
    const D3DXVECTOR3 normal(0, side, 0);
    const float left = centre.x + g * side, right = centre.x - g * side;
    for (size_t r = 0; r + 1 < std::size(rows); ++r) {
        const uint16_t a = glows.Add({left, centre.y, rows[r].z}, normal, 0, rows[r].v);
        const uint16_t b = glows.Add({right, centre.y, rows[r].z}, normal, 1, rows[r].v);
        const uint16_t c = glows.Add({right, centre.y, rows[r + 1].z}, normal, 1, rows[r + 1].v);
        const uint16_t d = glows.Add({left, centre.y, rows[r + 1].z}, normal, 0, rows[r + 1].v);
        glows.Triangle(a, b, c);
        glows.Triangle(a, c, d);
    }
}

void AddHouse(CValleyPack& pack, const CLighting& lighting, int n, const Site& site)
{
    const float ground = SiteHeight(site.x, site.y);
    const D3DXMATRIX place = Place(site.x, site.y, ground, site.angle);
    const std::string name = Numbered("House", n);
    ScenePack::GeomObject* house = pack.Object(name, "", place);

    CMeshBuilder walls;
    walls.Box({0, 0, -1.0f}, {kHouse.width, kHouse.depth, kHouse.wall + 1.0f}, 3.0f);
    GableEnds(walls, kHouse.width, kHouse.depth, kHouse.wall, kHouse.rise, 3.0f);
    lighting.Bake(walls, place);
    pack.Mesh(*house, "House_plaster", walls);

    CMeshBuilder roof;
    roof.GableRoof(kHouse.width, kHouse.depth, kHouse.wall, kHouse.rise, 0.6f, 2.0f);
    lighting.Bake(roof, place);
    pack.Mesh(*house, "Roof_thatch", roof);

    CMeshBuilder stone;
    stone.Box({kHouse.width / 2 - 1.2f, 0.8f, kHouse.wall}, {0.8f, 0.8f, kHouse.rise + 0.6f}, 1.0f);
    stone.Box({0, 0, -1.0f}, {kHouse.width + 0.3f, kHouse.depth + 0.3f, 1.35f}, 1.0f);
    lighting.Bake(stone, place);
    pack.Mesh(*house, "Wall_stone", stone);

    CMeshBuilder door;
    door.Quad({0.2f, -kHouse.depth / 2 - 0.03f, 0.3f}, {1.3f, -kHouse.depth / 2 - 0.03f, 0.3f},
              {1.3f, -kHouse.depth / 2 - 0.03f, 2.3f}, {0.2f, -kHouse.depth / 2 - 0.03f, 2.3f}, 0.5f, 1);
    lighting.Bake(door, place);
    pack.Mesh(*house, "Wood_planks", door);

    // The panes, and a soft glow of the room's light in front of each, flat on the wall: a
    // billboard would turn about the house's middle, through its walls and roof.
    CMeshBuilder panes, glows;
    for (const WindowSpot& w : kWindows) {
        const float y = w.side * (kHouse.depth / 2 + 0.04f);
        // Wound as the wall under it is, so that the glass is drawn from outside.
        const float s = 0.55f, x0 = w.x + s * w.side, x1 = w.x - s * w.side;
        panes.Quad({x0, y, w.z}, {x1, y, w.z}, {x1, y, w.z + 1.1f}, {x0, y, w.z + 1.1f});
        WindowGlow(glows, {w.x, y + w.side * 0.03f, w.z + 0.55f}, w.side, s);
    }
    lighting.Bake(panes, place);
    pack.Mesh(*pack.Object(name + "_windows", name, Translation(0, 0, 0)), "Window_glass", panes);
    pack.Mesh(*pack.Object(name + "_window_glow", name, Translation(0, 0, 0)), "Halo_window", glows);
}

void AddBarn(CValleyPack& pack, const CLighting& lighting)
{
    const Site& site = kBarn;
    const D3DXMATRIX place = Place(site.x, site.y, SiteHeight(site.x, site.y), site.angle);
    ScenePack::GeomObject* barn = pack.Object("Sarai", "", place);
    CMeshBuilder walls;
    walls.Box({0, 0, -1.0f}, {kBarnSize.width, kBarnSize.depth, kBarnSize.wall + 1.0f}, 3.0f);
    GableEnds(walls, kBarnSize.width, kBarnSize.depth, kBarnSize.wall, kBarnSize.rise, 3.0f);
    lighting.Bake(walls, place);
    pack.Mesh(*barn, "Barn_wood", walls);
    CMeshBuilder roof;
    roof.GableRoof(kBarnSize.width, kBarnSize.depth, kBarnSize.wall, kBarnSize.rise, 0.8f, 2.0f);
    lighting.Bake(roof, place);
    pack.Mesh(*barn, "Roof_thatch", roof);
    CMeshBuilder gate;
    const float y = -kBarnSize.depth / 2 - 0.03f;
    gate.Quad({-2, y, 0}, {2, y, 0}, {2, y, 3.4f}, {-2, y, 3.4f}, 1, 1);
    lighting.Bake(gate, place);
    pack.Mesh(*barn, "Wood_planks", gate);

    // Two vanes on the ridge, swinging about their own upright axis.
    const float ridge = kBarnSize.wall + kBarnSize.rise;
    for (int n = 1; n <= 2; ++n) {
        const float x = (n == 1 ? -1 : 1) * (kBarnSize.width / 2 - 1.5f);
        CMeshBuilder vane;
        vane.Cylinder({0, 0, 0}, 0.04f, 0.03f, 1.6f, 6, 1.0f);
        vane.DoubleQuad({-0.5f, 0, 1.1f}, {0.6f, 0, 1.1f}, {0.6f, 0, 1.45f}, {-0.5f, 0, 1.45f});
        vane.DoubleQuad({-0.75f, 0, 1.2f}, {-0.45f, 0, 1.2f}, {-0.45f, 0, 1.55f}, {-0.75f, 0, 1.6f});
        const D3DXMATRIX local = Translation(x, 0, ridge - 0.1f);
        lighting.Bake(vane, local * place);
        pack.Mesh(*pack.Object(Numbered("Sarai_fan", n), "Sarai", local), "Iron_dark", vane);
    }
}

// Post-and-rail fences along a polyline, posts standing on the ground.
void AddFence(CValleyPack& pack, const CLighting& lighting, int n, const std::vector<D3DXVECTOR2>& line)
{
    CMeshBuilder fence;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const D3DXVECTOR2 a = line[i], b = line[i + 1];
        const D3DXVECTOR2 ab = b - a;
        const float length = D3DXVec2Length(&ab);
        const int posts = std::max(1, int(length / 2.5f));
        for (int p = 0; p <= posts; ++p) {
            if (p == posts && i + 2 < line.size())
                break;
            const D3DXVECTOR2 at = a + ab * (float(p) / float(posts));
            fence.Box({at.x, at.y, TerrainHeight(at.x, at.y) - 0.3f}, {0.14f, 0.14f, 1.5f}, 1.0f);
        }
        for (float h : {0.55f, 1.0f}) {
            const D3DXVECTOR3 pa(a.x, a.y, TerrainHeight(a.x, a.y) + h), pb(b.x, b.y, TerrainHeight(b.x, b.y) + h);
            const D3DXVECTOR3 up(0, 0, 0.1f);
            fence.DoubleQuad(pa, pb, pb + up, pa + up, length / 2, 0.1f);
        }
    }
    const D3DXMATRIX identity = Translation(0, 0, 0);
    lighting.Bake(fence, identity);
    pack.Mesh(*pack.Object(Numbered("Fence", n), "", identity), "Fence_wood", fence);
}

void AddGraveyard(CValleyPack& pack, const CLighting& lighting)
{
    const Site& g = kGraveyard;
    const float ground = SiteHeight(g.x, g.y);
    const D3DXMATRIX place = Place(g.x, g.y, ground, g.angle);
    // A low stone wall around 18 x 14 m with a gate gap on the lake side.
    CMeshBuilder wall;
    const float w = 18, d = 14, h = 1.1f;
    wall.Box({0, -d / 2, -0.5f}, {w, 0.5f, h + 0.5f}, 1.0f);
    wall.Box({-w / 2, 0, -0.5f}, {0.5f, d, h + 0.5f}, 1.0f);
    wall.Box({w / 2, -d / 4 - 1.0f, -0.5f}, {0.5f, d / 2 - 2.0f, h + 0.5f}, 1.0f);
    wall.Box({w / 2, d / 4 + 1.0f, -0.5f}, {0.5f, d / 2 - 2.0f, h + 0.5f}, 1.0f);
    wall.Box({0, d / 2, -0.5f}, {w, 0.5f, h + 0.5f}, 1.0f);
    lighting.Bake(wall, place);
    pack.Mesh(*pack.Object("Graveyard_wall01", "", place), "Wall_stone", wall);

    CRandom random(2201);
    int n = 0;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            const float x = -6.0f + float(column) * 3.6f + random.Range(-0.4f, 0.4f);
            const float y = -3.5f + float(row) * 3.8f + random.Range(-0.3f, 0.3f);
            const float lean = random.Range(-0.12f, 0.12f), turn = random.Range(-0.15f, 0.15f);
            D3DXMATRIX tilt;
            D3DXMatrixRotationX(&tilt, lean);
            const D3DXMATRIX local = tilt * RotationZ(turn) * Translation(x, y, -0.3f);
            CMeshBuilder grave;
            if ((row + column) % 3 == 1) {
                // A cross.
                grave.Box({0, 0, 0}, {0.16f, 0.16f, 1.7f}, 1.0f);
                grave.Box({0, 0, 1.05f}, {0.8f, 0.16f, 0.16f}, 1.0f);
            } else {
                // A headstone with a rounded top.
                const float width = random.Range(0.6f, 0.9f), height = random.Range(0.8f, 1.3f);
                grave.Box({0, 0, 0}, {width, 0.18f, height}, 1.0f);
                grave.Cylinder({0, 0, 0}, width / 2, width / 2, 0.18f, 10, 1.0f);
                D3DXMATRIX stand;
                D3DXMatrixRotationX(&stand, kPi / 2);
                CMeshBuilder top;
                top.Cylinder({0, 0, -0.09f}, width / 2, width / 2, 0.18f, 12, 1.0f);
                top.Transform(stand * Translation(0, 0, height));
                grave = CMeshBuilder();
                grave.Box({0, 0, 0}, {width, 0.18f, height}, 1.0f);
                grave.Append(top);
                // A mound of earth before it.
                grave.Box({0, -1.0f, 0.0f}, {width + 0.2f, 1.7f, 0.38f}, 1.0f);
            }
            ++n;
            lighting.Bake(grave, local * place);
            pack.Mesh(*pack.Object(Numbered("Grave", n), "Graveyard_wall01", local), "Grave_stone", grave);
        }
}

void AddWellAndCauldron(CValleyPack& pack, const CLighting& lighting)
{
    {
        const float ground = SiteHeight(kWell.x, kWell.y);
        const D3DXMATRIX place = Place(kWell.x, kWell.y, ground, kWell.angle);
        ScenePack::GeomObject* well = pack.Object("Well01", "", place);
        CMeshBuilder ring;
        ring.Cylinder({0, 0, -0.5f}, 1.0f, 1.0f, 1.35f, 16, 1.0f, false);
        ring.Cylinder({0, 0, 0.85f}, 1.05f, 1.05f, 0.1f, 16, 1.0f, false);
        lighting.Bake(ring, place);
        pack.Mesh(*well, "Wall_stone", ring);
        CMeshBuilder water;
        water.Cylinder({0, 0, -0.5f}, 0.85f, 0.85f, 1.0f, 16, 1.0f, true);
        for (Vertex& v : water.m_Vertices)
            v.normal = -v.normal;
        for (size_t i = 0; i < water.m_Indices.size(); i += 3)
            std::swap(water.m_Indices[i + 1], water.m_Indices[i + 2]);
        lighting.Bake(water, place);
        pack.Mesh(*well, "Iron_dark", water);
        CMeshBuilder frame;
        frame.Box({-1.1f, 0, 0}, {0.15f, 0.15f, 2.6f}, 1.0f);
        frame.Box({1.1f, 0, 0}, {0.15f, 0.15f, 2.6f}, 1.0f);
        frame.Box({0, 0, 2.2f}, {2.4f, 0.12f, 0.12f}, 1.0f);
        frame.GableRoof(2.6f, 1.6f, 2.55f, 0.6f, 0.1f, 1.0f);
        lighting.Bake(frame, place);
        pack.Mesh(*well, "Wood_planks", frame);
        pack.Dummy("Dummy_well_01", {kWell.x, kWell.y, ground + 0.75f});
    }
    {
        const float ground = SiteHeight(kCauldron.x, kCauldron.y);
        const D3DXMATRIX place = Place(kCauldron.x, kCauldron.y, ground, 0);
        CMeshBuilder pot;
        pot.Cylinder({0, 0, 0.45f}, 0.45f, 0.7f, 0.7f, 16, 1.0f, false);
        pot.Cylinder({0, 0, 0.3f}, 0.2f, 0.45f, 0.15f, 16, 1.0f, false);
        for (int leg = 0; leg < 3; ++leg) {
            const float a = 2 * kPi * float(leg) / 3;
            pot.Box({std::cos(a) * 0.75f, std::sin(a) * 0.75f, 0}, {0.08f, 0.08f, 1.6f}, 1.0f);
        }
        pot.Box({0, 0, 1.55f}, {1.7f, 0.08f, 0.08f}, 1.0f);
        lighting.Bake(pot, place);
        pack.Mesh(*pack.Object("Cauldron01", "", place), "Iron_dark", pot);
        pack.Dummy("Dummy_cauldron01", {kCauldron.x, kCauldron.y, ground + 1.15f});
        pack.Dummy("Dummy_cauldron01_floor", {kCauldron.x, kCauldron.y, ground + 0.05f});
        pack.Dummy("Dummy_cauldron01_air", {kCauldron.x, kCauldron.y, ground + 3.0f});
    }
}

void AddLakeStones(CValleyPack& pack, const CLighting& lighting)
{
    CMeshBuilder stones;
    CRandom random(2301);
    const D3DXVECTOR2 spots[] = {{-44, 2}, {-41, -3}, {38, 24}, {41, 19}, {-20, 34}, {6, -19}, {30, 30}};
    for (const D3DXVECTOR2& spot : spots) {
        const float r = random.Range(0.7f, 1.6f);
        Rock(stones, {spot.x, spot.y, TerrainHeight(spot.x, spot.y) * 0.5f}, {r * 1.3f, r, r * 0.8f + 0.4f},
             random.Next());
    }
    const D3DXMATRIX identity = Translation(0, 0, 0);
    lighting.Bake(stones, identity);
    pack.Mesh(*pack.Object("Lake_stones01", "", identity), "Rock_stone", stones);
}

} // namespace

float SiteHeight(float x, float y) { return std::max(TerrainHeight(x, y), 0.3f); }

void Rock(CMeshBuilder& mesh, const D3DXVECTOR3& centre, const D3DXVECTOR3& radii, unsigned seed)
{
    const int rings = 6, segments = 10;
    const uint16_t first = uint16_t(mesh.m_Vertices.size());
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            const float theta = kPi * float(r) / rings, phi = 2 * kPi * float(s) / segments;
            D3DXVECTOR3 n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            const float bump = 0.8f + 0.4f * ValueNoise(float(s % segments) * 0.9f, float(r) * 0.9f, seed);
            const D3DXVECTOR3 p(centre.x + n.x * radii.x * bump, centre.y + n.y * radii.y * bump,
                                centre.z + n.z * radii.z * bump);
            mesh.Add(p, n, float(s) / segments * 2, float(r) / rings);
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const uint16_t a = uint16_t(first + r * (segments + 1) + s), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + segments + 1), d = uint16_t(c + 1);
            mesh.Triangle(a, d, b);
            mesh.Triangle(a, c, d);
        }
}

void PlanBuildings(CLighting& lighting)
{
    auto box = [&](const Site& site, float w, float d, float h) {
        const float ground = SiteHeight(site.x, site.y);
        const float c = std::fabs(std::cos(site.angle)), s = std::fabs(std::sin(site.angle));
        const float hx = (w * c + d * s) / 2, hy = (w * s + d * c) / 2;
        lighting.AddBoxOccluder({site.x - hx, site.y - hy, ground - 1}, {site.x + hx, site.y + hy, ground + h});
    };
    for (const Site& house : kHouses) {
        box(house, kHouse.width, kHouse.depth, kHouse.wall + kHouse.rise * 0.6f);
        for (const WindowSpot& w : kWindows)
            lighting.AddWarmLight(World(house, {w.x, w.side * (kHouse.depth / 2 + 1.6f), w.z - 0.4f}), 0.5f, 2.6f);
    }
    box(kBarn, kBarnSize.width, kBarnSize.depth, kBarnSize.wall + kBarnSize.rise * 0.6f);
    box(kWell, 2.2f, 2.2f, 1.0f);
}

void AddBuildings(CValleyPack& pack, const CLighting& lighting)
{
    pack.Texture("Plaster.png", PlasterTexture());
    pack.Texture("Thatch.png", ThatchTexture());
    pack.Texture("Stone.png", StoneTexture());
    pack.Texture("Wood.png", WoodTexture());
    pack.Texture("Iron.png", SolidTexture(Rgb(38, 38, 42)));
    pack.Texture("Window.png", WindowTexture());
    pack.Texture("WindowBump.png", WindowBumpTexture());
    pack.Texture("Window_glow.png", WindowGlowTexture());
    pack.Lit("House_plaster", "Plaster.png");
    pack.Lit("Roof_thatch", "Thatch.png");
    pack.Lit("Wall_stone", "Stone.png");
    pack.Lit("Grave_stone", "Stone.png");
    pack.Lit("Rock_stone", "Stone.png");
    pack.Lit("Wood_planks", "Wood.png");
    pack.Lit("Barn_wood", "Wood.png");
    pack.Lit("Fence_wood", "Wood.png");
    pack.Lit("Iron_dark", "Iron.png");
    // Glass with the room's light behind it: the code adds the night-sky cube
    // reflection; BumpFactor makes its normal map count.
    ScenePack::Material* window = pack.Plain("Window_glass");
    PackWriter::AddTextureMap(*window, "Diffuse", 0, {"Window.png"});
    PackWriter::AddTextureMap(*window, "Bump", 0, {"WindowBump.png"});
    window->set_metadata(R"({"BumpFactor": 1})");
    pack.Unlit("Halo_window", {"Window_glow.png"}, true, true);

    int n = 0;
    for (const Site& site : kHouses)
        AddHouse(pack, lighting, ++n, site);
    AddBarn(pack, lighting);
    AddGraveyard(pack, lighting);
    AddWellAndCauldron(pack, lighting);
    AddLakeStones(pack, lighting);
    const std::vector<std::vector<D3DXVECTOR2>> fences = {{{14, -24}, {30, -22}, {52, -24}, {60, -36}},
                                                          {{16, -50}, {36, -54}, {54, -46}},
                                                          {{-50, 30}, {-44, 46}, {-30, 62}},
                                                          {{62, 4}, {70, 10}, {88, 8}},
                                                          {{-60, -10}, {-50, -24}, {-52, -40}},
                                                          {{-14, 42}, {-4, 50}, {10, 54}}};
    n = 0;
    for (const auto& line : fences)
        AddFence(pack, lighting, ++n, line);
}

void AddBoats(CValleyPack& pack, const CLighting& lighting)
{
    pack.Lit("Boat_wood", "Wood.png");
    pack.Texture("Waterclip.png", SolidTexture(Rgb(14, 22, 38)));
    pack.Unlit("Waterclip", {"Waterclip.png"}, false, false);
    // A rowing boat's hull: stations along x, each a U of half-width w and depth.
    const int stations = 9, around = 7;
    auto hullPoint = [](float t, float s, float scale) {
        const float halfWidth = 0.72f * std::pow(std::max(0.0f, 1 - t * t), 0.55f) * scale + 0.02f;
        const float depth = 0.42f * (1 - 0.35f * t * t);
        const float sheer = 0.38f + 0.12f * t * t;
        const float a = kPi * s; // 0..pi, side to side under the keel
        return D3DXVECTOR3(t * 2.1f, -std::cos(a) * halfWidth, -std::sin(a) * depth * scale + sheer * (1 - scale));
    };
    CMeshBuilder hull;
    for (int side = 0; side < 2; ++side) {
        const float scale = side == 0 ? 1.0f : 0.9f;
        const uint16_t first = uint16_t(hull.m_Vertices.size());
        for (int i = 0; i < stations; ++i)
            for (int k = 0; k <= around; ++k) {
                const float t = -1 + 2 * float(i) / (stations - 1), s = float(k) / around;
                D3DXVECTOR3 p = hullPoint(t, s, scale);
                // The gunwale rises to the sheer line on both sides.
                if (k == 0 || k == around)
                    p.z = 0.38f + 0.12f * t * t;
                D3DXVECTOR3 n(0, p.y, p.z - 0.3f);
                D3DXVec3Normalize(&n, &n);
                hull.Add(p, side == 0 ? n : -n, t * 2, s);
            }
        for (int i = 0; i + 1 < stations; ++i)
            for (int k = 0; k < around; ++k) {
                const uint16_t a = uint16_t(first + i * (around + 1) + k), b = uint16_t(a + 1);
                const uint16_t c = uint16_t(a + around + 1), d = uint16_t(c + 1);
                if (side == 0) {
                    hull.Triangle(a, b, d);
                    hull.Triangle(a, d, c);
                } else {
                    hull.Triangle(a, d, b);
                    hull.Triangle(a, c, d);
                }
            }
    }
    hull.Box({0.3f, 0, 0.05f}, {0.25f, 1.2f, 0.05f}, 1.0f);
    hull.Box({-1.0f, 0, 0.05f}, {0.25f, 1.1f, 0.05f}, 1.0f);
    // The cap at the waterline inside the hull, which keeps the water out of the boat.
    CMeshBuilder cap;
    const uint16_t centre = cap.Add({0, 0, 0}, {0, 0, 1}, 0.5f, 0.5f);
    for (int i = 0; i < 24; ++i) {
        const float a = 2 * kPi * float(i) / 24;
        const float t = std::cos(a);
        const float halfWidth = 0.72f * std::pow(std::max(0.0f, 1 - t * t), 0.55f) * 0.95f;
        cap.Add({t * 2.0f, std::sin(a) > 0 ? halfWidth : -halfWidth, 0}, {0, 0, 1}, 0, 0);
    }
    for (int i = 0; i < 24; ++i)
        cap.Triangle(centre, uint16_t(1 + i), uint16_t(1 + (i + 1) % 24));

    for (int b = 0; b < 3; ++b) {
        const Site& site = kBoats[b];
        const D3DXMATRIX place = Place(site.x, site.y, kWaterZ, site.angle);
        const std::string name = Numbered("Boat", b + 1);
        CMeshBuilder baked = hull;
        lighting.Bake(baked, place);
        pack.Mesh(*pack.Object(name, "", place), "Boat_wood", baked);
        pack.Mesh(*pack.Object(name + "_waterclip", name, Translation(0, 0, 0)), "Waterclip", cap);
        if (b == 0) {
            CMeshBuilder oar;
            oar.Box({0, 0, -0.02f}, {3.0f, 0.06f, 0.05f}, 1.0f);
            oar.Box({1.35f, 0, -0.02f}, {0.5f, 0.16f, 0.02f}, 1.0f);
            D3DXMATRIX tilt;
            D3DXMatrixRotationY(&tilt, 0.25f);
            const D3DXMATRIX local = tilt * RotationZ(0.5f) * Translation(-0.3f, 0.9f, 0.45f);
            lighting.Bake(oar, local * place);
            pack.Mesh(*pack.Object(name + "_oar", name, local), "Boat_wood", oar);
        }
    }
}

} // namespace Valley
