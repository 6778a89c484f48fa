// The process-wide DirectSound device: its start-up and release, the primary buffer,
// the 3D listener and its parameters. Main thread only.
#pragma once

#include <dsound.h>
#include <windows.h>

#include <string>

extern IDirectSound8* g_pDS;
extern IDirectSoundBuffer* g_pDSBPrimary;
extern IDirectSound3DListener* g_pDSListener;
// Read from the listener after start-up; the factor setters write theirs into it.
extern DS3DLISTENER g_dsListenerParams;
extern DSCAPS g_dsCaps;
// The listener's position in scene coordinates; the application writes it every frame.
extern D3DVECTOR g_vListenerPosition;

// S_OK, or the failing call's result (every step is logged); the program runs on
// without sound after a failure.
HRESULT InitDirectSound(HWND window);
std::string GetSoundDeviceSpeakerConfig();
void SetDistanceFactor(float factor);
void SetRolloffFactor(float factor);
void ReleaseDirectSound();
