#include "SoundVolume.h"

#include <cmath>

LONG PercentToVolume(unsigned percent)
{
    if (percent == 0)
        return -10000;
    LONG volume = static_cast<LONG>(std::floor(5000.0 * std::log10(percent / 100.0) + 0.5));
    // Above 100 percent DirectSound cannot amplify; below -10000 is silence anyway.
    return volume > 0 ? 0 : volume < -10000 ? -10000 : volume;
}

int VolumeToPercent(LONG volume)
{
    if (volume == -10000)
        return 0;
    return static_cast<int>(std::floor(100.0 * std::pow(10.0, volume / 5000.0) + 0.5));
}
