#include "AudioLibrary.h"

#include <dlfcn.h>

#include <cstring>

AudioLibrary g_bass{};

std::string InstallationFolder()
{
    char path[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    size_t slash = folder.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : folder.substr(0, slash + 1);
}

void* OpenAudioLibrary(const std::string& folder)
{
    g_bass = AudioLibrary{};
    // A full path: the dynamic loader searches nowhere else.
    const std::string path = folder + "libbass.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    auto find = [module](auto& entry, const char* name) {
        void* symbol = dlsym(module, name);
        std::memcpy(&entry, &symbol, sizeof(entry));
    };
    find(g_bass.BASS_Init, "BASS_Init");
    find(g_bass.BASS_Free, "BASS_Free");
    find(g_bass.BASS_SetConfig, "BASS_SetConfig");
    find(g_bass.BASS_GetConfig, "BASS_GetConfig");
    find(g_bass.BASS_GetVersion, "BASS_GetVersion");
    find(g_bass.BASS_StreamCreateFile, "BASS_StreamCreateFile");
    find(g_bass.BASS_StreamFree, "BASS_StreamFree");
    find(g_bass.BASS_ChannelPlay, "BASS_ChannelPlay");
    find(g_bass.BASS_ChannelStop, "BASS_ChannelStop");
    find(g_bass.BASS_ErrorGetCode, "BASS_ErrorGetCode");
    find(g_bass.BASS_ChannelIsActive, "BASS_ChannelIsActive");
    find(g_bass.BASS_ChannelFlags, "BASS_ChannelFlags");
    find(g_bass.BASS_PluginLoad, "BASS_PluginLoad");
    find(g_bass.BASS_ChannelGetPosition, "BASS_ChannelGetPosition");
    find(g_bass.BASS_ChannelBytes2Seconds, "BASS_ChannelBytes2Seconds");
    find(g_bass.BASS_ChannelGetLength, "BASS_ChannelGetLength");
    return module;
}

void CloseAudioLibrary(void* module)
{
    if (module)
        dlclose(module);
    g_bass = AudioLibrary{};
}
