// The clock that scene animation follows. The application points it at the
// process clock; until it does, scene time stands still at 0. Each object,
// camera zoom and mesh animation runs a CSceneLocalTimer on it at a speed of
// its own.
#pragma once

class ISceneTimeSource {
public:
    virtual double GetTime() = 0;

protected:
    ~ISceneTimeSource() = default;
};

void SetSceneTimeSource(ISceneTimeSource* source);
double GetSceneTime();

// Follows the scene clock at its own speed: each reading adds the clock's
// advance since the previous reading times the speed, so a change of speed
// only affects what comes after it.
class CSceneLocalTimer {
public:
    CSceneLocalTimer();

    double GetTime();
    void SetTime(float time);
    void SetSpeed(float speed);
    float GetSpeed() const { return m_fSpeed; }

private:
    float m_fSpeed = 1.0f;
    double m_dTime = 0.0;
    double m_dLastParent;
};
