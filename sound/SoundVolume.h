// Volumes in percent and DirectSound attenuation in hundredths of a decibel, 50 dB
// per decade: 0 percent is silence (-10000), 50 percent -1505, 100 percent 0.
#pragma once

#include <windows.h>

LONG PercentToVolume(unsigned percent);
int VolumeToPercent(LONG volume);
