// The volume a streaming back-end was asked for, in percent, and its mute state:
// while muted the output is silent, and a volume set meanwhile waits for the unmute.
#pragma once

#include <windows.h>

class CMutedVolume {
public:
    void SetPercent(int percent) { m_iPercent = percent; }
    void ToggleMute() { m_bMuted = !m_bMuted; }
    bool IsMuted() const { return m_bMuted; }
    // What the output is to be set to, in hundredths of a decibel.
    LONG GetOutputVolume() const;

private:
    int m_iPercent = 100;
    bool m_bMuted = false;
};
