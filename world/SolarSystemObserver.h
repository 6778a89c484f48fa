// What a body of the solar system tells its observers after every update.
#pragma once

class Scene;
class TuningControl;

class SolarSystemObserver {
public:
    virtual ~SolarSystemObserver() = default;
    virtual void Setup(Scene* scene, TuningControl* tuning) = 0;
    // body 0 is the sun; longitude and obliquity in radians, distance in AU.
    virtual void Update(int body, double longitude, double distance, double obliquity) = 0;
};
