/*
 * Sets out the valley's eight fires from one table that two passes read. PlanFire turns each entry
 * into a warm light, so it has to run before any mesh that should show that glow is baked. AddFire
 * then makes the flame and halo cards, which carry their own unlit glow, and the solid things that
 * burn, which are baked like other props. Both passes take a fire's position from Foot, which
 * keeps light, card and pole in line.
 */
#include "Fire.h"

#include "Buildings.h"
#include "Layout.h"
#include "Noise.h"
#include "Textures.h"

#include <string>
#include <vector>

namespace Valley {

namespace {

// The file names hold "Flame0" plus the index, so the two-digit numbering holds up to ten frames.
constexpr int kFlameFrames = 8;

struct Flame {
    const char* name;
    const char* halo;
    float x, y, height; // height of the flame's foot over the ground
    float size;
};
// Candles on window sills and the graveyard's stones, torches at the barn and the graveyard gate.
const Flame kFlames[] = {
    {"bb_Candle_flame01", "bb2_Halo_candle01", kHouses[0].x - 2.0f, kHouses[0].y - 3.4f, 1.05f, 0.18f},
    {"bb_Candle_flame02", "bb2_Halo_candle02", kHouses[1].x + 1.0f, kHouses[1].y - 3.6f, 1.05f, 0.18f},
    {"bb_Candle_flame03", "bb2_Halo_candle03", kGraveyard.x - 2.4f, kGraveyard.y - 0.2f, 0.9f, 0.16f},
    {"bb_Candle_flame04", "bb2_Halo_candle04", kGraveyard.x + 3.0f, kGraveyard.y + 3.4f, 0.9f, 0.16f},
    {"bb_Torch_flame01", "bb2_Halo_torch01", kBarn.x - 1.5f, kBarn.y - 6.0f, 2.2f, 0.45f},
    {"bb_Torch_flame02", "bb2_Halo_torch02", kGraveyard.x + 9.6f, kGraveyard.y - 2.0f, 2.0f, 0.45f},
    {"bb_Brazier_flame01", "bb2_Halo_brazier01", kCauldron.x, kCauldron.y, 0.05f, 0.6f},
    {"Bonfire_fire01", "bb2_Halo_bonfire01", kBonfire.x, kBonfire.y, 0.1f, 1.4f}};

// The table's height is relative to the site, so a fire follows the ground when its x or y
// changes.
D3DXVECTOR3 Foot(const Flame& flame) { return {flame.x, flame.y, SiteHeight(flame.x, flame.y) + flame.height}; }

} // namespace

void PlanFire(CLighting& lighting)
{
    // The light sits one size above the foot, the middle of a card two sizes high. A candle of
    // size 0.18 gets strength 0.40 and radius 2.58 m, the bonfire of size 1.4 gets 1.74 and 9.9 m.
    for (const Flame& flame : kFlames)
        lighting.AddWarmLight(Foot(flame) + D3DXVECTOR3(0, 0, flame.size), flame.size * 1.1f + 0.2f,
                              flame.size * 6 + 1.5f);
}

void AddFire(CValleyPack& pack, const CLighting& lighting)
{
    std::vector<std::string> frames;
    for (int f = 0; f < kFlameFrames; ++f) {
        const std::string name = "Flame0" + std::to_string(f) + ".png";
        pack.Texture(name, FlameFrame(f, kFlameFrames));
        frames.push_back(name);
    }
    pack.Unlit("Flame_candle", frames, true, true);
    pack.Unlit("Flame_torch", frames, true, true);
    pack.Unlit("Flame_bonfire", frames, true, true);
    pack.Texture("Glow_fire.png", GlowTexture(Rgb(255, 150, 60)));
    pack.Unlit("Halo_fire", {"Glow_fire.png"}, true, true);

    for (const Flame& flame : kFlames) {
        const D3DXVECTOR3 foot = Foot(flame);
        const D3DXMATRIX place = Translation(foot.x, foot.y, foot.z);
        const std::string name = flame.name;
        // The material follows from a case-sensitive search of the object's name, so renaming a
        // flame can change its look. The brazier matches neither word and burns with the bonfire's
        // material.
        const char* material = name.find("Candle") != std::string::npos  ? "Flame_candle"
                               : name.find("Torch") != std::string::npos ? "Flame_torch"
                                                                         : "Flame_bonfire";
        // A card facing south; the engine turns billboards to the camera.
        CMeshBuilder card;
        // w is half the width but h the full height: a torch of size 0.45 gets a card 0.54 m wide
        // and 0.9 m high, standing on the flame's foot.
        const float w = flame.size * 0.6f, h = flame.size * 2.0f;
        card.DoubleQuad({-w, 0, 0}, {w, 0, 0}, {w, 0, h}, {-w, 0, h});
        pack.Mesh(*pack.Object(name, "", place), material, card);
        CMeshBuilder halo;
        // The halo is a square centred 0.4 h above the foot, for a torch 3.15 m wide around a
        // point 0.36 m up. It is set 5 cm off the flame's plane so that the two cards don't
        // coincide.
        const float g = flame.size * 3.5f;
        halo.DoubleQuad({-g, -0.05f, h * 0.4f - g}, {g, -0.05f, h * 0.4f - g}, {g, -0.05f, h * 0.4f + g},
                        {-g, -0.05f, h * 0.4f + g});
        pack.Mesh(*pack.Object(flame.halo, "", place), "Halo_fire", halo);
    }

    // What burns: torch poles, candle stubs, the bonfire's logs and stone ring.
    pack.Texture("Candle.png", SolidTexture(Rgb(210, 200, 170)));
    pack.Lit("Candle_wax", "Candle.png");
    // Poles, stubs and logs are built straight in world coordinates, so they are baked and placed
    // with the identity.
    const D3DXMATRIX identity = Translation(0, 0, 0);
    CMeshBuilder poles, candles;
    for (const Flame& flame : kFlames) {
        const D3DXVECTOR3 foot = Foot(flame);
        const std::string name = flame.name;
        // A pole starts 0.3 m under the ground, which hides its end on a slope, and reaches up to
        // the flame's foot. A candle stub is the 16 cm just below its flame. The bonfire and the
        // brazier get neither.
        if (name.find("Torch") != std::string::npos)
            poles.Cylinder({foot.x, foot.y, foot.z - flame.height - 0.3f}, 0.06f, 0.08f, flame.height + 0.3f, 6);
        else if (name.find("Candle") != std::string::npos)
            candles.Cylinder({foot.x, foot.y, foot.z - 0.16f}, 0.04f, 0.04f, 0.16f, 8);
    }
    lighting.Bake(poles, identity);
    lighting.Bake(candles, identity);
    pack.Mesh(*pack.Object("Torch_poles01", "", identity), "Wood_planks", poles);
    pack.Mesh(*pack.Object("Candles01", "", identity), "Candle_wax", candles);

    CMeshBuilder logs;
    const D3DXVECTOR3 fire(kBonfire.x, kBonfire.y, SiteHeight(kBonfire.x, kBonfire.y));
    // The fixed seed gives the same bonfire on every run. Logs and stones draw from this one
    // generator in turn, so adding a log also reshapes the stones.
    CRandom random(5101);
    for (int i = 0; i < 7; ++i) {
        CMeshBuilder log;
        log.Cylinder({0, 0, 0}, 0.12f, 0.1f, 1.4f, 6, 1.0f);
        D3DXMATRIX lean;
        D3DXMatrixRotationY(&lean, -0.5f - random.Range(0, 0.3f));
        // Row vectors apply the matrices from left to right: tilt, move out, turn to one of seven
        // directions, place. The tilt leans the top towards the middle: at -0.5 radians a 1.4 m
        // log shifts its top by 0.67 m, almost cancelling the 0.7 m offset, so the logs meet over
        // the fire.
        log.Transform(lean * Translation(0.7f, 0, 0) * RotationZ(2 * kPi * float(i) / 7) *
                      Translation(fire.x, fire.y, fire.z - 0.1f));
        logs.Append(log);
    }
    for (int i = 0; i < 9; ++i) {
        const float a = 2 * kPi * float(i) / 9;
        Rock(logs, fire + D3DXVECTOR3(std::cos(a) * 1.3f, std::sin(a) * 1.3f, 0.05f), {0.3f, 0.25f, 0.2f},
             random.Next());
    }
    lighting.Bake(logs, identity);
    pack.Mesh(*pack.Object("Bonfire_logs01", "", identity), "Barn_wood", logs);
}

} // namespace Valley
