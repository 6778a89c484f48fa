// Writes the night landscape's sounds and its music as Ogg Vorbis files into a folder.
#include "NightSounds.h"
#include "OggVorbisEncoder.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundsynth <output folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = true;
    auto mono = [&](const std::string& name, const std::vector<float>& samples) {
        if (!WriteOggVorbis(folder + name, samples, 1, kSoundRate, 0.1f)) {
            std::fprintf(stderr, "soundsynth: cannot write %s%s\n", folder.c_str(), name.c_str());
            ok = false;
        }
    };
    mono("Ambient_01.ogg", RenderAmbientNight());
    mono("Graveyard_Wind.ogg", RenderGraveyardWind());
    mono("sq_1.ogg", RenderMillRotor());
    char name[32];
    for (int i = 1; i <= 6; ++i) {
        std::snprintf(name, sizeof(name), "Raven_0%i.ogg", i);
        mono(name, RenderRaven(i));
        std::snprintf(name, sizeof(name), "Owl_%i.ogg", i);
        mono(name, RenderOwl(i));
    }
    for (int i = 1; i <= 3; ++i) {
        std::snprintf(name, sizeof(name), "Wolf_0%i.ogg", i);
        mono(name, RenderWolf(i));
    }
    if (!WriteOggVorbis(folder + "music01.ogg", RenderMusic(), 2, kMusicRate, 0.1f)) {
        std::fprintf(stderr, "soundsynth: cannot write %smusic01.ogg\n", folder.c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}
