// The sky dome: which objects it takes, what it changes on them, the far-plane
// projection, and the starry sky's set-up in the scene.
#include "SkyDome.h"
#include "SkyFixture.h"
#include "StarrySky.h"
#include "StarrySkySetup.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/Timer.h"
#include "Utils/TuningControl/Leaf.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/TuningControl.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Scans the whole queue and stops at the first part owned by the object, so one remaining part is
// enough for true; an empty queue gives false. The cast is unchecked and relies on each queued
// part being a GeomObjectPart.
bool InQueue(Scene& scene, GeomObject* object)
{
    return std::any_of(scene.m_RenderQueue.begin(), scene.m_RenderQueue.end(), [object](RenderQueueObjectPart* part) {
        return static_cast<GeomObjectPart*>(part)->m_pOwner == object;
    });
}

TEST(FarPlaneProjection, PutsEveryDistanceJustInFrontOfTheFarPlane)
{
    // The far plane is at 7000, so the 300000 tried below would come out beyond it under the plain
    // projection.
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 16.0f / 9, 0.5f, 7000);
    const D3DXMATRIX far(FarPlaneProjection(projection));
    for (float distance : {1.0f, 10.0f, 6999.0f, 300000.0f}) {
        // The sideways offsets grow with the distance, which puts all four points on one ray from
        // the eye: only their depth differs.
        const D3DXVECTOR4 point(distance * 0.1f, -distance * 0.2f, distance, 1);
        D3DXVECTOR4 clip, before;
        D3DXVec4Transform(&clip, &point, &far);
        D3DXVec4Transform(&before, &point, &projection);
        // Floats just below 1 are about 6e-8 apart, so the tolerance lets the result be one step
        // off but never reach 1, the far plane itself.
        EXPECT_NEAR(clip.z / clip.w, 0.999999f, 1e-7f) << distance;
        // Where it lands on the screen does not change.
        EXPECT_FLOAT_EQ(clip.x / clip.w, before.x / before.w) << distance;
        EXPECT_FLOAT_EQ(clip.y / clip.w, before.y / before.w) << distance;
    }
}

class SkyDomeTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test goes on to load
    // a scene without a device.
    void SetUp() override { ASSERT_TRUE(m_Environment.HasDevice()); }

    // Built anew for each test. The scenes are locals of the test bodies, so they are gone before
    // the device and the storage are.
    SkyFixture::Environment m_Environment;
};

TEST_F(SkyDomeTest, InitTakesTheSkyObjectsOutOfTheQueue)
{
    std::unique_ptr<Scene> scene = m_Environment.Load(SkyFixture::MakePack({.decoys = true}));
    GeomObject* dome = scene->FindGeomObject("Skybox");
    GeomObject* second = scene->FindGeomObject("Skybox_02");
    GeomObject* decoy = scene->FindGeomObject("MySkybox");
    ASSERT_TRUE(dome && second && decoy);
    // Checked before InitSkybox, because otherwise an object that was never queued would pass the
    // later check for removal.
    ASSERT_TRUE(InQueue(*scene, dome));
    Material* material = dome->m_Meshes.at(0)->m_pMaterial;
    ASSERT_NE(material, nullptr);
    // The pack asks for wrapping, so the clamping found further down can only come from
    // InitSkybox.
    EXPECT_EQ(material->m_Effect.m_Diffuse.m_AddressU, D3DTADDRESS_WRAP);

    CSkyDome sky;
    sky.InitSkybox(scene.get());
    // The vectors are compared in order: "Skybox" comes first, then "Skybox_02", as the pack lists
    // them.
    EXPECT_EQ(sky.GetSkyboxObjects(), (std::vector<GeomObject*>{dome, second}));
    for (GeomObject* object : {dome, second}) {
        EXPECT_FALSE(InQueue(*scene, object)) << object->m_sName;
        EXPECT_EQ(object->m_dwZWrite, DWORD(FALSE)) << object->m_sName;
    }
    EXPECT_EQ(material->m_Effect.m_Diffuse.m_AddressU, D3DTADDRESS_CLAMP);
    EXPECT_EQ(material->m_Effect.m_Diffuse.m_AddressV, D3DTADDRESS_CLAMP);
    EXPECT_TRUE(material->m_Effect.m_Diffuse.m_bDirty);
    // A name with text before "Skybox" is an ordinary object.
    EXPECT_TRUE(InQueue(*scene, decoy));
    EXPECT_EQ(decoy->m_dwZWrite, DWORD(TRUE));

    // The panorama, the moon and its halo are drawn by the scene after the sky.
    EXPECT_EQ(sky.GetPanorama(), scene->FindGeomObject("Panorama_far01"));
    EXPECT_EQ(sky.GetMoon(), scene->FindGeomObject("Moon"));
    EXPECT_EQ(sky.GetMoonHalo(), scene->FindGeomObject("bb2_Moon_halo_01"));
    for (GeomObject* object : {sky.GetPanorama(), sky.GetMoon(), sky.GetMoonHalo()})
        EXPECT_FALSE(InQueue(*scene, object)) << object->m_sName;
    // The halo is a shell of radius 11 around the moon's 10. Only the halo loses its depth writes;
    // the moon keeps them.
    EXPECT_EQ(sky.GetMoonHalo()->m_dwZWrite, DWORD(FALSE));
    EXPECT_EQ(sky.GetMoon()->m_dwZWrite, DWORD(TRUE));
}

TEST_F(SkyDomeTest, ASceneWithoutMoonOrPanoramaKeepsTheRest)
{
    // Default options give the dome alone, so the three lookups that find nothing must end as null
    // and not disturb the dome.
    std::unique_ptr<Scene> scene = m_Environment.Load(SkyFixture::MakePack({}));
    CSkyDome sky;
    sky.InitSkybox(scene.get());
    EXPECT_EQ(sky.GetSkyboxObjects().size(), 1u);
    EXPECT_EQ(sky.GetMoon(), nullptr);
    EXPECT_EQ(sky.GetMoonHalo(), nullptr);
    EXPECT_EQ(sky.GetPanorama(), nullptr);
}

TEST_F(SkyDomeTest, SetupBindsTheSpeedUpAndScreensTheMoonGlow)
{
    // The first case starts without the leaf and expects Setup to create it with speed 0; the
    // second has a value of 2 from the start, which Setup must keep and pass on.
    struct Case {
        const char* tuning;
        float speed;
    } cases[] = {{"", 0.0f}, {"StarrySky.SpeedUpFactor 2\n", 2.0f}};
    for (const Case& c : cases) {
        std::unique_ptr<Scene> scene = m_Environment.Load(SkyFixture::MakePack({.moonGlow = true}));
        TuningControl tuning;
        // Loaded before Setup, since the second case is about a value that already exists when the
        // speed is bound.
        ASSERT_TRUE(tuning.LoadFromText(c.tuning));
        CStarrySky sky;
        StarrySkySetup::Setup(sky, tuning, *scene);
        ASSERT_TRUE(tuning.Exists("StarrySky.SpeedUpFactor"));
        EXPECT_FALSE(tuning.GetPath().GetLeaf("StarrySky.SpeedUpFactor")->IsHidden());
        EXPECT_FLOAT_EQ(GetSkyTimer()->GetSpeed(), c.speed) << c.tuning;
        EXPECT_GT(sky.GetVisibleStarCount(), 10000);
        GeomObject* moon = scene->FindGeomObject("Moon_01");
        EXPECT_TRUE(moon->m_SrcBlend.bEnabled);
        EXPECT_EQ(moon->m_SrcBlend.dwValue, DWORD(D3DBLEND_ONE));
        EXPECT_TRUE(moon->m_DestBlend.bEnabled);
        // With these factors the result is source + sky * (1 - source): 0.5 over 0.5 gives 0.75,
        // and black leaves the sky as it was.
        EXPECT_EQ(moon->m_DestBlend.dwValue, DWORD(D3DBLEND_INVSRCCOLOR));
        // Fogged, its black surround would add the fog colour over the sky.
        EXPECT_TRUE(moon->m_FogEnable.bEnabled);
        EXPECT_EQ(moon->m_FogEnable.dwValue, DWORD(FALSE));
        // A change after Setup must reach the timer by itself. The second case proves it, going
        // from 2 to 0; in the first the speed is 0 already.
        tuning.SetValue("StarrySky.SpeedUpFactor", 0);
        EXPECT_FLOAT_EQ(GetSkyTimer()->GetSpeed(), 0.0f);
    }
    // Without the glow nothing is blended, and the stars are still set up.
    std::unique_ptr<Scene> scene = m_Environment.Load(SkyFixture::MakePack({}));
    TuningControl tuning;
    CStarrySky sky;
    StarrySkySetup::Setup(sky, tuning, *scene);
    EXPECT_GT(sky.GetVisibleStarCount(), 10000);
}
} // namespace
