#include "Vegetation.h"

#include "Buildings.h"
#include "Layout.h"
#include "Noise.h"
#include "Terrain.h"
#include "Textures.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Valley {

namespace {

struct Tree {
    D3DXVECTOR3 base;
    float height, crownRadius;
    bool tall;
};

struct Grove {
    float x, y, spread;
    int trees;
};
constexpr Grove kGroves[] = {{-72, 14, 10, 5}, {-106, -54, 10, 4}, {-20, -58, 10, 3}, {66, -46, 10, 4},
                             {90, 28, 12, 5},  {24, 66, 10, 4},    {-54, 70, 12, 5},  {-100, 30, 14, 5},
                             {58, 70, 10, 3},  {-6, -46, 6, 2}};

bool FarFromSites(float x, float y)
{
    auto far = [&](float sx, float sy, float r) { return (x - sx) * (x - sx) + (y - sy) * (y - sy) > r * r; };
    for (const Site& house : kHouses)
        if (!far(house.x, house.y, 9))
            return false;
    return far(kBarn.x, kBarn.y, 12) && far(kMill01.x, kMill01.y, 12) && far(kMill02.x, kMill02.y, 12) &&
           far(kGraveyard.x, kGraveyard.y, 12) && far(kWell.x, kWell.y, 5) && far(kCauldron.x, kCauldron.y, 5) &&
           far(kBonfire.x, kBonfire.y, 6);
}

std::vector<std::vector<Tree>> GroveTrees()
{
    std::vector<std::vector<Tree>> groves;
    CRandom random(3101);
    for (const Grove& grove : kGroves) {
        std::vector<Tree>& trees = groves.emplace_back();
        for (int attempt = 0; attempt < 60 && int(trees.size()) < grove.trees; ++attempt) {
            const float x = grove.x + random.Range(-grove.spread, grove.spread);
            const float y = grove.y + random.Range(-grove.spread, grove.spread);
            const float height = random.Range(6.5f, 10.0f);
            const float crown = random.Range(3.2f, 4.4f);
            const bool tall = random.Unit() < 0.25f;
            if (LakeDistance(x, y) < 1.35f || !FarFromSites(x, y))
                continue;
            bool crowded = false;
            for (const Tree& other : trees)
                crowded = crowded || std::hypot(other.base.x - x, other.base.y - y) < 4.5f;
            if (!crowded)
                trees.push_back(
                    {{x, y, TerrainHeight(x, y)}, tall ? height * 1.3f : height, tall ? crown * 0.7f : crown, tall});
        }
    }
    return groves;
}

D3DXVECTOR3 CrownCentre(const Tree& tree)
{
    return tree.base + D3DXVECTOR3(0, 0, tree.height - tree.crownRadius * 0.6f);
}

D3DXVECTOR3 CrownRadii(const Tree& tree)
{
    return tree.tall ? D3DXVECTOR3(tree.crownRadius, tree.crownRadius, tree.crownRadius * 2.0f)
                     : D3DXVECTOR3(tree.crownRadius * 1.1f, tree.crownRadius * 1.1f, tree.crownRadius);
}

void Trunk(CMeshBuilder& mesh, const Tree& tree, CRandom& random)
{
    mesh.Cylinder(tree.base - D3DXVECTOR3(0, 0, 0.4f), 0.34f, 0.14f, tree.height * 0.75f, 7, 1.5f, false);
    // A few branches leaning out into the crown.
    for (int b = 0; b < 4; ++b) {
        CMeshBuilder branch;
        const float length = tree.crownRadius * random.Range(0.7f, 1.0f);
        branch.Cylinder({0, 0, 0}, 0.11f, 0.04f, length, 5, 1.0f, false);
        D3DXMATRIX lean, turn;
        D3DXMatrixRotationY(&lean, random.Range(0.6f, 1.1f));
        D3DXMatrixRotationZ(&turn, float(b) * kPi / 2 + random.Range(-0.4f, 0.4f));
        const float z = tree.height * random.Range(0.45f, 0.7f);
        branch.Transform(lean * turn * Translation(tree.base.x, tree.base.y, tree.base.z + z));
        mesh.Append(branch);
    }
}

// Leaf cards scattered through an ellipsoid, each turned its own way.
void Cards(CMeshBuilder& mesh, const D3DXVECTOR3& centre, const D3DXVECTOR3& radii, int count, float size,
           CRandom& random)
{
    for (int i = 0; i < count; ++i) {
        D3DXVECTOR3 p;
        do {
            p = {random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1)};
        } while (D3DXVec3LengthSq(&p) > 1);
        const D3DXVECTOR3 at(centre.x + p.x * radii.x, centre.y + p.y * radii.y, centre.z + p.z * radii.z);
        const float yaw = random.Range(0, 2 * kPi), pitch = random.Range(-0.5f, 0.5f);
        const D3DXVECTOR3 u(std::cos(yaw) * size / 2, std::sin(yaw) * size / 2, 0);
        const D3DXVECTOR3 v(-std::sin(yaw) * std::sin(pitch) * size / 2, std::cos(yaw) * std::sin(pitch) * size / 2,
                            std::cos(pitch) * size / 2);
        mesh.DoubleQuad(at - u - v, at + u - v, at + u + v, at - u + v);
    }
}

} // namespace

void PlanVegetation(CLighting& lighting)
{
    for (const auto& grove : GroveTrees())
        for (const Tree& tree : grove) {
            const D3DXVECTOR3 radii = CrownRadii(tree);
            lighting.AddSphereOccluder(CrownCentre(tree), (radii.x + radii.z) * 0.4f);
            if (tree.tall)
                lighting.AddSphereOccluder(CrownCentre(tree) + D3DXVECTOR3(0, 0, radii.z * 0.5f), radii.x * 0.8f);
        }
}

void AddVegetation(CValleyPack& pack, const CLighting& lighting)
{
    pack.Texture("Bark.png", BarkTexture());
    pack.Texture("Leaves.png", LeavesTexture(3201, Rgb(62, 80, 50)));
    pack.Texture("Manzanita.png", LeavesTexture(3202, Rgb(84, 72, 56)));
    pack.Texture("GrassCard.png", GrassCardTexture());
    pack.Lit("Tree_bark", "Bark.png");
    pack.LitAlpha("Tree_leaves", "Leaves.png");
    pack.LitAlpha("Manzanita_leaves", "Manzanita.png");
    pack.LitAlpha("Grass_blades", "GrassCard.png");
    const D3DXMATRIX identity = Translation(0, 0, 0);

    CRandom random(3301);
    int n = 0;
    for (const auto& grove : GroveTrees()) {
        if (grove.empty())
            continue;
        ++n;
        CMeshBuilder trunks, leaves;
        for (const Tree& tree : grove) {
            Trunk(trunks, tree, random);
            CMeshBuilder crown;
            Cards(crown, CrownCentre(tree), CrownRadii(tree), tree.tall ? 48 : 60, 3.0f, random);
            lighting.BakeFromCentre(crown, identity, CrownCentre(tree));
            leaves.Append(crown);
        }
        lighting.Bake(trunks, identity);
        pack.Mesh(*pack.Object(Numbered("Tree", n, "_trunk"), "", identity), "Tree_bark", trunks);
        pack.Mesh(*pack.Object(Numbered("Tree", n, "_leaves"), "", identity), "Tree_leaves", leaves);
    }

    // Manzanita shrubs at the feet of the groves and along the paths.
    const D3DXVECTOR2 shrubs[] = {{-60, 10}, {-80, -30}, {58, -40}, {84, 20}, {-36, 62}, {6, 62}, {-30, -44}, {70, 40}};
    n = 0;
    for (const D3DXVECTOR2& at : shrubs) {
        if (LakeDistance(at.x, at.y) < 1.3f || !FarFromSites(at.x, at.y))
            continue;
        CMeshBuilder shrub;
        const D3DXVECTOR3 centre(at.x, at.y, TerrainHeight(at.x, at.y) + 0.7f);
        Cards(shrub, centre, {1.6f, 1.6f, 0.8f}, 16, 1.3f, random);
        lighting.BakeFromCentre(shrub, identity, centre - D3DXVECTOR3(0, 0, 0.5f));
        pack.Mesh(*pack.Object(Numbered("Manzanita_", ++n), "", identity), "Manzanita_leaves", shrub);
    }

    // Grass and reeds in four stretches of the shore.
    n = 0;
    for (int stretch = 0; stretch < 4; ++stretch) {
        CMeshBuilder grass;
        const float start = float(stretch) * kPi / 2 + 0.3f;
        for (int i = 0; i < 90; ++i) {
            const float angle = start + random.Range(0, 1.1f);
            const float reach = random.Range(1.02f, 1.25f);
            const float x = kLakeCentre.x + std::cos(angle) * kLakeRadii.x * reach;
            const float y = kLakeCentre.y + std::sin(angle) * kLakeRadii.y * reach;
            const float z = TerrainHeight(x, y);
            if (z < -0.2f || !FarFromSites(x, y))
                continue;
            const float yaw = random.Range(0, kPi), w = random.Range(0.8f, 1.4f) / 2, h = random.Range(0.6f, 1.2f);
            const D3DXVECTOR3 u(std::cos(yaw) * w, std::sin(yaw) * w, 0);
            const D3DXVECTOR3 base(x, y, z - 0.05f), up(0, 0, h);
            grass.DoubleQuad(base - u, base + u, base + u + up, base - u + up);
        }
        lighting.Bake(grass, identity, 0.5f);
        pack.Mesh(*pack.Object(Numbered("Grass", ++n), "", identity), "Grass_blades", grass);
    }
}

} // namespace Valley
