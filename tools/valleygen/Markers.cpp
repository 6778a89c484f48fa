#include "Markers.h"

#include "Buildings.h"
#include "Layout.h"
#include "Noise.h"
#include "Terrain.h"
#include "Textures.h"

namespace Valley {

namespace {

D3DXVECTOR3 Over(float x, float y, float height) { return {x, y, SiteHeight(x, y) + height}; }

// A bird sitting on the water: body, neck and head, pivot at the waterline.
CMeshBuilder WaterBird(float size, float neck)
{
    CMeshBuilder bird;
    Rock(bird, {0, 0, 0.05f * size}, {0.45f * size, 0.22f * size, 0.16f * size}, 6101);
    bird.Cylinder({0.32f * size, 0, 0.1f * size}, 0.05f * size, 0.04f * size, neck * size, 6, 1.0f);
    Rock(bird, {0.36f * size, 0, (0.1f + neck) * size}, {0.1f * size, 0.07f * size, 0.07f * size}, 6102);
    return bird;
}

} // namespace

void AddMarkers(CValleyPack& pack, const CLighting& lighting)
{
    // Sound emitters: the night's ambience at the lake, wind over the graves,
    // ravens in the trees by the graveyard, owls at the forest edge, wolves on the far hills.
    pack.Dummy("Dummy_sound_ambient", {kLakeCentre.x, kLakeCentre.y, 3});
    pack.Dummy("Dummy_sound_graveyard01", Over(kGraveyard.x, kGraveyard.y, 1.5f));
    pack.Dummy("Dummy_sound_ravens01", Over(-72, 14, 9));
    pack.Dummy("Dummy_sound_ravens02", Over(-106, -54, 8));
    pack.Dummy("Dummy_sound_owl01", Over(-54, 70, 8));
    pack.Dummy("Dummy_sound_owl02", Over(90, 28, 8));
    pack.Dummy("Dummy_sound_wolf01", Over(-190, 150, 4));
    pack.Dummy("Dummy_sound_wolf02", Over(200, -120, 4));
    // Exactly one metre apart: the sound's distance unit.
    pack.Dummy("Dummy_meter01", {0, -40, 2});
    pack.Dummy("Dummy_meter02", {1, -40, 2});
    // Firefly spots: over the meadow, in the reeds, by the well and the graveyard.
    pack.Dummy("Dummy_Firefly01", Over(-20, -24, 1.2f));
    pack.Dummy("Dummy_Firefly02", Over(-46, 14, 1.0f));
    pack.Dummy("Dummy_Firefly03", Over(40, 36, 1.0f));
    pack.Dummy("Dummy_Firefly04", Over(12, -40, 1.5f));
    pack.Dummy("Dummy_Firefly05", Over(-66, -10, 1.5f));

    pack.Texture("Feathers.png", SolidTexture(Rgb(200, 200, 196)));
    pack.Texture("DuckFeathers.png", SolidTexture(Rgb(90, 80, 64)));
    pack.Lit("Swan_feathers", "Feathers.png");
    pack.Lit("Duck_feathers", "DuckFeathers.png");
    struct Bird {
        const char* name;
        const char* material;
        float x, y, angle, size, neck;
    };
    for (const Bird& b : {Bird{"Duck01", "Duck_feathers", -30, 20, 0.4f, 0.8f, 0.2f},
                          Bird{"Swan01", "Swan_feathers", 22, 30, 2.6f, 1.6f, 0.45f}}) {
        const D3DXMATRIX place = Place(b.x, b.y, kWaterZ, b.angle);
        CMeshBuilder bird = WaterBird(b.size, b.neck);
        lighting.Bake(bird, place, 0.4f);
        pack.Mesh(*pack.Object(b.name, "", place), b.material, bird);
    }
}

} // namespace Valley
