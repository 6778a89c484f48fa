// The valley's procedural textures, painted from layered noise with fixed
// seeds. Sizes are powers of two of 4 or more (low quality halves them).
#pragma once

#include "Image.h"

#include <string>
#include <vector>

namespace Valley {

CImage GrassTexture();
CImage MudTexture();
CImage StoneTexture();
CImage PlasterTexture();
CImage WoodTexture();
CImage ThatchTexture();
CImage BarkTexture();
CImage LeavesTexture(unsigned seed, const Colour& tint);
CImage GrassCardTexture();
CImage WaterTexture();
// A tangent-space normal map of small ripples (x, y in red and green, z in blue).
CImage RippleNormalTexture();
CImage WindowTexture();
CImage WindowBumpTexture();
// A lit window seen from outside: the warm pane and the light around it (with alpha).
CImage WindowGlowTexture();
CImage SailTexture();
CImage FlameFrame(int frame, int frames);
CImage GlowTexture(const Colour& colour);
CImage SkyDomeTexture();
CImage MilkyWayTexture(int layer);
CImage HillsTexture(unsigned seed, const Colour& colour, float roughness, bool town);
CImage CloudTexture(unsigned seed, float softness);
CImage MoonTexture();
CImage SolidTexture(const Colour& colour);
CImage BatTexture();

} // namespace Valley
