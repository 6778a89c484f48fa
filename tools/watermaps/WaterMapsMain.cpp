// watermaps: writes the water's textures and the rotor shadow into a folder.
//
//     watermaps <folder>
#include "WaterMaps.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {
bool Write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "watermaps: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: watermaps <folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    using namespace WaterMaps;
    const bool written = Write(folder + "Environment.dds", EncodeCubeDds(EnvironmentCube(64))) &&
                         Write(folder + "Water_ripples.png", EncodePng(RippleNormalMap(256))) &&
                         Write(folder + "Water_diffuse.png", EncodePng(WaterDiffuse(128))) &&
                         Write(folder + "Rotor_shadow_01.png", EncodePng(RotorShadow(256)));
    return written ? 0 : 1;
}
