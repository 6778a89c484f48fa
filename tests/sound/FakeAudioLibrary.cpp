// A stand-in for the optional audio library, built as "libbass.so" into a folder of
// its own: streams are handles that remember whether they play, and the global stream
// volume is one number. FakeBass_* entry points let the tests look inside.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

struct Stream {
    bool fromMemory;
    bool playing;
    uint32_t flags;
    std::string head; // the first bytes of a stream's file
};

std::map<uint32_t, Stream> g_streams;
// A name swapped for another file just before the next file is opened.
std::string g_swapFrom, g_swapTo;
uint32_t g_nextHandle = 1;
uint32_t g_globalVolume = 10000;

} // namespace

extern "C" {

int BASS_Init(int, uint32_t, uint32_t, void*, const void*) { return 1; }
int BASS_Free() { return 1; }
uint32_t BASS_GetVersion() { return 0x02041000; }
int BASS_ErrorGetCode() { return 2; }
uint32_t BASS_PluginLoad(const char*, uint32_t) { return 0; }

int BASS_SetConfig(uint32_t option, uint32_t value)
{
    if (option == 5)
        g_globalVolume = value;
    return 1;
}

uint32_t BASS_GetConfig(uint32_t option) { return option == 5 ? g_globalVolume : 0; }

uint32_t BASS_StreamCreateFile(int memory, const void* file, uint64_t, uint64_t length, uint32_t flags)
{
    std::string head;
    if (memory) {
        if (length < 4 || std::memcmp(file, "OggS", 4) != 0)
            return 0;
    } else {
        if (!g_swapFrom.empty())
            std::rename(g_swapTo.c_str(), g_swapFrom.c_str());
        g_swapFrom.clear();
        FILE* opened = std::fopen(static_cast<const char*>(file), "rb");
        if (!opened)
            return 0;
        char bytes[8] = {};
        head.assign(bytes, std::fread(bytes, 1, sizeof(bytes), opened));
        std::fclose(opened);
    }
    g_streams[g_nextHandle] = {memory != 0, false, flags, head};
    return g_nextHandle++;
}

int BASS_StreamFree(uint32_t handle) { return g_streams.erase(handle) ? 1 : 0; }

int BASS_ChannelPlay(uint32_t handle, int)
{
    g_streams[handle].playing = true;
    return 1;
}

int BASS_ChannelStop(uint32_t handle)
{
    g_streams[handle].playing = false;
    return 1;
}

uint32_t BASS_ChannelIsActive(uint32_t handle) { return g_streams[handle].playing ? 1 : 0; }

uint32_t BASS_ChannelFlags(uint32_t handle, uint32_t flags, uint32_t mask)
{
    Stream& stream = g_streams[handle];
    stream.flags = (stream.flags & ~mask) | (flags & mask);
    return stream.flags;
}

uint64_t BASS_ChannelGetPosition(uint32_t, uint32_t) { return 88200; }
uint64_t BASS_ChannelGetLength(uint32_t, uint32_t) { return 352800; }
double BASS_ChannelBytes2Seconds(uint32_t, uint64_t position) { return position / 176400.0; }

int FakeBass_MemoryStreams()
{
    int count = 0;
    for (const auto& entry : g_streams)
        count += entry.second.fromMemory;
    return count;
}

int FakeBass_Streams() { return static_cast<int>(g_streams.size()); }

uint32_t FakeBass_Flags(uint32_t handle) { return g_streams[handle].flags; }

const char* FakeBass_Head(uint32_t handle) { return g_streams[handle].head.c_str(); }

// Before the next file is opened, the file "to" is renamed over "from".
void FakeBass_SwapBeforeOpen(const char* from, const char* to)
{
    g_swapFrom = from;
    g_swapTo = to;
}
}
