// The visible stars as textured quads on the star sphere, facing its centre: one
// vertex and one index list for the whole field, drawn in a single call.
#pragma once

#include "StarCatalogue.h"

#include <d3d9.h>

#include <cstdint>
#include <vector>

struct StarVertex {
    float position[3];
    D3DCOLOR diffuse;
    float u, v;
    // The star's two twinkle phases, 0 to pi.
    float twinkle[2];
};
static_assert(sizeof(StarVertex) == 32);

struct StarFieldTuning {
    // The faintest magnitude shown.
    float minVisibleMagnitude = 7.0f;
    // Quad sizes in thousands of units for the faintest and the brightest star.
    float minVisibleScale = 1.0f;
    float maxVisibleScale = 2.0f;
    float alphaBegin = 0.0f;
    float alphaEnd = 1.0f;
    float scalePowerFactor = 1.0f;
};

struct StarFieldMesh {
    std::vector<StarVertex> vertices;
    std::vector<uint32_t> indices;
    size_t starCount = 0;
};

namespace StarField {
// Four vertices and six indices per star of magnitude up to the tuning's limit, in
// list order; empty when no star is bright enough.
StarFieldMesh Build(const std::vector<Star>& stars, const StarFieldTuning& tuning);

// The quad's diffuse colour: the star's red, green and blue with the alpha of its
// magnitude in the top byte.
D3DCOLOR StarColour(uint32_t colour, float alpha);
} // namespace StarField
