// stargen <KStars data folder> <output>: writes the star catalogue, named stars first.
#include "KStarsStars.h"
#include "StarRecordWriter.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: stargen <KStars data folder> <STARS.BIN>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<KStarsStar> stars;
    std::map<std::string, std::string> constellations;
    std::string error;
    if (!KStarsStars::ReadStars(folder + "/namedstars.dat", stars, error) ||
        !KStarsStars::ReadNames(folder + "/starnames.dat", stars, error) ||
        !KStarsStars::ReadStars(folder + "/unnamedstars.dat", stars, error) ||
        !KStarsStars::ReadConstellations(folder + "/cnames.dat", constellations, error)) {
        std::fprintf(stderr, "stargen: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    for (const KStarsStar& star : stars) {
        const std::vector<uint8_t> record = StarRecordWriter::Record(star, constellations);
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    if (!out.flush()) {
        std::fprintf(stderr, "stargen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
