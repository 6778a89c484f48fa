#include "StarField.h"

#include "CelestialFrame.h"

#include <Random.h>

#include <algorithm>
#include <cmath>

namespace {
// The magnitudes of the faintest and the brightest star the alpha ramp spans.
const float FaintestMagnitude = 31.5f;
const float BrightestMagnitude = -1.47f;

float MagnitudeAlpha(float magnitude, const StarFieldTuning& tuning)
{
    const float z = (FaintestMagnitude - magnitude) / (FaintestMagnitude - BrightestMagnitude);
    return std::clamp(std::clamp(z, tuning.alphaBegin, std::max(tuning.alphaBegin, tuning.alphaEnd)), 0.0f, 1.0f);
}

float TwinklePhase()
{
    // 0 to pi over the 15-bit generator's range.
    return static_cast<float>(rand() * 9.5876726845745e-05);
}

// Two axes spanning the plane perpendicular to the direction n, of unit length.
void QuadAxes(const D3DXVECTOR3& n, D3DXVECTOR3* u, D3DXVECTOR3* v)
{
    *u = D3DXVECTOR3(0, -n.z, n.y);
    // On the X axis the cross product with +X vanishes; take +Z instead.
    if (D3DXVec3Length(u) < 1e-4f)
        *u = D3DXVECTOR3(-n.y, n.x, 0);
    D3DXVec3Normalize(u, u);
    D3DXVec3Cross(v, &n, u);
    D3DXVec3Normalize(v, v);
}
} // namespace

D3DCOLOR StarField::StarColour(uint32_t colour, float alpha)
{
    const uint32_t red = colour & 0xff;
    const uint32_t green = (colour >> 8) & 0xff;
    const uint32_t blue = (colour >> 16) & 0xff;
    const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255);
    return a << 24 | red << 16 | green << 8 | blue;
}

StarFieldMesh StarField::Build(const std::vector<Star>& stars, const StarFieldTuning& tuning)
{
    StarFieldMesh mesh;
    const float faintest = tuning.minVisibleMagnitude;
    float brightest = faintest;
    for (const Star& star : stars) {
        if (star.apparentMagnitude <= faintest) {
            mesh.starCount++;
            brightest = std::min(brightest, star.apparentMagnitude);
        }
    }
    if (!mesh.starCount)
        return mesh;

    mesh.vertices.reserve(mesh.starCount * 4);
    mesh.indices.reserve(mesh.starCount * 6);
    const float range = faintest - brightest;
    const float texCoords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const Star& star : stars) {
        if (!(star.apparentMagnitude <= faintest))
            continue;
        float hourAngle;
        float declination;
        ApplyEarthRotation(star.rightAscension, star.declination, 0, &hourAngle, &declination);
        D3DXVECTOR3 n = CelestialDirection(declination, hourAngle);
        D3DXVec3Normalize(&n, &n);
        const D3DXVECTOR3 centre = n * StarSphereRadius;

        // When every visible star is equally bright they all get the brightest size.
        const float brightness = range > 0 ? (faintest - star.apparentMagnitude) / range : 1.0f;
        const float size =
            (std::pow(brightness, tuning.scalePowerFactor) * (tuning.maxVisibleScale - tuning.minVisibleScale) +
             tuning.minVisibleScale) *
            1000.0f;
        D3DXVECTOR3 u;
        D3DXVECTOR3 v;
        QuadAxes(n, &u, &v);
        u *= size;
        v *= size;
        D3DXVECTOR3 corners[4];
        corners[0] = centre - (u + v) / 2;
        corners[1] = corners[0] + v;
        corners[2] = corners[1] + u;
        corners[3] = corners[2] - v;

        const D3DCOLOR colour = StarColour(star.colour, MagnitudeAlpha(star.apparentMagnitude, tuning));
        const float twinkle0 = TwinklePhase();
        const float twinkle1 = TwinklePhase();
        const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
        for (int i = 0; i < 4; i++)
            mesh.vertices.push_back({{corners[i].x, corners[i].y, corners[i].z},
                                     colour,
                                     texCoords[i][0],
                                     texCoords[i][1],
                                     {twinkle0, twinkle1}});
        for (uint32_t offset : {0u, 1u, 2u, 2u, 3u, 0u})
            mesh.indices.push_back(first + offset);
    }
    return mesh;
}
