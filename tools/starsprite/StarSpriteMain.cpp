// starsprite <Star01.dds>: writes the star field's sprite texture.
#include "StarSprite.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: starsprite <Star01.dds>\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = StarSprite::Dds(64);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "starsprite: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
