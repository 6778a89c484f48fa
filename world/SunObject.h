// The sun, recomputed every frame from its orbital elements for the sky's Julian day.
#pragma once

#include "SolarSystemObject.h"

class CSunObject : public CSolarSystemObject {
public:
    // For the astronomical clock's Julian day now.
    void Update();
    // For a given Julian day (universal time).
    void Update(double julianDay);
};
