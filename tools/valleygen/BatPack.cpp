#include "BatPack.h"

#include "Buildings.h"
#include "Lighting.h"
#include "Noise.h"
#include "Textures.h"

#include <cmath>

namespace Valley {

namespace {

// 19 frames at 30 per second: 0..600 ms, the last pose equal to the first.
constexpr int kFrames = 19;

// The wing's outline from the shoulder out, (x, y) at rest: 0.2 m to the tip, 0.4 m across.
const D3DXVECTOR2 kWingOutline[] = {{0.03f, 0.04f},  {0.09f, 0.06f},  {0.2f, 0.02f},  {0.15f, -0.03f},
                                    {0.12f, -0.07f}, {0.07f, -0.05f}, {0.03f, -0.06f}};

CMeshBuilder Pose(float phase)
{
    CMeshBuilder bat;
    Rock(bat, {0, 0, 0}, {0.025f, 0.06f, 0.025f}, 7101);
    Rock(bat, {0, 0.065f, 0.005f}, {0.018f, 0.02f, 0.018f}, 7102);
    // The beat: inner wing and outer wing fold by different angles.
    const float beat = std::sin(2 * kPi * phase);
    const float inner = 0.75f * beat, outer = 1.1f * beat + 0.15f;
    for (float side : {-1.0f, 1.0f}) {
        CMeshBuilder wing;
        const uint16_t root = wing.Add({side * 0.02f, 0, 0}, {0, 0, 1}, 0.5f, 0.5f);
        for (const D3DXVECTOR2& p : kWingOutline) {
            const float x = p.x, reach = x - 0.02f;
            const float split = 0.08f;
            const float angle =
                reach < split ? inner * reach / split : inner + (outer - inner) * (reach - split) / 0.12f;
            const float z = (reach < split ? reach * std::sin(inner) * 0.5f
                                           : split * std::sin(inner) + (reach - split) * std::sin(angle));
            const float r = reach < split ? reach * std::cos(inner * 0.5f)
                                          : split * std::cos(inner) + (reach - split) * std::cos(angle);
            wing.Add({side * (0.02f + r), p.y, z}, {0, 0, 1}, 0.5f + side * x, 0.5f + p.y);
        }
        const int count = int(std::size(kWingOutline));
        for (int i = 0; i + 1 < count; ++i) {
            const uint16_t a = root, b = uint16_t(1 + i), c = uint16_t(2 + i);
            // Both sides of the membrane.
            wing.Triangle(a, b, c);
            wing.Triangle(a, c, b);
        }
        bat.Append(wing);
    }
    for (Vertex& v : bat.m_Vertices)
        v.lightU = 0.45f, v.lightV = 0.02f;
    return bat;
}

} // namespace

void AddBat(CValleyPack& pack)
{
    pack.Texture(kLightRamp, CLighting::Ramp());
    pack.Texture("Bat.png", BatTexture());
    pack.Lit("Bat_skin", "Bat.png")->set_twosided(true);
    ScenePack::GeomObject* bat = pack.Object("Bird01", "", Translation(0, 0, 0));
    for (int f = 0; f < kFrames; ++f) {
        const int time = int(std::lround(double(f) * 1000.0 / 30.0));
        pack.MeshFrame(*bat, time, "Bat_skin", Pose(float(f % (kFrames - 1)) / float(kFrames - 1)));
    }
    pack.m_Scene.set_metadata(R"({"exporter": "valleygen", "wingspan_m": 0.4})");
}

} // namespace Valley
