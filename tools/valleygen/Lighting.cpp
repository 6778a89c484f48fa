/*
 * Works out how much moonlight and warm light reaches a vertex and stores both as a coordinate
 * into the ramp image. Occluders and warm lights are collected first through the Add methods;
 * baking reads the lists as they stand, so anything added later is missing from meshes already
 * baked. LightAt does the sums for both Bake methods, and Ramp paints the colours their
 * coordinates point at.
 */
#include "Lighting.h"

#include "Layout.h"
#include "Noise.h"
#include "Terrain.h"

#include <algorithm>
#include <cmath>

namespace Valley {

namespace {

// Shared by Ramp and the Bake methods, whose coordinates aim at texel centres of an image of
// exactly this size.
constexpr int kRampSize = 64;
// The light ramp's colours: unlit (sky light only), full moonlight, full warm light.
const Colour kShadow{0.12f, 0.16f, 0.30f};
const Colour kMoonlit{0.50f, 0.58f, 0.80f};
const Colour kWarm{1.40f, 0.80f, 0.34f};

// Clips the ray against the box's three pairs of planes and hits if a stretch is left. Starting at
// near = 0 rules out boxes behind the origin, while an origin inside the box counts as a hit.
bool RayHitsBox(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& min, const D3DXVECTOR3& max)
{
    float near = 0, far = 400;
    for (int axis = 0; axis < 3; ++axis) {
        const float o = (&origin.x)[axis], d = (&direction.x)[axis];
        const float lo = (&min.x)[axis], hi = (&max.x)[axis];
        // A ray parallel to these planes would divide by almost zero; it either stays between them
        // all along or misses.
        if (std::fabs(d) < 1e-6f) {
            if (o < lo || o > hi)
                return false;
            continue;
        }
        float t0 = (lo - o) / d, t1 = (hi - o) / d;
        // A negative direction meets the high plane first: from 5 going -1 through 1 to 3 gives 4
        // and 2, swapped to 2 and 4.
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far)
            return false;
    }
    return true;
}

} // namespace

CLighting::CLighting()
    : m_vMoon(MoonDirection())
{
}

void CLighting::AddBoxOccluder(const D3DXVECTOR3& min, const D3DXVECTOR3& max) { m_Boxes.push_back({min, max}); }

void CLighting::AddSphereOccluder(const D3DXVECTOR3& centre, float radius) { m_Spheres.push_back({centre, radius}); }

void CLighting::AddWarmLight(const D3DXVECTOR3& position, float strength, float radius)
{
    m_Warm.push_back({position, strength, radius});
}

bool CLighting::InMoonShadow(const D3DXVECTOR3& position) const
{
    // The ground: march towards the moon until the ray is well above any hill.
    for (float t = 1.0f; t < 260.0f; t += 1.0f + t * 0.05f) {
        const D3DXVECTOR3 p = position + m_vMoon * t;
        if (p.z < TerrainHeight(p.x, p.y))
            return true;
        // This is absolute height. The moon's direction rises about 0.4 m per metre, so a ray from
        // z = 0 gets here after some 150 m.
        if (p.z > 60.0f)
            break;
    }
    for (const Box& box : m_Boxes)
        if (RayHitsBox(position, m_vMoon, box.min, box.max))
            return true;
    for (const Sphere& sphere : m_Spheres) {
        const D3DXVECTOR3 toCentre = sphere.centre - position;
        const float along = D3DXVec3Dot(&toCentre, &m_vMoon);
        if (along < 0)
            continue;
        // Pythagoras gives the squared distance from the centre to the ray: 5 m away and 4 m along
        // it leaves 25 - 16 = 9, so a radius above 3 m shades the point.
        const float distanceSquared = D3DXVec3LengthSq(&toCentre) - along * along;
        if (distanceSquared < sphere.radius * sphere.radius)
            return true;
    }
    return false;
}

D3DXVECTOR2 CLighting::LightAt(const D3DXVECTOR3& position, const D3DXVECTOR3& normal, float skyShare) const
{
    const float lambert = std::max(0.0f, D3DXVec3Dot(&normal, &m_vMoon));
    // Starting a little off the surface keeps a wall or roof from being shaded by its own
    // occluder.
    const D3DXVECTOR3 start = position + normal * 0.2f + m_vMoon * 0.2f;
    const float moon = lambert > 0 && !InMoonShadow(start) ? lambert : 0.0f;
    const float sky = 0.5f + 0.5f * normal.z;
    float warmth = 0;
    for (const Warm& warm : m_Warm) {
        D3DXVECTOR3 toLight = warm.position - position;
        const float distance = D3DXVec3Length(&toLight);
        // The floor of 0.25 lets faces turned away keep some glow. Warm light is not tested for
        // shadows, so it also reaches through walls.
        const float facing = distance > 0.01f ? std::max(0.25f, D3DXVec3Dot(&normal, &toLight) / distance) : 1.0f;
        // The radius is where the light has halved, not where it ends: at twice the radius a fifth
        // is left. It must not be zero.
        warmth += warm.strength * facing / (1.0f + (distance / warm.radius) * (distance / warm.radius));
    }
    // Open level ground at a sky share of 0.18 gets 0.18 + 0.82 * 0.398 = 0.51, and 0.18 in
    // shadow.
    return {Clamp01(skyShare * sky + (1 - skyShare) * moon), Clamp01(warmth)};
}

void CLighting::Bake(CMeshBuilder& mesh, const D3DXMATRIX& world, float skyShare) const
{
    for (Vertex& v : mesh.m_Vertices) {
        D3DXVECTOR3 position, normal;
        D3DXVec3TransformCoord(&position, &v.position, &world);
        // Normals go through the world matrix itself, which is right for turns, moves and even
        // scaling but not for uneven scaling.
        D3DXVec3TransformNormal(&normal, &v.normal, &world);
        D3DXVec3Normalize(&normal, &normal);
        const D3DXVECTOR2 light = LightAt(position, normal, skyShare);
        v.lightU = (0.5f + light.x * (kRampSize - 1)) / kRampSize;
        v.lightV = (0.5f + light.y * (kRampSize - 1)) / kRampSize;
    }
}

void CLighting::BakeFromCentre(CMeshBuilder& mesh, const D3DXMATRIX& world, const D3DXVECTOR3& centre) const
{
    for (Vertex& v : mesh.m_Vertices) {
        D3DXVECTOR3 position, normal;
        D3DXVec3TransformCoord(&position, &v.position, &world);
        // The centre must be in world coordinates, like the position. The mesh's own normals are
        // ignored and left unchanged.
        normal = position - centre;
        D3DXVec3Normalize(&normal, &normal);
        // Leaves inside the crown get less light than those on its rim.
        const D3DXVECTOR2 light = LightAt(position + normal * 0.8f, normal, 0.3f);
        v.lightU = (0.5f + light.x * 0.85f * (kRampSize - 1)) / kRampSize;
        v.lightV = (0.5f + light.y * (kRampSize - 1)) / kRampSize;
    }
}

CImage CLighting::Ramp()
{
    CImage ramp(kRampSize, kRampSize);
    for (int y = 0; y < kRampSize; ++y)
        for (int x = 0; x < kRampSize; ++x) {
            const float moon = std::pow(float(x) / (kRampSize - 1), 0.85f);
            const float warm = float(y) / (kRampSize - 1);
            const Colour cool = Lerp(kShadow, kMoonlit, moon);
            // Warm light is added on top of the cool colour and may pass 1, where Set clamps it:
            // full warmth in shadow gives red 1.52, stored as 1, green 0.96 and blue 0.50.
            ramp.Set(x, y, {cool.r + kWarm.r * warm, cool.g + kWarm.g * warm, cool.b + kWarm.b * warm * 0.6f, 1});
        }
    return ramp;
}

} // namespace Valley
