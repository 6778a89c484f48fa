// Noise deformers and geometry utilities: the noise modifier's set-up,
// weighting and fade, the vertex jitter's first steps, directions turning
// the short way and spheres against boxes.
#include "GeometryUtilities.h"
#include "MaxNoiseModifier.h"
#include "MeshVertexEdit.h"
#include "VertexJitter.h"

#include "MeshTestSupport.h"

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Utils/GlobalTimer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ManualClock {
public:
    ManualClock()
    {
        GlobalTimerKind = GlobalTimerFixedStep;
        GetGlobalTimer()->SetTime(0);
    }
    ~ManualClock() { GlobalTimerKind = GlobalTimerReal; }
    void Advance(float seconds) { GetGlobalTimer()->SetTime(float(GetGlobalTimer()->GetTime()) + seconds); }
};

// An object whose one mesh has vertices at the origin and along the axes.
std::unique_ptr<GeomObject> MakeObject()
{
    auto object = std::make_unique<GeomObject>("Flag");
    object->m_Meshes.push_back(new Mesh(MakePackMesh({{0, 0, 0, 0, 0, 1, 0, 0},
                                                      {2, 0, 0, 0, 0, 1, 0, 0},
                                                      {0, 4, 0, 0, 0, 1, 0, 0},
                                                      {0.3f, 0.7f, 1.1f, 0, 0, 1, 0, 0}},
                                                     {0, 1, 2, 1, 3, 2}),
                                        "Flag", 0, false, false));
    return object;
}

TEST(MaxNoiseModifierTest, StartsStillAndWeightsByDistance)
{
    ManualClock clock;
    auto object = MakeObject();
    Mesh& mesh = *object->m_Meshes[0];
    MaxNoiseModifier modifier;
    clock.Advance(0.5f);
    modifier.Apply(object.get());
    // The strength starts at zero: nothing moves until it is set.
    EXPECT_EQ(D3DXVECTOR3(0.3f, 0.7f, 1.1f), GetVertexPosition(mesh, 3));

    modifier.SetParameters(1.0f, 1.0f, 0.25f, D3DXVECTOR3(1, 1, 1), true);
    clock.Advance(0.5f);
    modifier.Apply(object.get());
    const auto& records = modifier.GetRecords()[0];
    EXPECT_EQ(0.0f, records[0].weight);
    EXPECT_FLOAT_EQ(0.25f, records[1].weight); // (2 / 4)^2
    EXPECT_FLOAT_EQ(1.0f, records[2].weight);
    // The origin does not move; rest positions are kept.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), GetVertexPosition(mesh, 0));
    EXPECT_EQ(D3DXVECTOR3(0.3f, 0.7f, 1.1f), records[3].rest);
    const D3DXVECTOR3 moved = GetVertexPosition(mesh, 3);
    EXPECT_NE(D3DXVECTOR3(0.3f, 0.7f, 1.1f), moved);

    // A second call at the same instant changes nothing.
    SetVertexPosition(mesh, 3, D3DXVECTOR3(9, 9, 9));
    modifier.Apply(object.get());
    EXPECT_EQ(D3DXVECTOR3(9, 9, 9), GetVertexPosition(mesh, 3));
}

TEST(MaxNoiseModifierTest, VerticesAllAtTheOriginDivideNothing)
{
    ManualClock clock;
    auto object = std::make_unique<GeomObject>("Point");
    object->m_Meshes.push_back(new Mesh(
        MakePackMesh({{0, 0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0}}, {0, 1, 2}),
        "Point", 0, false, false));
    MaxNoiseModifier modifier;
    modifier.SetParameters(1.0f, 1.0f, 0.0f, D3DXVECTOR3(1, 1, 1), true);
    clock.Advance(0.5f);
    modifier.Apply(object.get());
    for (const auto& record : modifier.GetRecords()[0])
        EXPECT_EQ(0.0f, record.weight);
    const D3DXVECTOR3 p = GetVertexPosition(*object->m_Meshes[0], 1);
    EXPECT_FALSE(std::isnan(p.x));
}

TEST(MaxNoiseModifierTest, TheCameraDistanceFadesTheMotion)
{
    ManualClock clock;
    auto object = MakeObject();
    Mesh& mesh = *object->m_Meshes[0];
    Camera camera{ScenePack::Camera()};
    Camera* saved = Camera::CurrentCamera;
    Camera::CurrentCamera = &camera;
    MaxNoiseModifier modifier;
    modifier.SetParameters(1.0f, 1.0f, 0.0f, D3DXVECTOR3(1, 1, 1), false);
    modifier.SetDistanceFade(true, 10, 20);

    // At or beyond the end distance the vertices keep their last shape.
    D3DXMatrixTranslation(&camera.m_mWorld, 20, 0, 0);
    clock.Advance(0.5f);
    modifier.Apply(object.get());
    EXPECT_EQ(D3DXVECTOR3(0.3f, 0.7f, 1.1f), GetVertexPosition(mesh, 3));
    // At the start distance the factor is still 1: the full displacement.
    D3DXMatrixTranslation(&camera.m_mWorld, 10, 0, 0);
    clock.Advance(0.5f);
    modifier.Apply(object.get());
    const D3DXVECTOR3 full = GetVertexPosition(mesh, 3) - D3DXVECTOR3(0.3f, 0.7f, 1.1f);
    EXPECT_GT(D3DXVec3Length(&full), 0.0f);
    Camera::CurrentCamera = saved;
}

TEST(VertexJitterTest, TargetsAreSetBeforeTheFirstStep)
{
    auto object = MakeObject();
    Mesh& mesh = *object->m_Meshes[0];
    VertexJitter jitter(VertexJitterParams(0.5f, 0, 0, 0.001f, 0.002f));
    jitter.ApplyAt(object.get(), 1000);
    const auto& records = jitter.GetMeshes()[0];
    EXPECT_FLOAT_EQ(1.0f, records.rest[2].weight); // the farthest vertex
    EXPECT_EQ(0.0f, records.rest[0].weight);
    EXPECT_NE(0.0f, records.states[2].target[0]);
    EXPECT_GT(records.states[2].speed[0], 0.0f);
    EXPECT_EQ(0.0f, records.states[2].target[1]); // axis off

    // The far vertex moves towards its target along x only, and never past it.
    const float target = records.states[2].target[0];
    jitter.ApplyAt(object.get(), 1100);
    const D3DXVECTOR3 p = GetVertexPosition(mesh, 2);
    EXPECT_NE(0.0f, p.x);
    EXPECT_EQ(4.0f, p.y);
    EXPECT_LE(std::fabs(p.x), std::fabs(target) + 1e-6f);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), GetVertexPosition(mesh, 0));
    for (int i = 0; i < 50; ++i)
        jitter.ApplyAt(object.get(), 1200 + 100 * i);
    EXPECT_LE(std::fabs(GetVertexPosition(mesh, 2).x), 0.5f + 1e-6f);
}

TEST(GeometryUtilitiesTest, DirectionsTurnTheShortWay)
{
    const float degrees = 3.1415927f / 180;
    const D3DXVECTOR3 a(std::cos(170 * degrees), std::sin(170 * degrees), 0);
    const D3DXVECTOR3 b(std::cos(-170 * degrees), std::sin(-170 * degrees), 0);
    const D3DXVECTOR3 middle = InterpolateDirection(a, b, 0.5f);
    EXPECT_NEAR(-1.0f, middle.x, 1e-4f);
    EXPECT_NEAR(0.0f, middle.y, 1e-4f);
    const D3DXVECTOR3 same = InterpolateDirection(D3DXVECTOR3(0, 2, 0), D3DXVECTOR3(0, 2, 0), 0.3f);
    EXPECT_NEAR(1.0f, same.y, 1e-5f);
    const D3DXVECTOR3 up = InterpolateDirection(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1), 1.0f);
    EXPECT_NEAR(1.0f, std::fabs(up.z), 1e-5f);
}

TEST(GeometryUtilitiesTest, SpheresAgainstBoxes)
{
    const D3DXVECTOR3 maximum(1, 1, 1), minimum(-1, -1, -1);
    const struct {
        D3DXVECTOR3 centre;
        float radius;
        bool hit;
    } cases[] = {
        {{0, 0, 0}, 0, true},     {{0.5f, 0, 0}, 0, true}, {{3, 0, 0}, 2, true},
        {{3, 0, 0}, 1.9f, false}, {{2, 2, 0}, 1.5f, true}, {{2, 2, 0}, 1.4f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hit, SphereIntersectsBox(maximum, minimum, c.radius, c.centre)) << c.centre.x << "," << c.radius;
    const NoiseDisplaceParams still = {1, 1, {0, 0, 0}};
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), NoiseDisplacePoint(D3DXVECTOR3(1, 2, 3), 0.7f, still));
}

} // namespace
