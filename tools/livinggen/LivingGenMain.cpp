// Writes the textures of the valley's small lights into a folder:
//     livinggen <folder>
// "Firefly.tga" and the flame flip-book "Flame_00.tga" .. "Flame_07.tga".
#include "LivingTextures.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {
bool Write(const std::string& path, const LivingImage& image)
{
    const std::vector<uint8_t> bytes = EncodeTga(image);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "livinggen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: livinggen <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = Write(folder + "/Firefly.tga", PaintFirefly(64));
    constexpr int FlameFrames = 8;
    for (int i = 0; i < FlameFrames; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "/Flame_%02d.tga", i);
        ok = Write(folder + name, PaintFlameFrame(64, 128, i, FlameFrames)) && ok;
    }
    return ok ? 0 : 1;
}
