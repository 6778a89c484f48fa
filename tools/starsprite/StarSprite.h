// The star sprite "Star01.dds": a white disc whose alpha falls smoothly from a full
// core to nothing at the edge, with its whole mip chain, as an uncompressed A8R8G8B8
// DDS file.
#pragma once

#include <cstdint>
#include <vector>

namespace StarSprite {
// The alpha of the sprite at a distance from its centre, in half-widths (0 at the
// centre, 1 at the middle of an edge); 0 from 1 on.
float Alpha(float radius);

// The DDS file's bytes for a square sprite of the given side (a power of two).
std::vector<uint8_t> Dds(int size);
} // namespace StarSprite
