// DirectSound volumes are attenuations in hundredths of a decibel; OpenAL takes an
// amplitude factor. -10000 and below are silence.
#pragma once

#include <windows.h>

#include <cmath>

inline float VolumeToGain(LONG volume)
{
    if (volume <= -10000)
        return 0.0f;
    return std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
}
