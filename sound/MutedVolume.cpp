#include "MutedVolume.h"

#include "SoundVolume.h"

#include <algorithm>

LONG CMutedVolume::GetOutputVolume() const
{
    return m_bMuted ? -10000 : PercentToVolume(static_cast<unsigned>(std::max(m_iPercent, 0)));
}
