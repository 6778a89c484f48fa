#include "SunObject.h"

#include "AstronomicalClock.h"

#include <cmath>

namespace {
// pi/180 as the single-precision constant the sky has always used.
const double Deg = 0.017453293005625408;

double ReduceDegrees(double value)
{
    value -= 360.0 * std::trunc(value * 0.002777777777777778);
    if (value < 0)
        value += 360.0;
    return value;
}
} // namespace

void CSunObject::Update() { Update(CAstronomicalClock::GetInstance()->GetJulianDay()); }

void CSunObject::Update(double julianDay)
{
    const double d = julianDay - 2451543.5;
    const double meanAnomaly = ReduceDegrees(356.0470 + 0.9856002585 * d);
    const double perihelion = ReduceDegrees(282.9404 + 4.70935e-5 * d);
    const double e = 0.016709 - 1.151e-9 * d;
    // One step of Kepler's equation is enough for the Earth's small eccentricity.
    const double eccentricAnomaly =
        meanAnomaly + e * 57.29577791868205 * std::sin(meanAnomaly * Deg) * (1 + e * std::cos(meanAnomaly * Deg));
    const double xv = std::cos(eccentricAnomaly * Deg) - e;
    const double yv = std::sqrt(1 - e * e) * std::sin(eccentricAnomaly * Deg);
    m_dDistance = std::sqrt(xv * xv + yv * yv);
    m_dLongitude = std::atan2(yv, xv) + perihelion * Deg;
    m_dMeanAnomaly = meanAnomaly * Deg;
    m_dPerihelionArgument = perihelion * Deg;
    const double obliquity = 0.4090929707467556 - 6.2186082979043323e-9 * d;
    for (SolarSystemObserver* observer : m_Observers)
        observer->Update(0, m_dLongitude, m_dDistance, obliquity);
}
