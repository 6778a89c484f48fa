// The direction-keyed fog: the points round the horizon and their tuning
// names, the blend between the two points either side of the heading (also
// across 0 degrees), the steep-angle fog, and the camera's angles.
#include "TuningTestSupport.h"
#include "Atmosphere/FogController.h"

#include "FirstPictureScene.h"
#include "PackWriter.h"
#include "Scene/Camera.h"
#include "Utils/TuningControl/TuningControl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Radians per degree (pi / 180), as the controller works in radians while tuning keys and test
// cases use degrees.
const float Degree = 0.017453292f;

// Point i gets red 0.1 i, green 1 - 0.1 i, blue 0.5 and density 0.01 i.
void SetPoints(TuningControl& tuning, const std::string& group)
{
    // The values are linear in i, so each blend can be worked out by hand and no two points share
    // a red, green or density. Point 7, at 315 degrees, has red 0.7, green 0.3 and density 0.07.
    for (int i = 0; i < 8; ++i) {
        const std::string point = "Fog.Controller.Points." + std::to_string(45 * i) + ".";
        SetTuning(tuning, point + "Color_" + group + ".R", 0.1f * float(i));
        SetTuning(tuning, point + "Color_" + group + ".G", 1 - 0.1f * float(i));
        SetTuning(tuning, point + "Color_" + group + ".B", 0.5f);
        SetTuning(tuning, point + "Density_" + group, 0.01f * float(i));
    }
}

class FogControllerTest : public testing::Test {
protected:
    // Setup comes first because it creates the tuning keys which SetPoints then writes. The points
    // therefore get their values through the key bindings and not by direct assignment.
    void SetUp() override
    {
        m_Fog.Setup(m_Tuning, "Fog.Controller", "Panorama_far");
        SetPoints(m_Tuning, "Panorama_far");
    }
    TuningControl m_Tuning;
    FogController m_Fog;
};

TEST_F(FogControllerTest, PointsLieEvery45DegreesAfterTheStartAngle)
{
    ASSERT_EQ(m_Fog.m_Points.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(m_Fog.m_Points[i].m_fAngle, 45 * i * Degree, 1e-5f) << i;

    // A start angle of 30 degrees moves every point; a later point setter keeps the shift.
    SetTuning(m_Tuning, "Fog.Controller.StartAngle", 30);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(m_Fog.m_Points[i].m_fAngle, (45 * i + 30) * Degree, 1e-5f) << i;
    // Writing a density must not reset the angle: point 7 has to stay at 315 + 30 = 345 degrees
    // and not fall back to 315.
    SetTuning(m_Tuning, "Fog.Controller.Points.315.Density_Panorama_far", 0.5f);
    EXPECT_NEAR(m_Fog.m_Points[7].m_fAngle, WrapAngle(345 * Degree), 1e-5f);
    EXPECT_FLOAT_EQ(m_Fog.m_Points[7].m_fDensity, 0.5f);
}

TEST_F(FogControllerTest, AHeadingOf350DegreesBlendsTheLastAndFirstPoints)
{
    m_Fog.Update(350 * Degree, 0);
    // 350 degrees is 35 past point 7 at 315, and the next point is point 0, at 360. So t is about
    // 0.778, which gives red 0.222 * 0.7 = 0.156, green 0.222 * 0.3 + 0.778 = 0.844 and density
    // 0.222 * 0.07 = 0.0156.
    const float t = 35.0f / 45.0f;
    EXPECT_NEAR(m_Fog.m_ResultColor.r, (1 - t) * 0.7f + t * 0.0f, 1e-4f);
    EXPECT_NEAR(m_Fog.m_ResultColor.g, (1 - t) * 0.3f + t * 1.0f, 1e-4f);
    EXPECT_NEAR(m_Fog.m_ResultColor.b, 0.5f, 1e-4f);
    EXPECT_NEAR(m_Fog.m_fResultDensity, (1 - t) * 0.07f, 1e-5f);
}

TEST_F(FogControllerTest, HeadingsBetweenAndOnPoints)
{
    struct Case {
        float heading; // degrees
        float density;
    };
    // A heading exactly on a point must give that point's own density, as 315 gives 0.07. A
    // heading of 100 is 10 degrees past point 2 at 90, so it gives 0.02 + 10/45 * 0.01 = 0.0222.
    const Case cases[] = {
        {0, 0.0f}, {45, 0.01f}, {22.5f, 0.005f}, {100, 0.02f + 10.0f / 45 * 0.01f}, {315, 0.07f}, {180, 0.04f},
    };
    for (const Case& c : cases) {
        m_Fog.Update(c.heading * Degree, 0);
        EXPECT_NEAR(m_Fog.m_fResultDensity, c.density, 1e-5f) << c.heading;
    }
}

TEST_F(FogControllerTest, SteepAnglesBlendTowardsTheirOwnFog)
{
    // The steep densities 1 and 2 are far from the horizon's 0.01 at heading 45, so the result
    // shows at once whether a steep fog took part and which one.
    SetTuning(m_Tuning, "Fog.Controller.HorizHiAngle.Color_Panorama_far.R", 1);
    SetTuning(m_Tuning, "Fog.Controller.HorizHiAngle.Density_Panorama_far", 1);
    SetTuning(m_Tuning, "Fog.Controller.HorizLowAngle.Density_Panorama_far", 2);

    // The shipped angles (130, 132, 200, 200) are never reached: the pitch stays within 90 degrees.
    SetTuning(m_Tuning, "Fog.Controller.HorizHiAngle.MinAngle", 130);
    SetTuning(m_Tuning, "Fog.Controller.HorizHiAngle.MaxAngle", 132);
    SetTuning(m_Tuning, "Fog.Controller.HorizLowAngle.MinAngle", 200);
    SetTuning(m_Tuning, "Fog.Controller.HorizLowAngle.MaxAngle", 200);
    // Heading 45 lies exactly on point 1, so the density is 0.01 unless a steep fog is mixed in.
    for (float pitch : {-89.0f, 0.0f, 89.0f}) {
        m_Fog.Update(45 * Degree, pitch * Degree);
        EXPECT_NEAR(m_Fog.m_fResultDensity, 0.01f, 1e-6f) << pitch;
    }

    // Looking up 50 degrees with a high-angle fog from 40 to 60 is half way there.
    SetTuning(m_Tuning, "Fog.Controller.HorizHiAngle.MinAngle", 40);
    SetTuning(m_Tuning, "Fog.Controller.HorizHiAngle.MaxAngle", 60);
    // Negative pitch looks up, which selects HorizHiAngle. The weight is (50 - 40) / (60 - 40) =
    // 0.5, so the density becomes 0.505 and the red 0.55.
    m_Fog.Update(45 * Degree, -50 * Degree);
    EXPECT_NEAR(m_Fog.m_fResultDensity, 0.5f * 0.01f + 0.5f * 1, 1e-4f);
    EXPECT_NEAR(m_Fog.m_ResultColor.r, 0.5f * 0.1f + 0.5f * 1, 1e-4f);

    // A side whose maximum equals its minimum gives full steep fog once passed.
    SetTuning(m_Tuning, "Fog.Controller.HorizLowAngle.MinAngle", 10);
    SetTuning(m_Tuning, "Fog.Controller.HorizLowAngle.MaxAngle", 10);
    // Positive pitch looks down and selects HorizLowAngle. A ramp from 10 to 10 has no width to
    // divide by, so at 11 degrees the result must be exactly the low fog's density of 2.
    m_Fog.Update(45 * Degree, 11 * Degree);
    EXPECT_FLOAT_EQ(m_Fog.m_fResultDensity, 2);
}

TEST(FogControllerNames, AGroupWithoutANameBindsTheShortNames)
{
    TuningControl tuning;
    FogController fog;
    // With an empty group name the points drop the "Color_" part altogether ("Points.90.R"), while
    // the steep fogs keep "Color.B". Density loses its underscore in both.
    fog.Setup(tuning, "Fog.Controller", "");
    for (const char* name : {"Fog.Controller.Points.90.R", "Fog.Controller.Points.90.Density",
                             "Fog.Controller.HorizHiAngle.Color.B", "Fog.Controller.HorizLowAngle.Density"})
        EXPECT_TRUE(tuning.Exists(name)) << name;
    // The point named 90 is index 2, as names advance by 45 degrees.
    SetTuning(tuning, "Fog.Controller.Points.90.Density", 0.25f);
    EXPECT_FLOAT_EQ(fog.m_Points[2].m_fDensity, 0.25f);
    EXPECT_FALSE(tuning.Exists("Fog.Controller.Points.90.Density_"));
}

TEST(FogControllerCamera, AnglesFollowTheViewingDirection)
{
    ScenePack::Scene pack;
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 1, 1, 1, 100);
    Camera camera(*PackWriter::AddCamera(pack, "Camera", projection));
    FogController fog;
    // GetCameraAngles is tested without Setup, so the camera pointer is set by hand; the camera
    // must outlive its use through fog.
    fog.m_pCamera = &camera;
    struct Case {
        D3DXVECTOR3 direction;
        float heading; // degrees
        float pitch; // degrees
    };
    // Turning from +x towards +y lowers the heading from 360, so +y is 270 and not 90. For (1, 0,
    // 1) the rise equals the run, which gives 45 degrees with a negative sign for looking up.
    const Case cases[] = {
        {{1, 0, 0}, 0, 0},
        {{0, 1, 0}, 270, 0},
        {{-1, 0, 0}, 180, 0},
        {{1, 0, 1}, 0, -45}, // above the horizon: negative pitch
    };
    for (const Case& c : cases) {
        camera.m_mWorld = FirstPicture::CameraPlacement(D3DXVECTOR3(0, 0, 0), c.direction);
        float heading = 0, pitch = 0;
        fog.GetCameraAngles(&heading, &pitch);
        // The remainder by a full turn makes headings just below 360 degrees and just above 0
        // count as close, so rounding at the seam does not fail the +x cases.
        EXPECT_NEAR(std::remainder(heading - c.heading * Degree, 6.2831855f), 0, 1e-3f) << c.heading;
        EXPECT_NEAR(pitch, c.pitch * Degree, 1e-3f) << c.heading;
    }
}

} // namespace
