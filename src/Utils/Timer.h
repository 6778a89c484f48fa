// The clock interface. All times are seconds: setters take single precision, getters
// give double precision. Every animation of the system reads the process clock
// (GetGlobalTimer); components with a pace of their own follow it through a local timer.
#pragma once

class CTimer {
public:
    virtual ~CTimer() = default;

    virtual void SetSpeed(float) { }
    virtual double GetSpeed() { return 0; }
    virtual void Update() { }
    virtual double GetTime() = 0;
    virtual void SetTime(float) { }
    virtual double GetElapsedTime() { return 0; }
    virtual double GetAverageElapsedTime() { return 0; }
    virtual void SetElapsedTime(float) { }
    virtual void Pause() { }
    virtual void Resume() { }
};
