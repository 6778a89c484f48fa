/*
 * Builds the night sky as shells and cards around the world's origin: a dome, three star spheres,
 * hill panoramas, cloud planes and the moon. The helpers make geometry that faces inwards and is
 * already in its final position, so each object gets an identity placement, and nothing here is
 * baked. MoonDirection ties the parts together: it places the moon's cards, keeps cloud centres
 * away from them and aims the directional light. Clouds draw from one seeded generator, so their
 * layout depends on the order of the names and of the draws.
 */
#include "Sky.h"

#include "Layout.h"
#include "Noise.h"
#include "Textures.h"

#include <algorithm>
#include <cmath>

namespace Valley {

namespace {

// Beyond the panoramas and the moon, inside the far plane.
constexpr float kSkyRadius = 6400.0f;

// A ring seen from inside, from z0 to z1, its texture u wrapping `repeats` times around.
CMeshBuilder Ring(float radius, float z0, float z1, float repeats, float fromAngle = 0, float toAngle = 2 * kPi)
{
    CMeshBuilder ring;
    // An arc gets the same 48 pieces as a full circle, so its pieces are narrower.
    const int segments = 48;
    for (int i = 0; i < segments; ++i) {
        const float a0 = fromAngle + (toAngle - fromAngle) * float(i) / segments;
        const float a1 = fromAngle + (toAngle - fromAngle) * float(i + 1) / segments;
        const D3DXVECTOR3 p0(std::cos(a0) * radius, std::sin(a0) * radius, 0);
        const D3DXVECTOR3 p1(std::cos(a1) * radius, std::sin(a1) * radius, 0);
        // Seen from the centre the angle grows to the left, so the front runs from p1 to p0.
        ring.Quad(p1 + D3DXVECTOR3(0, 0, z0), p0 + D3DXVECTOR3(0, 0, z0), p0 + D3DXVECTOR3(0, 0, z1),
                  p1 + D3DXVECTOR3(0, 0, z1));
        // Quad has mapped the whole texture onto this piece; its u is replaced so that the texture
        // runs on around the ring. With 3 repeats the first piece covers 0 to 0.0625. A full
        // circle needs a whole number of repeats to close without a visible seam.
        const size_t n = ring.m_Vertices.size();
        const float u0 = repeats * float(i) / segments, u1 = repeats * float(i + 1) / segments;
        // The order is p1 and p0 at the bottom, then p0 and p1 at the top, so the outer two take
        // u1.
        ring.m_Vertices[n - 4].u = u1, ring.m_Vertices[n - 3].u = u0;
        ring.m_Vertices[n - 2].u = u0, ring.m_Vertices[n - 1].u = u1;
    }
    return ring;
}

// A sphere seen from inside: rows from the top (v = 0) down to `lowest` elevation.
CMeshBuilder Dome(float radius, float lowestElevation, int rows, int segments)
{
    CMeshBuilder dome;
    for (int r = 0; r <= rows; ++r) {
        // Row 0 is the zenith, where the whole row falls on one point and one triangle of each
        // cell has no area. A lowest elevation of -kPi / 2 does the same at the bottom.
        const float elevation = kPi / 2 - (kPi / 2 - lowestElevation) * float(r) / rows;
        for (int s = 0; s <= segments; ++s) {
            // The last column repeats the first position with u = 1, so the texture closes without
            // running backwards.
            const float a = 2 * kPi * float(s) / segments;
            const D3DXVECTOR3 n(std::cos(elevation) * std::cos(a), std::cos(elevation) * std::sin(a),
                                std::sin(elevation));
            // v from the zenith (0) to the horizon (0.75) and below: the texture's layout.
            const float v = Clamp01((kPi / 2 - elevation) / (kPi / 2) * 0.75f);
            // The normal points to the centre; the Milky Way code in AddSky reads the direction
            // back from it. Holding v to 0.995 keeps it off the texture's lower edge: the sky
            // dome's -0.35 gives about 0.917, but a full sphere would reach 1.
            dome.Add(n * radius, -n, float(s) / segments, std::min(v, 0.995f));
        }
    }
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < segments; ++s) {
            // a and b lie on the upper row, c and d below them. The winding makes the inside the
            // front.
            const uint16_t a = uint16_t(r * (segments + 1) + s), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + segments + 1), d = uint16_t(c + 1);
            dome.Triangle(a, b, d);
            dome.Triangle(a, d, c);
        }
    return dome;
}

// A quad facing the origin at a direction and distance.
CMeshBuilder Facing(const D3DXVECTOR3& direction, float distance, float halfSize)
{
    D3DXVECTOR3 side, up, forward = direction;
    const D3DXVECTOR3 z(0, 0, 1);
    // For a direction of +x, side is +y and up is +z. The direction must have unit length and must
    // not be vertical, or side becomes zero and the quad collapses.
    D3DXVec3Cross(&side, &z, &forward);
    D3DXVec3Normalize(&side, &side);
    D3DXVec3Cross(&up, &forward, &side);
    const D3DXVECTOR3 c = direction * distance;
    CMeshBuilder quad;
    // Going from side to -side first turns the normal back towards the origin.
    quad.Quad(c + (side - up) * halfSize, c + (-side - up) * halfSize, c + (-side + up) * halfSize,
              c + (side + up) * halfSize);
    return quad;
}

} // namespace

const std::vector<std::string>& CloudNames()
{
    // Built once, on the first call. AddSky reads the cloud's kind from the start of the name, and
    // moving or inserting a name changes the random values of the clouds after it.
    static const std::vector<std::string> names = {
        "cirrostratus_10.002_plane", "cirrostratus_10.001_plane", "cirrostratus_10.003_plane", "Cumulus_20.001_plane",
        "cirrostratus_10_plane",     "Cumulus_20_plane",          "Cumulus_6.001_plane",       "Altostratus_02_plane",
        "Cumulus_15.002_plane",      "Cumulus_14_plane",          "Cumulus_17.001_plane",      "Cumulus_1.001_plane",
        "Cumulus_1.002_plane",       "Cumulus_6_plane",           "Cumulus_18_plane",          "Cumulus_15_plane",
        "Cumulus_17_plane",          "Cumulus_13_plane",          "Cumulus_9_plane",           "Cumulus_7_plane",
        "Cumulus_16_plane"};
    return names;
}

void AddSky(CValleyPack& pack)
{
    const D3DXMATRIX identity = Translation(0, 0, 0);
    pack.Texture("SkyDome.png", SkyDomeTexture());
    pack.Unlit("Skybox", {"SkyDome.png"}, true, true);
    // The dome goes about 20 degrees below the horizon, so its open rim is not at eye level.
    pack.Mesh(*pack.Object("Skybox", "", identity), "Skybox", Dome(kSkyRadius, -0.35f, 16, 32));

    // The Milky Way: unit spheres seen from inside, drawn scaled around the camera.
    for (int layer = 1; layer <= 3; ++layer) {
        const std::string texture = "MilkyWay0" + std::to_string(layer) + ".png";
        const std::string name = "Space0" + std::to_string(layer);
        // Names count from 1, the texture's layers from 0.
        pack.Texture(texture, MilkyWayTexture(layer - 1));
        pack.Unlit(name, {texture}, false, false);
        CMeshBuilder sphere = Dome(1.0f, -kPi / 2, 12, 24);
        // Replaces the dome's v, which is squeezed to suit the sky texture, with one even in
        // elevation: 1 at the zenith, 0.5 at the horizon and 0 at the nadir. The normal points
        // inwards, hence the minus. The clamp keeps a rounding error beyond 1 from making asin
        // return NaN.
        for (Vertex& v : sphere.m_Vertices)
            v.v = std::asin(std::clamp(-v.normal.z, -1.0f, 1.0f)) / kPi + 0.5f;
        pack.Mesh(*pack.Object(name, "", identity), name, sphere);
    }

    // Far mountains, nearer hills and the town, each a ring or an arc of a ring.
    struct Layer {
        const char* name;
        // low and high are the heights of the ring's edges, from and to its angles in radians.
        float radius, low, high, repeats, from, to;
        unsigned seed;
        Colour colour;
        float roughness;
        bool town;
    };
    // The far ranges stay visible over the near ones because they rise higher in view: 900 at 3600
    // is about 14 degrees, 520 at 2600 about 11 and 170 at 1100 about 9. The low edges are below
    // zero, so the rings reach under the horizon.
    const Layer layers[] = {{"Panorama_far01", 3600, -300, 900, 3, 0, 2 * kPi, 4101, Rgb(30, 38, 58), 1.0f, false},
                            {"Panorama_far02", 2600, -200, 520, 4, 0, 2 * kPi, 4102, Rgb(26, 33, 50), 0.9f, false},
                            {"Panorama_near01", 1100, -160, 170, 5, 0, 2 * kPi, 4103, Rgb(17, 22, 32), 0.8f, false},
                            {"Panorama_city01", 1500, -40, 120, 2, 2.2f, 3.3f, 4104, Rgb(20, 24, 34), 0.45f, true}};
    for (const Layer& layer : layers) {
        const std::string texture = std::string(layer.name) + ".png";
        pack.Texture(texture, HillsTexture(layer.seed, layer.colour, layer.roughness, layer.town));
        ScenePack::Material* material = pack.Unlit(layer.name, {texture}, true, false);
        // Wrapping lets the texture repeat around the ring, while clamping keeps its bottom row
        // from bleeding in along the top edge.
        material->mutable_texturemap(0)->set_addressmodes(
            PackWriter::AddressModes(D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, true));
        CMeshBuilder ring = Ring(layer.radius, layer.low, layer.high, layer.repeats, layer.from, layer.to);
        pack.Mesh(*pack.Object(layer.name, "", identity), layer.name, ring);
    }

    // Cloud planes: high thin cirrostratus, a sheet of altostratus, cumulus lower down.
    for (int kind = 0; kind < 3; ++kind) {
        const std::string texture = "Cloud0" + std::to_string(kind + 1) + ".png";
        pack.Texture(texture, CloudTexture(4201 + unsigned(kind), kind == 2 ? 0.2f : 0.9f));
    }
    pack.Unlit("Clouds_cirrostratus", {"Cloud01.png"}, true, true);
    pack.Unlit("Clouds_altostratus", {"Cloud02.png"}, true, true);
    pack.Unlit("Clouds_cumulus", {"Cloud03.png"}, true, true);
    // Each cloud takes five values, whatever its kind, in separate statements, so the order of the
    // draws is fixed and the same seed gives the same sky.
    CRandom random(4301);
    const D3DXVECTOR3 moon = MoonDirection();
    const float moonAzimuth = std::atan2(moon.y, moon.x);
    for (const std::string& name : CloudNames()) {
        // rfind from position 0 can match nowhere but at the start, so this tests for a prefix.
        // Names with neither prefix count as cumulus.
        const bool cirro = name.rfind("cirro", 0) == 0, alto = name.rfind("Alto", 0) == 0;
        const float height = cirro  ? random.Range(1500, 1900)
                             : alto ? random.Range(1100, 1300)
                                    : random.Range(650, 950);
        // Clouds gather away from the moon, so its disc stays clear.
        const float azimuth = moonAzimuth + random.Range(0.7f, 2 * kPi - 0.7f);
        // The azimuth just drawn is at least 0.7 radians, about 40 degrees, from the moon's on
        // either side. That holds for the cloud's centre, not for its ends.
        const float distance = random.Range(1200, 3200);
        const float length = cirro ? random.Range(1400, 2200) : random.Range(500, 1100);
        const float width = length * random.Range(0.35f, 0.6f);
        CMeshBuilder plane;
        const float x = std::cos(azimuth) * distance, y = std::sin(azimuth) * distance;
        // A quarter turn from the azimuth: the cloud's long axis lies across the line of sight
        // from the origin.
        const float c = std::cos(azimuth + kPi / 2), s = std::sin(azimuth + kPi / 2);
        // Half the length and half the width as level vectors, v pointing back towards the origin.
        // The corners are the centre plus or minus these.
        const D3DXVECTOR3 u(c * length / 2, s * length / 2, 0), v(-s * width / 2, c * width / 2, 0);
        const D3DXVECTOR3 centre(x, y, height);
        // Seen from below.
        plane.Quad(centre - u - v, centre - u + v, centre + u + v, centre + u - v);
        pack.Mesh(*pack.Object(name, "", identity),
                  cirro  ? "Clouds_cirrostratus"
                  : alto ? "Clouds_altostratus"
                         : "Clouds_cumulus",
                  plane);
    }

    // The moon, its halo and its glow, low in the south-south-east.
    pack.Texture("Moon.png", MoonTexture());
    pack.Texture("Moon_halo.png", GlowTexture(Rgb(150, 170, 210)));
    pack.Texture("Moon_glow.png", GlowTexture(Rgb(90, 100, 130)));
    pack.Unlit("Moon", {"Moon.png"}, true, true);
    pack.Unlit("Moon_halo", {"Moon_halo.png"}, true, true);
    pack.Unlit("Moon_glow", {"Moon_glow.png"}, true, true);
    // The three cards share a direction but are 20 apart in distance, so they do not fight for
    // depth; the glow is nearest, then the halo, then the disc. Sizes are half widths, so the disc
    // is 140 across.
    pack.Mesh(*pack.Object("Moon", "", identity), "Moon", Facing(moon, kMoonDistance, 70));
    pack.Mesh(*pack.Object("bb2_Moon_halo_01", "", identity), "Moon_halo", Facing(moon, kMoonDistance - 20, 600));
    pack.Mesh(*pack.Object("Moon_01", "", identity), "Moon_glow", Facing(moon, kMoonDistance - 40, 260));

    // The moonlight: a directional light shining from the moon (lights point along their local -z).
    ScenePack::Light* light = PackWriter::AddLight(pack.m_Scene, "MoonLight", ScenePack::Light::DIRECTIONAL,
                                                   D3DXCOLOR(150 / 255.0f, 170 / 255.0f, 210 / 255.0f, 1),
                                                   D3DXCOLOR(0.6f, 0.66f, 0.8f, 1), D3DXCOLOR(0, 0, 0, 1));
    D3DXVECTOR3 side, up;
    const D3DXVECTOR3 z(0, 0, 1);
    // The same axes as in Facing, so the moon must not stand at the zenith here either.
    D3DXVec3Cross(&side, &z, &moon);
    D3DXVec3Normalize(&side, &side);
    D3DXVec3Cross(&up, &moon, &side);
    const D3DXVECTOR3 at = moon * kMoonDistance;
    // The rows are the light's x, y and z axes and its position. With z pointing at the moon,
    // local -z runs from the moon to the origin. The position has no effect on a directional
    // light's shading.
    D3DXMATRIX frame(side.x, side.y, side.z, 0, up.x, up.y, up.z, 0, moon.x, moon.y, moon.z, 0, at.x, at.y, at.z, 1);
    PackWriter::AddMatrixFrame(*light->mutable_object(), 0, frame);
    // A faint blue for what the moonlight does not reach.
    PackWriter::SetColor(pack.m_Scene.mutable_environment()->mutable_ambient(),
                         D3DXCOLOR(20 / 255.0f, 28 / 255.0f, 48 / 255.0f, 1));
}

} // namespace Valley
