/*
 * Paints each texture by giving Fill a function from (u, v) to a colour. Layered noise supplies
 * the irregularity, thresholds and SmoothStep cut it into shapes, and Vary and Lerp turn it into
 * colour. Nothing is kept between calls, and seeds are constants or come from the caller, so the
 * same arguments paint the same picture.
 */
#include "Textures.h"

#include "Noise.h"

#include <d3dx9math.h>

#include <algorithm>
#include <cmath>

namespace Valley {

namespace {

// Tiling noise at a scale of cells per texture.
float Tiled(float u, float v, int cells, uint32_t seed, int octaves)
{
    // The scale and the noise period are the same count, so u = 0 and u = 1 meet the same noise
    // and the edges join.
    return Fbm(u * float(cells), v * float(cells), seed, octaves, cells);
}

// An amount of -0.2 darkens by a fifth. Subtracting 0.5 from noise first lets it lighten as well
// as darken.
Colour Vary(const Colour& c, float amount) { return Scale(c, 1.0f + amount); }

} // namespace

CImage GrassTexture()
{
    CImage image(256, 256);
    image.Fill([](float u, float v) {
        const float patches = Tiled(u, v, 4, 11, 4);
        const float blades = Tiled(u * 1.0f, v, 64, 12, 2);
        const float dry = SmoothStep(0.5f, 0.8f, patches);
        const Colour green = Lerp(Rgb(50, 64, 50), Rgb(66, 70, 56), dry);
        return Vary(green, (blades - 0.5f) * 0.45f + (patches - 0.5f) * 0.25f);
    });
    return image;
}

CImage MudTexture()
{
    CImage image(256, 256);
    image.Fill([](float u, float v) {
        const float n = Tiled(u, v, 8, 21, 5);
        // The narrow step from 0.68 to 0.72 turns smooth noise into separate spots.
        const float pebbles = SmoothStep(0.68f, 0.72f, Tiled(u, v, 32, 22, 2));
        return Lerp(Vary(Rgb(64, 58, 50), (n - 0.5f) * 0.5f), Rgb(92, 90, 86), pebbles * 0.35f);
    });
    return image;
}

CImage StoneTexture()
{
    CImage image(256, 256);
    image.Fill([](float u, float v) {
        // Courses of blocks, offset every other row, with dark joints.
        const float rows = 8, row = std::floor(v * rows);
        // At u = 0.1, v = 0.2 the row is 1, shifted and fu are 0.9 and fv is 0.6. The joint
        // distance is then 0.1, past the 0.06 fade, so the texel is full stone.
        const float cols = 4, shifted = u * cols + (int(row) % 2) * 0.5f;
        const float fu = shifted - std::floor(shifted), fv = v * rows - row;
        // Doubling fv makes horizontal joints fade over 0.03 of a row, about one texel, against
        // about four at the vertical ones.
        const float joint = std::min({fu, 1 - fu, fv * 2, (1 - fv) * 2});
        // On odd rows shifted passes 4 near the right edge; the modulo gives that half block the
        // same shade as its other half at the left edge.
        const float block = Lattice(int(std::floor(shifted)) % int(cols), int(row), 31);
        const float grain = Tiled(u, v, 16, 32, 4);
        const Colour stone = Vary(Rgb(120, 118, 112), (block - 0.5f) * 0.35f + (grain - 0.5f) * 0.5f);
        return Lerp(Rgb(50, 50, 52), stone, SmoothStep(0.0f, 0.06f, joint));
    });
    return image;
}

CImage PlasterTexture()
{
    CImage image(256, 256);
    image.Fill([](float u, float v) {
        // Broad stains change the hue, while the fine noise changes only the brightness.
        const float stain = Tiled(u, v, 4, 41, 5);
        const float fine = Tiled(u, v, 32, 42, 2);
        return Vary(Lerp(Rgb(150, 150, 146), Rgb(118, 114, 108), SmoothStep(0.5f, 0.8f, stain)), (fine - 0.5f) * 0.2f);
    });
    return image;
}

CImage WoodTexture()
{
    CImage image(256, 256);
    image.Fill([](float u, float v) {
        // Planks across u, grain along v.
        const float planks = 4, plank = std::floor(u * planks), fu = u * planks - plank;
        // Sixteen times more cells across than along draws the noise out into grain. Adding the
        // plank to the seed stops the grain running on across a gap.
        const float grain = Fbm(u * 64.0f, v * 4.0f, 51 + uint32_t(plank), 3, 0);
        const float rings = 0.5f + 0.5f * std::sin((grain * 10 + fu * 3) * kPi);
        const float gap = SmoothStep(0.0f, 0.05f, std::min(fu, 1 - fu));
        const Colour wood = Vary(Rgb(112, 84, 60), (rings - 0.5f) * 0.25f + (Lattice(int(plank), 0, 52) - 0.5f) * 0.3f);
        return Lerp(Rgb(36, 28, 22), wood, gap);
    });
    return image;
}

CImage ThatchTexture()
{
    CImage image(256, 256);
    image.Fill([](float u, float v) {
        const float straw = Fbm(u * 96.0f, v * 6.0f, 61, 3, 0);
        // Eight whole waves along v make the layers, and straw shifts their phase to roughen the
        // edges. The layer term only darkens, by up to 0.3.
        const float layers = 0.5f + 0.5f * std::sin(v * 2 * kPi * 8 + straw * 2);
        return Vary(Rgb(94, 84, 62), (straw - 0.5f) * 0.6f - (1 - layers) * 0.3f);
    });
    return image;
}

CImage BarkTexture()
{
    CImage image(128, 256);
    image.Fill([](float u, float v) {
        // u spans 12 cells with a period of 12, so the left and right edges join; just 2 cells
        // along v stretch the noise into ridges.
        const float ridges = Fbm(u * 12.0f, v * 2.0f, 71, 4, 12);
        return Vary(Rgb(74, 62, 52), (ridges - 0.5f) * 0.9f);
    });
    return image;
}

CImage LeavesTexture(unsigned seed, const Colour& tint)
{
    CImage image(256, 256);
    image.Fill([&](float u, float v) {
        // Clumps of leaves: dense in the middle, ragged towards the rim.
        const float du = u - 0.5f, dv = v - 0.5f;
        const float rim = 1.0f - std::sqrt(du * du + dv * dv) * 2.0f;
        const float clumps = Fbm(u * 24, v * 24, seed, 3, 0);
        // rim is 1 in the middle, 0 where the circle touches the edges and negative in the
        // corners. A texel stays when 0.9 * (rim + clumps) exceeds 0.8: at rim 0.5 that takes
        // clumps above about 0.39. Alpha is 0 or 1, a hard cut-out.
        const float alpha = rim * 0.9f + clumps * 0.9f - 0.55f > 0.25f ? 1.0f : 0.0f;
        Colour c = Vary(tint, (clumps - 0.5f) * 0.8f);
        c.a = alpha;
        return c;
    });
    return image;
}

CImage GrassCardTexture()
{
    CImage image(128, 64);
    image.Fill([](float u, float v) {
        // Blades rising from the bottom edge.
        const float blade = ValueNoise(u * 40, 0.5f, 81);
        const float height = 0.35f + 0.65f * blade;
        // Each of the 40 columns is opaque over 60 percent of its width. The noise row is fixed,
        // so height depends on u alone and no blade has a hole in it.
        const float alpha = (1 - v) < height && std::fmod(u * 40, 1.0f) < 0.6f ? 1.0f : 0.0f;
        Colour c = Lerp(Rgb(44, 58, 32), Rgb(96, 104, 60), 1 - v);
        c.a = alpha;
        return c;
    });
    return image;
}

CImage WaterTexture()
{
    CImage image(256, 256);
    image.Fill([](float u, float v) {
        const float ripples = Tiled(u, v, 16, 91, 3);
        return Vary(Rgb(30, 42, 66), (ripples - 0.5f) * 0.3f);
    });
    return image;
}

CImage RippleNormalTexture()
{
    CImage image(256, 256);
    auto height = [](float u, float v) { return Tiled(u, v, 8, 101, 4); };
    image.Fill([&](float u, float v) {
        const float e = 1.0f / 256.0f;
        // Compares the heights one texel to either side; the 6 sets the steepness. A level spot
        // gives the normal (0, 0, 1), stored as (0.5, 0.5, 1).
        const float dx = (height(u + e, v) - height(u - e, v)) * 6.0f;
        const float dy = (height(u, v + e) - height(u, v - e)) * 6.0f;
        D3DXVECTOR3 n(-dx, -dy, 1);
        D3DXVec3Normalize(&n, &n);
        return Colour{n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f, 1};
    });
    return image;
}

CImage WindowTexture()
{
    CImage image(64, 64);
    image.Fill([](float u, float v) {
        // Four panes in a wooden frame, the room's warm light behind them.
        const float fu = std::fmod(u * 2, 1.0f), fv = std::fmod(v * 2, 1.0f);
        // The frame takes 8 percent at each side of a pane, so neighbouring panes share a bar
        // twice that wide.
        const bool frame = fu < 0.08f || fu > 0.92f || fv < 0.08f || fv > 0.92f;
        if (frame)
            return Rgb(40, 30, 24);
        const float glow = 1.0f - 0.5f * v;
        return Colour{1.0f * glow, 0.68f * glow, 0.34f * glow, 1};
    });
    return image;
}

CImage WindowGlowTexture()
{
    CImage image(64, 64);
    image.Fill([](float u, float v) {
        // The lit pane in the middle (a cross of glazing bars), its light spilling softly around it.
        // The room's light over the pane lets part of the glass behind show, with the sky it
        // mirrors and the fog before it.
        const float half = 0.21f;
        const float du = std::fabs(u - 0.5f), dv = std::fabs(v - 0.5f);
        if (du < half && dv < half) {
            const bool bar = du < 0.015f || dv < 0.015f || du > half - 0.02f || dv > half - 0.02f;
            const float warm = 0.8f + 0.2f * (1 - v);
            return bar ? Colour{0.25f, 0.14f, 0.07f, 0.5f} : Colour{1.0f * warm, 0.66f * warm, 0.30f * warm, 0.6f};
        }
        // Distance from the pane's square, scaled to reach 1 at the middle of each image edge. At
        // du = 0.355, dv = 0 it is 0.5, and the glow about 0.08.
        const float outside =
            std::sqrt(std::pow(std::max(0.0f, du - half), 2.0f) + std::pow(std::max(0.0f, dv - half), 2.0f)) /
            (0.5f - half);
        // The corners lie beyond 1, and pow of a negative base with 2.5 would be NaN, so the clamp
        // comes first.
        const float glow = 0.45f * std::pow(Clamp01(1 - outside), 2.5f);
        return Colour{1.0f, 0.62f, 0.26f, glow};
    });
    return image;
}

CImage WindowBumpTexture()
{
    CImage image(64, 64);
    image.Fill([](float u, float v) {
        // Old glass: slightly wavy panes.
        const float wave = std::sin(u * 2 * kPi * 3) * 0.08f, wave2 = std::sin(v * 2 * kPi * 2) * 0.08f;
        return Colour{0.5f + wave, 0.5f + wave2, 1.0f, 1};
    });
    return image;
}

CImage SailTexture()
{
    CImage image(128, 128);
    image.Fill([](float u, float v) {
        // A wooden lattice with cloth stretched over it.
        const bool lattice = std::fmod(u * 4, 1.0f) < 0.12f || std::fmod(v * 8, 1.0f) < 0.12f;
        // The cloth noise wraps at the edges, as do the 4 by 8 lattice cells.
        const float cloth = Tiled(u, v, 8, 111, 3);
        return lattice ? Rgb(60, 46, 36) : Vary(Rgb(120, 114, 104), (cloth - 0.5f) * 0.4f);
    });
    return image;
}

CImage FlameFrame(int frame, int frames)
{
    CImage image(64, 128);
    // frames must not be zero. The phase starts at 0 and stays below 1 while frame is below
    // frames.
    const float phase = float(frame) / float(frames);
    image.Fill([&](float u, float v) {
        // A tongue of flame on black, its outline wavering from frame to frame.
        const float up = 1 - v;
        const float sway = (ValueNoise(up * 3 + phase * 6, phase * 4, 121) - 0.5f) * 0.25f * up;
        // Narrows towards the tip; the added 0.02 keeps the division below from meeting zero at up
        // = 1. The sway grows with up, so the foot stays put.
        const float width = 0.28f * std::sqrt(std::max(0.0f, 1 - up)) * (1 - up * 0.3f) + 0.02f;
        const float d = std::fabs(u - 0.5f - sway) / width;
        const float body = Clamp01(1 - d) * SmoothStep(0.0f, 0.12f, up) * (1 - SmoothStep(0.6f, 1.0f, up));
        // Squaring confines the core to the middle. Body 0.5 gives about (0.65, 0.45, 0.11), an
        // orange; body 1 gives (1, 1, 0.45), a yellow.
        const float core = std::pow(body, 2.0f);
        return Colour{Clamp01(body * 1.3f), Clamp01(body * 0.75f + core * 0.3f), Clamp01(core * 0.45f), body};
    });
    return image;
}

CImage GlowTexture(const Colour& colour)
{
    CImage image(64, 64);
    image.Fill([&](float u, float v) {
        const float du = u - 0.5f, dv = v - 0.5f;
        const float d = std::sqrt(du * du + dv * dv) * 2;
        // Clamping leaves the corners at zero. Colour and alpha both carry the glow, so they fade
        // out together.
        const float glow = std::pow(Clamp01(1 - d), 2.2f);
        return Colour{colour.r * glow, colour.g * glow, colour.b * glow, glow};
    });
    return image;
}

CImage SkyDomeTexture()
{
    // v runs from the zenith (0) to below the horizon (1); the horizon is at v = 0.75.
    CImage image(16, 256);
    image.Fill([](float, float v) {
        const float elevation = (0.75f - v) / 0.75f; // 1 at the zenith, 0 at the horizon
        const Colour zenith = Rgb(8, 12, 28), horizon = Rgb(44, 58, 88);
        const float toHorizon = std::pow(Clamp01(1 - elevation), 3.0f);
        // Below the horizon the glow fades into the dark land that the hills stand on.
        Colour c = elevation >= 0 ? Lerp(zenith, horizon, toHorizon)
                                  : Lerp(horizon, Rgb(18, 23, 34), Clamp01(-elevation * 12));
        // Opaque at the horizon glow, clear overhead where the stars show.
        c.a = elevation <= 0 ? 1.0f : Clamp01(std::pow(1 - elevation, 2.5f) * 1.2f);
        return c;
    });
    return image;
}

// Higher layers are narrower and dimmer, with dust of their own: the strength is 0.35 for layer 0
// and 0.19 for layer 2. It turns negative from layer 5, so layer must stay within 0 to 4.
CImage MilkyWayTexture(int layer)
{
    CImage image(512, 256);
    image.Fill([&](float u, float v) {
        // A band along the celestial "equator" of the sphere's texture, mottled by dust.
        const float band = std::exp(-std::pow((v - 0.5f) * (6.0f + float(layer) * 2), 2.0f));
        const float dust = Fbm(u * 16, v * 8, 131 + uint32_t(layer), 5, 16);
        const float light = band * SmoothStep(0.3f, 0.8f, dust) * (0.35f - 0.08f * float(layer));
        return Colour{light * 0.85f, light * 0.9f, light, 1};
    });
    return image;
}

CImage HillsTexture(unsigned seed, const Colour& colour, float roughness, bool town)
{
    CImage image(1024, 128);
    image.Fill([&](float u, float v) {
        // A ridge line around the horizon (u wraps), solid below, clear above.
        const float ridge = 0.35f + 0.45f * Fbm(u * 8, 0.5f, seed, 5, 8) * roughness;
        const float up = 1 - v;
        // Clear texels keep the hill's colour, so filtering leaves no dark fringe along the ridge.
        if (up > ridge)
            return Colour{colour.r, colour.g, colour.b, 0};
        // Brightens from 0.85 at the foot to 1.15 at the ridge.
        float shade = 0.85f + 0.3f * (up / ridge);
        Colour c = Scale(colour, shade);
        if (town) {
            // Lit windows of a far town: small warm dots low on the slope.
            const int cx = int(u * 1024 / 3), cy = int(v * 128 / 3);
            // One random value serves a cell of about 3 by 3 texels, so a window is a dot rather
            // than a single texel. The cluster noise varies only along u and gathers the dots into
            // groups.
            const float lit = Lattice(cx, cy, seed + 7);
            const float cluster = Fbm(u * 12, 0.3f, seed + 9, 2, 12);
            if (up < ridge * 0.7f && lit > 0.93f && cluster > 0.55f)
                c = Rgb(255, 176, 90);
        }
        c.a = 1;
        return c;
    });
    return image;
}

CImage CloudTexture(unsigned seed, float softness)
{
    CImage image(256, 128);
    image.Fill([&](float u, float v) {
        const float du = (u - 0.5f) * 2, dv = (v - 0.5f) * 2;
        const float falloff = Clamp01(1 - (du * du + dv * dv));
        const float n = Fbm(u * 6, v * 3, seed, 5, 0);
        // falloff is 0 on the ellipse that touches the image edges, so no cloud is cut off there.
        // With softness 0.5, n = 0.6 in the middle gives 0.42 * 2 = 0.84. Softness must stay below
        // 1.5, where the factor reaches zero.
        const float density = Clamp01((n * falloff - 0.18f) * (3.0f - softness * 2));
        Colour c = Lerp(Rgb(40, 50, 72), Rgb(92, 104, 130), density);
        c.a = density * 0.8f;
        return c;
    });
    return image;
}

CImage MoonTexture()
{
    CImage image(128, 128);
    image.Fill([](float u, float v) {
        const float du = (u - 0.5f) * 2, dv = (v - 0.5f) * 2;
        const float r = std::sqrt(du * du + dv * dv);
        const float maria = SmoothStep(0.5f, 0.7f, Fbm(u * 5, v * 5, 141, 4, 0));
        // The rim fades over the last 6 percent of the radius, and the colour is scaled down along
        // with alpha.
        const float edge = 1 - SmoothStep(0.94f, 1.0f, r);
        Colour c = Lerp(Rgb(250, 250, 240), Rgb(196, 200, 204), maria);
        c.a = edge;
        return Scale(c, edge);
    });
    return image;
}

CImage SolidTexture(const Colour& colour)
{
    CImage image(4, 4);
    image.Fill([&](float, float) { return colour; });
    return image;
}

CImage BatTexture()
{
    CImage image(32, 32);
    // Eight cells with a period of eight make the edges join.
    image.Fill([](float u, float v) { return Vary(Rgb(30, 26, 28), (Fbm(u * 8, v * 8, 151, 2, 8) - 0.5f) * 0.4f); });
    return image;
}

} // namespace Valley
