// The water's and the rotor shadows' textures, drawn from code so that every
// build makes the same bytes: the night-sky environment cube, the ripple
// normal map (tiling seamlessly), the dark water diffuse texture and the
// rotor silhouette "Rotor_shadow_01.png" (white where there is no shadow,
// white all round its edge, the hub at the centre).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace WaterMaps {

// Pixels as rows of B, G, R, A bytes, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
    uint8_t* At(int x, int y) { return &bgra[(size_t(y) * width + x) * 4]; }
    const uint8_t* At(int x, int y) const { return &bgra[(size_t(y) * width + x) * 4]; }
};

// The cube's six faces in Direct3D order (+X, -X, +Y, -Y, +Z, -Z); z is up.
std::vector<Image> EnvironmentCube(int size);
// The direction a texel of a cube face looks along, for face 0..5.
void CubeTexelDirection(int face, int x, int y, int size, float direction[3]);
Image RippleNormalMap(int size);
Image WaterDiffuse(int size);
Image RotorShadow(int size);

std::string EncodePng(const Image& image);
// An uncompressed A8R8G8B8 cube map file.
std::string EncodeCubeDds(const std::vector<Image>& faces);

} // namespace WaterMaps
