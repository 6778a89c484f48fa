// A body of the solar system as the sky sees it: its orbital elements of the last
// update and who wants to hear of them.
#pragma once

#include "SolarSystemObserver.h"

#include <vector>

class CSolarSystemObject {
public:
    virtual ~CSolarSystemObject() = default;

    double GetPerihelionArgument() const { return m_dPerihelionArgument; }
    double GetMeanAnomaly() const { return m_dMeanAnomaly; }
    double GetLongitude() const { return m_dLongitude; }
    double GetDistance() const { return m_dDistance; }

    void AddObserver(SolarSystemObserver* observer) { m_Observers.push_back(observer); }
    // Once, when the sky is created.
    void SetupObservers(Scene* scene, TuningControl* tuning)
    {
        for (SolarSystemObserver* observer : m_Observers)
            observer->Setup(scene, tuning);
    }

protected:
    // Radians after an update.
    double m_dPerihelionArgument = 0;
    double m_dMeanAnomaly = 0;
    // True longitude (radians, not reduced) and distance (AU).
    double m_dLongitude = 0;
    double m_dDistance = 0;
    std::vector<SolarSystemObserver*> m_Observers;
};
