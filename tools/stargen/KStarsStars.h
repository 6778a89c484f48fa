// KStars' binary star data (namedstars.dat, unnamedstars.dat, starnames.dat) and
// its constellation names (cnames.dat), read as the catalogue generator needs them.
// Files are little-endian with a 124-byte text header, the "SK" mark, a version, a
// field table and an index of (trixel, offset, count) entries; star records are
// 32 bytes, name records 40.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct KStarsStar {
    double rightAscensionHours = 0;
    double declination = 0;
    // Milliarcseconds; 0 or less when unknown.
    double parallax = 0;
    uint32_t hd = 0;
    double magnitude = 0;
    double colourIndex = 0;
    std::string spectralType;
    // Such as "alp CMa" or "phi1Cet"; empty for unnamed stars.
    std::string bayerName;
    std::string longName;
};

namespace KStarsStars {
// Appends the stars of a star data file; false with a message when it is not one.
bool ReadStars(const std::string& path, std::vector<KStarsStar>& stars, std::string& error);
// Gives the named stars (the first count of stars) their names from starnames.dat.
bool ReadNames(const std::string& path, std::vector<KStarsStar>& stars, std::string& error);
// Abbreviation ("CMa") to name ("Canis Major").
bool ReadConstellations(const std::string& path, std::map<std::string, std::string>& names, std::string& error);
} // namespace KStarsStars
