#include "ImageFixtures.h"

#include "DdsFixture.h"

#include <d3d9.h>

#include <stb_image_write.h>

namespace {

void Collect(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<BYTE>*>(context);
    out->insert(out->end(), static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
}

UINT Levels(UINT size)
{
    UINT levels = 1;
    while (size >>= 1)
        ++levels;
    return levels;
}

UINT Blocks(UINT size, UINT level)
{
    const UINT edge = size >> level ? size >> level : 1;
    return ((edge + 3) / 4) * ((edge + 3) / 4);
}

} // namespace

const WORD kLevelColours[8] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0xF81F, 0x07FF, 0xFFFF, 0x0000};

std::vector<BYTE> SolidPng(UINT width, UINT height, BYTE r, BYTE g, BYTE b, BYTE a)
{
    std::vector<BYTE> rgba;
    for (UINT i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {r, g, b, a});
    std::vector<BYTE> png;
    stbi_write_png_to_func(Collect, &png, static_cast<int>(width), static_cast<int>(height), 4, rgba.data(),
                           static_cast<int>(width * 4));
    return png;
}

std::vector<BYTE> SolidDxt1Dds(UINT size, WORD color565, bool cube)
{
    DdsFixture dds;
    dds.width = dds.height = size;
    dds.mipCount = Levels(size);
    dds.fourCC = MAKEFOURCC('D', 'X', 'T', '1');
    dds.caps2 = cube ? kDdsCubeAllFaces : 0;
    const BYTE block[8] = {static_cast<BYTE>(color565),
                           static_cast<BYTE>(color565 >> 8),
                           static_cast<BYTE>(color565),
                           static_cast<BYTE>(color565 >> 8),
                           0,
                           0,
                           0,
                           0};
    for (UINT face = 0; face < (cube ? 6u : 1u); ++face)
        for (UINT level = 0; level < dds.mipCount; ++level)
            for (UINT i = 0; i < Blocks(size, level); ++i)
                dds.pixels.insert(dds.pixels.end(), block, block + 8);
    return dds.Build();
}

std::vector<BYTE> LevelColouredDxt5Dds(UINT size)
{
    DdsFixture dds;
    dds.width = dds.height = size;
    dds.mipCount = Levels(size);
    dds.fourCC = MAKEFOURCC('D', 'X', 'T', '5');
    for (UINT level = 0; level < dds.mipCount; ++level) {
        const WORD c = kLevelColours[level % 8];
        const BYTE block[16] = {255,
                                255,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                static_cast<BYTE>(c),
                                static_cast<BYTE>(c >> 8),
                                static_cast<BYTE>(c),
                                static_cast<BYTE>(c >> 8),
                                0,
                                0,
                                0,
                                0};
        for (UINT i = 0; i < Blocks(size, level); ++i)
            dds.pixels.insert(dds.pixels.end(), block, block + 16);
    }
    return dds.Build();
}
