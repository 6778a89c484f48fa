// valleygen: writes the moonlit valley, deterministically, into a folder:
// "QUELLMOOR.SSS" (the landscape, its sky and cameras), "BAT01.SSS" (the
// bat), the text lists the world reads and "ValleyTuning.txt", the tunable
// keys of this content (kept in resources/Tuning/TuningControl.txt).
//
//     valleygen <output folder>
#include "BatPack.h"
#include "Buildings.h"
#include "Cameras.h"
#include "Fire.h"
#include "Lighting.h"
#include "Lists.h"
#include "Markers.h"
#include "Mills.h"
#include "Sky.h"
#include "Terrain.h"
#include "Textures.h"
#include "Vegetation.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), std::streamsize(text.size()));
    return bool(file.flush());
}

} // namespace

int main(int argc, char** argv)
{
    using namespace Valley;
    if (argc != 2) {
        std::fprintf(stderr, "usage: valleygen <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];

    // Everything that casts a shadow or a warm light is known before anything is baked.
    CLighting lighting;
    PlanBuildings(lighting);
    PlanMills(lighting);
    PlanVegetation(lighting);
    PlanFire(lighting);

    CValleyPack valley;
    valley.Texture(kLightRamp, CLighting::Ramp());
    valley.Texture(kWhite, SolidTexture({1, 1, 1, 1}));
    AddSky(valley);
    AddTerrain(valley, lighting);
    AddWater(valley, lighting);
    AddBuildings(valley, lighting);
    AddBoats(valley, lighting);
    AddMills(valley, lighting);
    AddVegetation(valley, lighting);
    AddFire(valley, lighting);
    AddMarkers(valley, lighting);
    const std::vector<Shot> shots = AddCameras(valley);
    valley.m_Scene.set_metadata(R"({"exporter": "valleygen"})");

    CValleyPack bat;
    AddBat(bat);

    bool written = PackWriter::WritePack(valley.m_Scene, folder + "/QUELLMOOR.SSS") &&
                   PackWriter::WritePack(bat.m_Scene, folder + "/BAT01.SSS");
    for (const auto& [name, text] : TextLists(valley.m_Scene))
        written = written && WriteText(folder + "/" + name, text);
    written = written && WriteText(folder + "/ValleyTuning.txt", TuningKeys(shots));
    if (!written) {
        std::fprintf(stderr, "valleygen: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
