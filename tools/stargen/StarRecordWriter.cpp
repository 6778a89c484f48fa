#include "StarRecordWriter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {
void PutU32(std::vector<uint8_t>& r, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        r[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutFloat(std::vector<uint8_t>& r, size_t at, double value)
{
    const float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(r, at, bits);
}

// Cut to leave room for the NUL the field always ends with.
void PutText(std::vector<uint8_t>& r, size_t at, size_t width, const std::string& text)
{
    std::memcpy(&r[at], text.data(), std::min(width - 1, text.size()));
}

uint8_t Channel(double value) { return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0)); }
} // namespace

std::array<uint8_t, 3> StarRecordWriter::ColourOfIndex(double colourIndex)
{
    const double bv = std::clamp(colourIndex, -0.4, 2.0);
    const double kelvin = 4600 * (1 / (0.92 * bv + 1.7) + 1 / (0.92 * bv + 0.62));
    const double t = kelvin / 100;
    const double red = t <= 66 ? 255 : 329.698727446 * std::pow(t - 60, -0.1332047592);
    const double green =
        t <= 66 ? 99.4708025861 * std::log(t) - 161.1195681661 : 288.1221695283 * std::pow(t - 60, -0.0755148492);
    const double blue = t >= 66 ? 255 : t <= 19 ? 0 : 138.5177312231 * std::log(t - 10) - 305.0447927307;
    return {Channel(red), Channel(green), Channel(blue)};
}

std::string StarRecordWriter::GreekLetterName(const std::string& abbreviation)
{
    static const std::map<std::string, std::string> letters = {
        {"alp", "Alpha"},  {"bet", "Beta"}, {"gam", "Gamma"}, {"del", "Delta"}, {"eps", "Epsilon"},
        {"zet", "Zeta"},   {"eta", "Eta"},  {"the", "Theta"}, {"iot", "Iota"},  {"kap", "Kappa"},
        {"lam", "Lambda"}, {"mu", "Mu"},    {"nu", "Nu"},     {"xi", "Xi"},     {"omi", "Omicron"},
        {"pi", "Pi"},      {"rho", "Rho"},  {"sig", "Sigma"}, {"tau", "Tau"},   {"ups", "Upsilon"},
        {"phi", "Phi"},    {"chi", "Chi"},  {"psi", "Psi"},   {"ome", "Omega"}};
    const auto found = letters.find(abbreviation);
    return found == letters.end() ? std::string() : found->second;
}

std::vector<uint8_t> StarRecordWriter::Record(const KStarsStar& star,
                                              const std::map<std::string, std::string>& constellations)
{
    std::vector<uint8_t> r(92, 0);
    PutU32(r, 0, star.hd);
    PutFloat(r, 4, star.rightAscensionHours * 15);
    PutFloat(r, 8, star.declination);
    PutFloat(r, 12, star.magnitude);
    if (star.parallax > 0) {
        // M = m + 5 log10(parallax in arcseconds) + 5.
        PutFloat(r, 16, star.magnitude + 5 * std::log10(star.parallax / 1000) + 5);
        PutFloat(r, 20, 1000 / star.parallax);
    }
    const std::array<uint8_t, 3> rgb = ColourOfIndex(star.colourIndex);
    r[28] = rgb[0];
    r[29] = rgb[1];
    r[30] = rgb[2];
    PutText(r, 32, 13, star.spectralType);
    // Bayer names are a letter of three characters at most, an optional superscript
    // digit, then the constellation's abbreviation in the last three characters.
    if (star.bayerName.size() > 4) {
        const std::string constellation = star.bayerName.substr(star.bayerName.size() - 3);
        std::string designation = star.bayerName.substr(0, star.bayerName.size() - 3);
        while (!designation.empty() && designation.back() == ' ')
            designation.pop_back();
        int superscript = 0;
        if (!designation.empty() && std::isdigit(static_cast<unsigned char>(designation.back()))) {
            superscript = designation.back() - '0';
            designation.pop_back();
        }
        const std::string letter = GreekLetterName(designation);
        if (!letter.empty()) {
            PutText(r, 65, 8, letter);
            r[73] = static_cast<uint8_t>(superscript);
        }
        const auto found = constellations.find(constellation);
        if (found != constellations.end())
            PutText(r, 45, 20, found->second);
    }
    PutText(r, 74, 18, star.longName);
    return r;
}
