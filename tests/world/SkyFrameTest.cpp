// The sky above a place: the observer frame, the celestial pole at the latitude's
// height above the north horizon (-X), and the stars turning with the sidereal time.
#include "CelestialFrame.h"
#include "SkyFrame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
const float Radians = 0.017453292f;

D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &m);
    return out;
}

void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A star's direction in the sky sphere, as the star field places it.
D3DXVECTOR3 StarDirection(double ra, double dec)
{
    float h;
    float d;
    ApplyEarthRotation(ra, dec, 0, &h, &d);
    return CelestialDirection(d, h);
}

// Greenwich mean sidereal time in degrees.
double Sidereal(double julianDay)
{
    float h;
    float d;
    ApplyEarthRotation(0, 0, julianDay - 2451545.0, &h, &d);
    return -h;
}

TEST(SkyFrame, ObserverFrameCarriesZenithAndNorth)
{
    const float places[][2] = {
        {0, 0}, {37.0105552673f, -110.2427749634f}, {-33.9f, 18.4f}, {60, 170}, {89.99f, 30}, {90, 30}, {-90, -45},
        {90, 0}};
    for (const auto& place : places) {
        SCOPED_TRACE(testing::Message() << place[0] << " " << place[1]);
        const D3DXMATRIX frame = SkyFrame::ObserverFrame(place[0], place[1]);
        const D3DXVECTOR3 zenith = CelestialDirection(place[0], place[1]);
        ExpectNear(Transform(D3DXVECTOR3(0, 0, 1), frame), zenith, 1e-5f);
        // North on the horizon: perpendicular to the zenith, towards the pole.
        const D3DXVECTOR3 north = Transform(D3DXVECTOR3(-1, 0, 0), frame);
        EXPECT_NEAR(D3DXVec3Length(&north), 1, 1e-5);
        EXPECT_NEAR(D3DXVec3Dot(&north, &zenith), 0, 1e-5);
        if (std::fabs(place[0]) < 89.9f) {
            EXPECT_GT(north.z, 0);
        }
        for (int i = 0; i < 16; i++)
            EXPECT_TRUE(std::isfinite(static_cast<const float*>(frame)[i]));
    }
    // At latitude and longitude 0 the zenith is (0, -1, 0) and north is the pole.
    ExpectNear(Transform(D3DXVECTOR3(-1, 0, 0), SkyFrame::ObserverFrame(0, 0)), D3DXVECTOR3(0, 0, 1), 1e-5f);
}

TEST(SkyFrame, PoleStandsAtTheLatitudeAboveTheNorthHorizon)
{
    const double night = 2459792.5 + 4.0 / 24; // 2022-08-01 04:00 UT
    for (float latitude : {37.0105552673f, -20.0f, 0.0f, 65.0f, 90.0f, -90.0f}) {
        SCOPED_TRACE(latitude);
        for (double hours : {0.0, 5.0}) {
            const D3DXMATRIX sky = SkyFrame::SkyRotation(night + hours / 24, latitude, -110.2427749634f);
            ExpectNear(Transform(D3DXVECTOR3(0, 0, 1), sky),
                       D3DXVECTOR3(-std::cos(latitude * Radians), 0, std::sin(latitude * Radians)), 1e-4f);
        }
    }
}

TEST(SkyFrame, AStarCulminatesDueSouthAtItsRightAscension)
{
    // A star whose right ascension is the local sidereal time stands on the meridian,
    // to the south (+X) at the height 90 - latitude + declination.
    const float latitude = 37.0105552673f;
    const float longitude = -110.2427749634f;
    for (double julianDay : {2433282.5, 2459792.7, 2469807.9}) { // 1950, 2022, 2050
        SCOPED_TRACE(julianDay);
        const double localSidereal = Sidereal(julianDay) + longitude;
        const float dec = 10;
        const D3DXVECTOR3 star =
            Transform(StarDirection(localSidereal, dec), SkyFrame::SkyRotation(julianDay, latitude, longitude));
        const float altitude = (90 - latitude + dec) * Radians;
        ExpectNear(star, D3DXVECTOR3(std::cos(altitude), 0, std::sin(altitude)), 1e-3f);
    }
}

TEST(SkyFrame, StarsTurnByTheHourAngleAroundThePole)
{
    // Six sidereal hours later a star has turned a quarter of the way about the pole.
    const float latitude = 37.0105552673f;
    const double start = 2459792.5 + 3.0 / 24;
    const double later = start + 0.25 / 1.0027379093508055;
    const D3DXVECTOR3 star = StarDirection(83.8, -5.4); // the Orion nebula
    const D3DXVECTOR3 a = Transform(star, SkyFrame::SkyRotation(start, latitude, 0));
    const D3DXVECTOR3 b = Transform(star, SkyFrame::SkyRotation(later, latitude, 0));
    const D3DXVECTOR3 pole(-std::cos(latitude * Radians), 0, std::sin(latitude * Radians));
    D3DXVECTOR3 pa = a - pole * D3DXVec3Dot(&a, &pole);
    D3DXVECTOR3 pb = b - pole * D3DXVec3Dot(&b, &pole);
    D3DXVec3Normalize(&pa, &pa);
    D3DXVec3Normalize(&pb, &pb);
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &pa, &pb);
    // From the east over the south to the west: clockwise seen from above the pole.
    const float turn = std::atan2(D3DXVec3Dot(&cross, &pole), D3DXVec3Dot(&pa, &pb)) / Radians;
    EXPECT_NEAR(std::fabs(turn), 90, 0.05);
    EXPECT_NEAR(D3DXVec3Dot(&a, &pole), D3DXVec3Dot(&b, &pole), 1e-5);
    // A star of the equator six hours before its culmination rises due east, and
    // stands higher a little later.
    const D3DXVECTOR3 equatorStar = StarDirection(Sidereal(start) + 90, 0);
    const D3DXVECTOR3 rising = Transform(equatorStar, SkyFrame::SkyRotation(start, latitude, 0));
    EXPECT_NEAR(rising.z, 0, 1e-3);
    EXPECT_NEAR(rising.x, 0, 1e-3);
    EXPECT_GT(Transform(equatorStar, SkyFrame::SkyRotation(start + 0.01, latitude, 0)).z, 0.05f);
}
} // namespace
