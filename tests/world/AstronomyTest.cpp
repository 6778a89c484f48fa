// The sky's time and sun against published almanac values: Julian dates and mean
// sidereal times from the worked examples of a standard textbook of astronomical
// algorithms, and the sun at published equinoxes and solstices 1962-2033.
#include "AstronomicalClock.h"
#include "CelestialFrame.h"
#include "SunObject.h"

#include "Utils/GlobalTimer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
const double ArcMinute = 1.0 / 60.0;
const double Pi = 3.14159265358979323846;

double JulianDayOf(int year, int month, int day, int hour, int minute, int second, int milliseconds = 0)
{
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    time.wMilliseconds = static_cast<WORD>(milliseconds);
    FILETIME file;
    EXPECT_TRUE(SystemTimeToFileTime(&time, &file));
    return FileTimeToJulianDay(file, 0, 0);
}

// Difference of two angles in degrees, folded into -180..180.
double AngleDifference(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return d;
}

double SiderealDegrees(double julianDay)
{
    float hourAngle = 0;
    float dec = 0;
    ApplyEarthRotation(0, 0, julianDay - 2451545.0, &hourAngle, &dec);
    return -static_cast<double>(hourAngle);
}

struct DateCase {
    int year, month, day, hour, minute, second, milliseconds;
    double julianDay;
};

TEST(AstronomicalTime, JulianDaysOfPublishedExamples)
{
    const DateCase cases[] = {
        {2000, 1, 1, 12, 0, 0, 0, 2451545.0},
        {1999, 1, 1, 0, 0, 0, 0, 2451179.5},
        {1987, 1, 27, 0, 0, 0, 0, 2446822.5},
        {1987, 6, 19, 12, 0, 0, 0, 2446966.0},
        {1988, 1, 27, 0, 0, 0, 0, 2447187.5},
        {1988, 6, 19, 12, 0, 0, 0, 2447332.0},
        {1900, 1, 1, 0, 0, 0, 0, 2415020.5},
        // 1957 October 4.81: the launch of the first satellite.
        {1957, 10, 4, 19, 26, 24, 0, 2436116.31},
        {2050, 1, 1, 0, 0, 0, 0, 2469807.5},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_NEAR(JulianDayOf(c.year, c.month, c.day, c.hour, c.minute, c.second, c.milliseconds), c.julianDay, 1e-8);
    }
    // Milliseconds count: half a second is 1/172800 day.
    EXPECT_NEAR(JulianDayOf(2000, 1, 1, 12, 0, 0, 500) - 2451545.0, 0.5 / 86400, 1e-9);
}

TEST(AstronomicalTime, MeanSiderealTimeOfPublishedExamples)
{
    // 1987 April 10 at 0h UT: 13h10m46.3668s; at 19h21m00s UT: 8h34m57.0896s.
    EXPECT_NEAR(AngleDifference(SiderealDegrees(JulianDayOf(1987, 4, 10, 0, 0, 0)), 197.693195), 0, 0.1 * ArcMinute);
    EXPECT_NEAR(AngleDifference(SiderealDegrees(JulianDayOf(1987, 4, 10, 19, 21, 0)), 128.7378734), 0, 0.1 * ArcMinute);
    // At J2000.0 the angle is the constant of the series.
    EXPECT_NEAR(SiderealDegrees(2451545.0), 280.46061837, 1e-3);
}

TEST(AstronomicalTime, EarthRotationIsNotReducedAndKeepsTheDeclination)
{
    float hourAngle = 0;
    float dec = 0;
    ApplyEarthRotation(10.0, -35.5, 0, &hourAngle, &dec);
    EXPECT_NEAR(hourAngle, 10.0 - 280.46061837, 1e-3);
    EXPECT_FLOAT_EQ(dec, -35.5f);
    // One sidereal day later the sky has turned once.
    ApplyEarthRotation(10.0, 0, 1.0 / 1.0027379093508055, &hourAngle, &dec);
    EXPECT_NEAR(hourAngle, 10.0 - 280.46061837, 1e-3);
}

TEST(AstronomicalTime, CelestialDirections)
{
    struct Case {
        float dec, hourAngle, x, y, z;
    } cases[] = {
        {0, 0, 0, -1, 0},
        {0, 90, 1, 0, 0},
        {0, -90, -1, 0, 0},
        {0, 180, 0, 1, 0},
        {90, 37, 0, 0, 1},
        {-90, 37, 0, 0, -1},
        {45, 90, 0.70710678f, 0, 0.70710678f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hourAngle);
        const D3DXVECTOR3 v = CelestialDirection(c.dec, c.hourAngle);
        EXPECT_NEAR(v.x, c.x, 1e-6);
        EXPECT_NEAR(v.y, c.y, 1e-6);
        EXPECT_NEAR(v.z, c.z, 1e-6);
    }
}

struct SunCase {
    int year, month, day, hour, minute, second;
    // The sun's apparent ecliptic longitude, degrees.
    double longitude;
};

TEST(Sun, LongitudeAtPublishedEquinoxesAndSolstices)
{
    const SunCase cases[] = {
        // June solstice of 1962 (21h25m08s dynamical time, 34 s ahead of UT).
        {1962, 6, 21, 21, 24, 34, 90},  {2010, 3, 20, 17, 32, 13, 0}, {2012, 12, 21, 11, 12, 37, 270},
        {2015, 6, 21, 16, 38, 55, 90},  {2018, 9, 23, 1, 54, 5, 180}, {2020, 9, 22, 13, 31, 38, 180},
        {2024, 12, 21, 9, 20, 30, 270}, {2031, 6, 21, 13, 17, 0, 90}, {2033, 3, 20, 7, 22, 35, 0},
    };
    // The sun's longitude is geometric; the almanac's moments are of the apparent
    // longitude, which the aberration puts 20.5 seconds of arc behind.
    const double aberration = 20.5 / 3600;
    for (const SunCase& c : cases) {
        SCOPED_TRACE(c.year);
        CSunObject sun;
        sun.Update(JulianDayOf(c.year, c.month, c.day, c.hour, c.minute, c.second));
        const double longitude = sun.GetLongitude() * 180 / Pi - aberration;
        EXPECT_NEAR(AngleDifference(longitude, c.longitude), 0, ArcMinute);
        EXPECT_NEAR(sun.GetDistance(), 1.0, 0.0175);
    }
}

TEST(Sun, WorkedExamples)
{
    // 1992 October 13 at 0h dynamical time: apparent longitude 199.90895 degrees,
    // distance 0.99766 AU.
    CSunObject sun;
    sun.Update(2448908.5);
    EXPECT_NEAR(AngleDifference(sun.GetLongitude() * 180 / Pi - 20.5 / 3600, 199.90895), 0, ArcMinute);
    EXPECT_NEAR(sun.GetDistance(), 0.99766, 1e-4);

    // 1990 April 19 at 0h UT, worked through the same orbital elements: perihelion
    // argument 282.7735, mean anomaly 104.0653, longitude 28.6869 degrees, distance 1.004323.
    sun.Update(2448000.5);
    EXPECT_NEAR(sun.GetPerihelionArgument() * 180 / Pi, 282.7735, 1e-4);
    EXPECT_NEAR(sun.GetMeanAnomaly() * 180 / Pi, 104.0653, 1e-4);
    EXPECT_NEAR(AngleDifference(sun.GetLongitude() * 180 / Pi, 28.6869), 0, 1e-3);
    EXPECT_NEAR(sun.GetDistance(), 1.004323, 1e-5);
}

class RecordingObserver : public SolarSystemObserver {
public:
    void Setup(Scene*, TuningControl*) override { }
    void Update(int body, double longitude, double distance, double obliquity) override
    {
        m_iCalls++;
        m_iBody = body;
        m_dLongitude = longitude;
        m_dDistance = distance;
        m_dObliquity = obliquity;
    }
    int m_iCalls = 0;
    int m_iBody = -1;
    double m_dLongitude = 0, m_dDistance = 0, m_dObliquity = 0;
};

TEST(Sun, ObserversHearEveryUpdate)
{
    CSunObject sun;
    sun.Update(2451545.0); // an empty list is fine
    RecordingObserver observer;
    sun.AddObserver(&observer);
    sun.Update(2451545.0);
    sun.Update(2451545.0);
    EXPECT_EQ(observer.m_iCalls, 2);
    EXPECT_EQ(observer.m_iBody, 0);
    EXPECT_DOUBLE_EQ(observer.m_dLongitude, sun.GetLongitude());
    EXPECT_DOUBLE_EQ(observer.m_dDistance, sun.GetDistance());
    // The obliquity of the ecliptic at J2000.0: 23 degrees 26 minutes 21 seconds.
    EXPECT_NEAR(observer.m_dObliquity * 180 / Pi, 23.0 + 26.0 / 60 + 21.4 / 3600, 0.1 * ArcMinute);
}

// The astronomical clock is made once per process; in the testing mode it starts
// from the fixed local date, 2022-08-01 01:35:25 taken as UTC.
TEST(AstronomicalClock, FixedDateAndSpeedUp)
{
    GlobalTimerKind = GlobalTimerFixedStep;
    CTimer* process = GetGlobalTimer();
    process->SetSpeed(1.0f);
    CAstronomicalClock* clock = CAstronomicalClock::GetInstance();
    EXPECT_EQ(clock, CAstronomicalClock::GetInstance());

    const double start = clock->GetJulianDay();
    EXPECT_NEAR(start, JulianDayOf(2022, 8, 1, 1, 35, 25), 1e-8);
    EXPECT_NEAR(start, 2459792.5 + (3600 + 35 * 60 + 25) / 86400.0, 1e-8);

    process->Update();
    const double later = clock->GetJulianDay();
    EXPECT_NEAR(later - start, 1.0 / 86400, 1e-8);

    clock->GetTimer()->SetSpeed(1.0f);
    process->Update();
    EXPECT_NEAR(clock->GetJulianDay() - later, 1.0 + 1.0 / 86400, 1e-8);
}
} // namespace
