// Converts KStars' stars into the star catalogue's 92-byte little-endian records.
#pragma once

#include "KStarsStars.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace StarRecordWriter {
// Red, green and blue of a star of colour index B-V: the effective temperature by
// Ballesteros' relation (2012), then the colour of a black body of that temperature
// in Tanner Helland's fit.
std::array<uint8_t, 3> ColourOfIndex(double colourIndex);

// "alp" -> "Alpha"; empty for anything that is no Greek letter's abbreviation.
std::string GreekLetterName(const std::string& abbreviation);

// One record; constellations map abbreviations to names.
std::vector<uint8_t> Record(const KStarsStar& star, const std::map<std::string, std::string>& constellations);
} // namespace StarRecordWriter
