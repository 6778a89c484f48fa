// The optional audio library: "libbass.so" with its plug-ins, looked up only in the
// installation folder (the executable's folder), never on the library search path.
// Absent is the normal case. Its entry points are process-wide; the music player
// loads and frees the library.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

typedef uint64_t QWORD;
typedef DWORD HSTREAM;
typedef DWORD HPLUGIN;

#define BASS_SAMPLE_LOOP 4
#define BASS_CONFIG_GVOL_STREAM 5
#define BASS_ACTIVE_STOPPED 0
#define BASS_ACTIVE_PLAYING 1
#define BASS_POS_BYTE 0

struct AudioLibrary {
    BOOL (*BASS_Init)(int device, DWORD frequency, DWORD flags, void* window, const void* classId);
    BOOL (*BASS_Free)();
    BOOL (*BASS_SetConfig)(DWORD option, DWORD value);
    DWORD (*BASS_GetConfig)(DWORD option);
    DWORD (*BASS_GetVersion)();
    HSTREAM (*BASS_StreamCreateFile)(BOOL memory, const void* file, QWORD offset, QWORD length, DWORD flags);
    BOOL (*BASS_StreamFree)(HSTREAM stream);
    BOOL (*BASS_ChannelPlay)(DWORD handle, BOOL restart);
    BOOL (*BASS_ChannelStop)(DWORD handle);
    int (*BASS_ErrorGetCode)();
    DWORD (*BASS_ChannelIsActive)(DWORD handle);
    DWORD (*BASS_ChannelFlags)(DWORD handle, DWORD flags, DWORD mask);
    HPLUGIN (*BASS_PluginLoad)(const char* file, DWORD flags);
    QWORD (*BASS_ChannelGetPosition)(DWORD handle, DWORD mode);
    double (*BASS_ChannelBytes2Seconds)(DWORD handle, QWORD position);
    QWORD (*BASS_ChannelGetLength)(DWORD handle, DWORD mode);
};

extern AudioLibrary g_bass;

// The folder of the running executable, ending in '/'.
std::string InstallationFolder();
// Opens folder + "libbass.so" and fills g_bass; null when absent. Every entry point
// that is missing stays null.
void* OpenAudioLibrary(const std::string& folder);
void CloseAudioLibrary(void* module);
