/*
 * Models windmills and small wind wheels from two constant tables and packs them with baked light.
 * PlanMills belongs before AddMills: it enters the towers as occluders in the lighting, which
 * AddMills then only reads. Each tower or pole is an object in the world, and its rotor is a child
 * object whose local x is the axle. The first two mills also get a projector camera on the moon's
 * side of the hub and a ground patch where the shadow lands, both worked out from the same hub
 * position.
 */
#include "Mills.h"

#include "Buildings.h"
#include "Layout.h"
#include "Noise.h"
#include "Terrain.h"
#include "Textures.h"

#include <cmath>
#include <string>

namespace Valley {

namespace {

// Measured before the mill's scale is applied: the wooden part ends and the cap begins here.
constexpr float kTowerHeight = 9.0f;
// The axle leaves the cap towards the mill's local -y, this far from the tower's axis.
constexpr float kHubOut = 2.9f;

// One windmill. The name is also the rotor's parent, and the scale applies to tower and rotor
// alike.
struct Mill {
    const char* name;
    const char* rotor;
    Site site;
    float scale;
};
// The order matters: AddMills gives the first two entries the shadow projectors. Mill_03 is
// singled out by its name instead.
constexpr Mill kMills[] = {{"Mill_01", "Rotor01", kMill01, 1.0f},
                           {"Mill_02", "Rotor04", kMill02, 1.0f},
                           {"Mill_03", "Rotor06", kMill03, 0.9f},
                           {"Mill_04", "Rotor07", {-132.0f, 96.0f, 2.2f}, 1.1f}};

// Wind wheels of the farm pumps and the barn's small fast wheel: pole position, height, radius.
struct Wheel {
    // Object name of the stand, used again as the rotor's parent.
    const char* pole;
    const char* rotor;
    Site site;
    // The height is that of the axle above the ground, and the radius is the blades' reach from
    // it.
    float height, radius;
};
constexpr Wheel kWheels[] = {{"Windpump01", "Rotor02", {62.0f, 22.0f, 2.6f}, 7.0f, 1.5f},
                             {"Windpump02", "Rotor03", {-54.0f, -54.0f, 0.8f}, 6.5f, 1.4f},
                             {"Windpump03", "Rotor05", {88.0f, -24.0f, 1.4f}, 4.5f, 0.7f}};

D3DXVECTOR3 Hub(const Mill& mill)
{
    D3DXVECTOR3 hub;
    // The scale is applied by hand because place holds none. The result is the world position of
    // the rotor's pivot as AddMill sets it up.
    const D3DXVECTOR3 local(0, -kHubOut * mill.scale, kMillHubHeight * mill.scale);
    const D3DXMATRIX place = Place(mill.site.x, mill.site.y, SiteHeight(mill.site.x, mill.site.y), mill.site.angle);
    return *D3DXVec3TransformCoord(&hub, &local, &place);
}

// Four sails in the rotor's y-z plane (its x is the axle): stocks and lattice cards.
void Sails(CMeshBuilder& front, CMeshBuilder& back, CMeshBuilder& stocks, float radius)
{
    for (int arm = 0; arm < 4; ++arm) {
        // The arms stand a quarter turn apart; the extra 0.3 radians keeps them off the upright
        // and level positions at rest.
        const float a = kPi / 2 * float(arm) + 0.3f;
        // along x side is +x, so a quad running outwards first and then towards side faces away
        // from the mill.
        const D3DXVECTOR3 along(0, std::cos(a), std::sin(a)), side(0, -std::sin(a), std::cos(a));
        const D3DXVECTOR3 x(0.12f, 0, 0);
        stocks.Quad(along * 0.2f - side * 0.12f + x, along * radius - side * 0.1f + x, along * radius + side * 0.1f + x,
                    along * 0.2f + side * 0.12f + x, 1, 4);
        // The sail starts 1.6 out from the axle and lies on one side of its stock, as wide as 0.24
        // of the radius. At half of x it sits just behind the stock.
        const D3DXVECTOR3 a0 = along * 1.6f, a1 = along * radius, s = side * (radius * 0.24f);
        // The front faces +x, away from the mill.
        front.Quad(a0 + s + x * 0.5f, a0 + x * 0.5f, a1 + x * 0.5f, a1 + s + x * 0.5f, 1, 1);
        // The same corners wound the other way, in the same plane as the front.
        back.Quad(a0 + x * 0.5f, a0 + s + x * 0.5f, a1 + s + x * 0.5f, a1 + x * 0.5f, 1, 1);
    }
    // The hub block is centred on the axle in y and z. Its half size of 0.35 covers the stocks'
    // inner ends, which begin 0.2 out.
    stocks.Box({-0.1f, 0, -0.35f}, {0.5f, 0.7f, 0.7f}, 1.0f);
}

void AddMill(CValleyPack& pack, const CLighting& lighting, const Mill& mill)
{
    const float ground = SiteHeight(mill.site.x, mill.site.y);
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, mill.scale, mill.scale, mill.scale);
    // Scaling comes first, about the mill's own origin; after Place it would scale the site's
    // position too.
    const D3DXMATRIX place = scale * Place(mill.site.x, mill.site.y, ground, mill.site.angle);
    ScenePack::GeomObject* tower = pack.Object(mill.name, "", place);
    CMeshBuilder stone, wood, roof;
    // Starts 1 below the ground so that no gap shows on a slope, and ends at height 3 with radius
    // 3.0, where the wood takes over with the same radius.
    stone.Cylinder({0, 0, -1.0f}, 3.4f, 3.0f, 4.0f, 8, 2.0f, false);
    wood.Cylinder({0, 0, 3.0f}, 3.0f, 2.3f, kTowerHeight - 3.0f, 8, 2.0f, false);
    wood.Box({0, -2.9f, 0}, {1.2f, 0.3f, 2.2f}, 1.0f);
    // Radius 2.8 over the wood's 2.3 leaves the thatch overhanging by 0.5.
    roof.Cylinder({0, 0, kTowerHeight}, 2.8f, 0.05f, 3.4f, 8, 1.5f, false);
    roof.Box({0, -2.0f, kTowerHeight + 0.6f}, {1.3f, 1.6f, 1.3f}, 1.0f);
    const D3DXMATRIX world = place;
    // Baking comes before packing because the light is stored in the vertices themselves.
    lighting.Bake(stone, world);
    lighting.Bake(wood, world);
    lighting.Bake(roof, world);
    pack.Mesh(*tower, "Mill_stone", stone);
    pack.Mesh(*tower, "Mill_wood", wood);
    pack.Mesh(*tower, "Roof_thatch", roof);

    // The rotor: pivot at the hub, local x along the axle (out of the cap, towards -y).
    const D3DXMATRIX rotorLocal = RotationZ(-kPi / 2) * Translation(0, -kHubOut, kMillHubHeight);
    CMeshBuilder front, back, stocks;
    // The radius is unscaled, since the rotor inherits the tower's scale through its parent.
    Sails(front, back, stocks, kRotorRadius);
    // From rotor space to tower space to the world. The quarter turn takes local x to the tower's
    // -y.
    const D3DXMATRIX rotorWorld = rotorLocal * world;
    // The light is worked out for the rotor at rest and then turns with the sails.
    lighting.Bake(front, rotorWorld, 0.6f);
    lighting.Bake(back, rotorWorld, 0.6f);
    lighting.Bake(stocks, rotorWorld, 0.6f);
    ScenePack::GeomObject* rotor = pack.Object(mill.rotor, mill.name, rotorLocal);
    pack.Mesh(*rotor, "Rotor_wood", stocks);
    // The name is a plain character pointer, so it is made a string to compare the text and not
    // the address.
    if (std::string(mill.name) == "Mill_03") {
        // The third mill's sails are an object of their own, drawn unblended.
        ScenePack::GeomObject* sails = pack.Object("Mill_sails03", mill.rotor, Translation(0, 0, 0));
        // The sails hang on the rotor with an identity placement, so they turn with it and the
        // light baked in rotor space still fits.
        pack.Mesh(*sails, "Lightmap_front_sails", front);
        pack.Mesh(*sails, "Lightmap_back_sails", back);
    } else {
        pack.Mesh(*rotor, "Lightmap_front_sails", front);
        pack.Mesh(*rotor, "Lightmap_back_sails", back);
    }
}

void AddWheel(CValleyPack& pack, const CLighting& lighting, const Wheel& wheel)
{
    const float ground = SiteHeight(wheel.site.x, wheel.site.y);
    const D3DXMATRIX place = Place(wheel.site.x, wheel.site.y, ground, wheel.site.angle);
    CMeshBuilder pole;
    for (float side : {-1.0f, 1.0f}) {
        // Legs start 0.5 below the ground and end exactly at the axle's height.
        pole.Box({side * 0.5f, 0.35f, -0.5f}, {0.12f, 0.12f, wheel.height + 0.5f}, 1.0f);
        pole.Box({side * 0.5f, -0.35f, -0.5f}, {0.12f, 0.12f, wheel.height + 0.5f}, 1.0f);
    }
    pole.Box({0, 0, wheel.height - 0.2f}, {1.2f, 0.9f, 0.3f}, 1.0f);
    // The beam runs from y -0.2 back to 1.4, where the next box stands upright on the side
    // opposite the rotor.
    pole.Box({0, 0.6f, wheel.height - 0.1f}, {0.06f, 1.6f, 0.06f}, 1.0f);
    pole.Box({0, 1.4f, wheel.height - 0.4f}, {0.04f, 0.04f, 0.7f}, 1.0f);
    lighting.Bake(pole, place);
    pack.Mesh(*pack.Object(wheel.pole, "", place), "Wood_planks", pole);

    CMeshBuilder blades;
    const int count = 12;
    for (int i = 0; i < count; ++i) {
        const float a = 2 * kPi * float(i) / count;
        const D3DXVECTOR3 along(0, std::cos(a), std::sin(a)), side(0, -std::sin(a), std::cos(a));
        const D3DXVECTOR3 tilt(0.08f, 0, 0);
        // The tilt moves one outer corner 0.08 forwards and the other 0.08 back, so the tip is
        // pitched by about 24 degrees while the root stays flat.
        blades.DoubleQuad(along * 0.3f - side * 0.05f, along * wheel.radius - side * 0.18f + tilt,
                          along * wheel.radius + side * 0.18f - tilt, along * 0.3f + side * 0.05f);
    }
    blades.Box({-0.15f, 0, -0.15f}, {0.3f, 0.3f, 0.3f}, 1.0f);
    // The axle's pivot is 0.6 in front of the centre, which clears the legs, whose front faces are
    // at 0.41.
    const D3DXMATRIX local = RotationZ(-kPi / 2) * Translation(0, -0.6f, wheel.height);
    lighting.Bake(blades, local * place, 0.6f);
    pack.Mesh(*pack.Object(wheel.rotor, wheel.pole, local), "Rotor_iron", blades);
}

// A patch hugging the ground where the rotor's shadow falls, along the moon's azimuth.
void AddShadowCatcher(CValleyPack& pack, const std::string& name, const D3DXVECTOR3& hub)
{
    const D3DXVECTOR3 moon = MoonDirection();
    // Distance along the moonbeam from the hub to the ground, taken as level at the height below
    // the hub. A hub 10 up with moon.z 0.5 gives 20. The moon must be above the horizon.
    const float reach = (hub.z - TerrainHeight(hub.x, hub.y)) / moon.z;
    const D3DXVECTOR2 centre(hub.x - moon.x * reach, hub.y - moon.y * reach);
    D3DXVECTOR2 along(moon.x, moon.y);
    D3DXVec2Normalize(&along, &along);
    const D3DXVECTOR2 across(-along.y, along.x);
    const float halfLength = 24.0f, halfWidth = 11.0f;
    // 16 cells make 17 x 17 vertices, one every 1.375 m across and 3 m along, close enough to
    // follow the terrain.
    const int cells = 16;
    CMeshBuilder patch;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const float s = -1 + 2 * float(i) / cells, t = -1 + 2 * float(j) / cells;
            const D3DXVECTOR2 p = centre + across * (s * halfWidth) + along * (t * halfLength);
            // Raised by 0.04 so that the patch does not fight with the terrain for depth.
            patch.Add({p.x, p.y, TerrainHeight(p.x, p.y) + 0.04f}, {0, 0, 1}, (s + 1) / 2, (t + 1) / 2);
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const uint16_t a = uint16_t(j * (cells + 1) + i), b = uint16_t(a + 1);
            // One row holds cells + 1 vertices, so d is a's neighbour along the beam.
            const uint16_t d = uint16_t(a + cells + 1), c = uint16_t(d + 1);
            // across x along points down: wind the other way so the front faces up.
            patch.Triangle(a, c, b);
            patch.Triangle(a, d, c);
        }
    // The vertices are already in world coordinates, hence the identity placement.
    pack.Mesh(*pack.Object(name, "", Translation(0, 0, 0)), "Shadow_catcher", patch);
}

} // namespace

// The inverse of a look-at view takes camera space to the world with +z forwards; negating that
// axis row makes -z the viewing direction. The eye must differ from the target and must not be
// straight above or below it, as the up vector would then be parallel to the view.
D3DXMATRIX CameraPlacement(const D3DXVECTOR3& eye, const D3DXVECTOR3& target)
{
    D3DXMATRIX view, placement;
    const D3DXVECTOR3 up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &eye, &target, &up);
    D3DXMatrixInverse(&placement, nullptr, &view);
    for (int c = 0; c < 4; ++c)
        placement.m[2][c] = -placement.m[2][c];
    return placement;
}

void PlanMills(CLighting& lighting)
{
    for (const Mill& mill : kMills) {
        const float ground = SiteHeight(mill.site.x, mill.site.y);
        // A square that ignores the site's angle, its half width between the stone's radii of 3.4
        // and 3.0. For the scale 0.9 it is 2.88, and the box's top is 9.9 above the ground.
        const float r = 3.2f * mill.scale;
        lighting.AddBoxOccluder({mill.site.x - r, mill.site.y - r, ground - 1},
                                {mill.site.x + r, mill.site.y + r, ground + (kTowerHeight + 2) * mill.scale});
    }
}

void AddMills(CValleyPack& pack, const CLighting& lighting)
{
    pack.Texture("Sail.png", SailTexture());
    pack.Texture("White.png", SolidTexture({1, 1, 1, 1}));
    pack.Lit("Mill_stone", "Stone.png");
    pack.Lit("Mill_wood", "Wood.png");
    // The rotors are not in the ground fog: materials of their own, as a shared one would be fogged on both.
    pack.Lit("Rotor_wood", "Wood.png");
    pack.Lit("Rotor_iron", "Iron.png");
    // The blades: tinted by world height by their effect, over the baked light.
    pack.Lit("Lightmap_front_sails", "Sail.png")->set_twosided(false);
    // Front and back sails share a plane, so both are one-sided: culling leaves just the one
    // facing the viewer, and they do not flicker against each other.
    pack.Lit("Lightmap_back_sails", "Sail.png")->set_twosided(false);
    ScenePack::Material* catcher = pack.Plain("Shadow_catcher");
    PackWriter::AddTextureMap(*catcher, "Diffuse", 0, {"White.png"});
    for (const Mill& mill : kMills)
        AddMill(pack, lighting, mill);
    for (const Wheel& wheel : kWheels)
        AddWheel(pack, lighting, wheel);

    // The rotor shadows of the two near mills: projectors on the moon-to-hub line.
    for (int n = 1; n <= 2; ++n) {
        const Mill& mill = kMills[n - 1];
        const D3DXVECTOR3 hub = Hub(mill);
        // With a field of view of 0.6 radians from 30 away, the projector covers a square about
        // 18.6 wide at the hub, and the far plane at 200 leaves room for the ground behind it.
        const D3DXVECTOR3 eye = hub + MoonDirection() * 30.0f;
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, 0.6f, 1.0f, 1.0f, 200.0f);
        const std::string suffix = n == 1 ? "01" : "02";
        ScenePack::Camera* camera =
            PackWriter::AddCamera(pack.m_Scene, "Camera_shadow_projector_" + suffix, projection);
        PackWriter::AddMatrixFrame(*camera->mutable_object(), 0, CameraPlacement(eye, hub));
        AddShadowCatcher(pack, std::string(mill.name) + "_shadow_catcher", hub);
    }
}

} // namespace Valley
