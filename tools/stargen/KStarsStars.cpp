#include "KStarsStars.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace {
struct DataFile {
    std::vector<uint8_t> bytes;
    size_t fieldCount = 0;
    // (offset, count) of every index entry.
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
};

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

int32_t I32(const std::vector<uint8_t>& b, size_t at) { return static_cast<int32_t>(U32(b, at)); }

int16_t I16(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }

std::string Text(const std::vector<uint8_t>& b, size_t at, size_t width)
{
    std::string text(reinterpret_cast<const char*>(&b[at]), width);
    return text.substr(0, text.find('\0'));
}

bool Load(const std::string& path, size_t recordSize, DataFile& file, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::vector<uint8_t>& b = file.bytes;
    if (b.size() < 129 || b[124] != 'S' || b[125] != 'K') {
        error = path + " is not KStars data in little-endian order";
        return false;
    }
    file.fieldCount = b[127] | b[128] << 8;
    size_t at = 129 + file.fieldCount * 16;
    if (b.size() < at + 4) {
        error = path + " ends in its field table";
        return false;
    }
    const uint32_t entries = U32(b, at);
    at += 4;
    if (b.size() < at + static_cast<size_t>(entries) * 12) {
        error = path + " ends in its index";
        return false;
    }
    for (uint32_t i = 0; i < entries; i++, at += 12) {
        const uint32_t offset = U32(b, at + 4);
        const uint32_t count = U32(b, at + 8);
        if (static_cast<size_t>(offset) + static_cast<size_t>(count) * recordSize > b.size()) {
            error = path + " has an index entry past its end";
            return false;
        }
        file.blocks.emplace_back(offset, count);
    }
    return true;
}
} // namespace

bool KStarsStars::ReadStars(const std::string& path, std::vector<KStarsStar>& stars, std::string& error)
{
    DataFile file;
    if (!Load(path, 32, file, error))
        return false;
    const std::vector<uint8_t>& b = file.bytes;
    for (const auto& [offset, count] : file.blocks) {
        for (uint32_t i = 0; i < count; i++) {
            const size_t at = offset + static_cast<size_t>(i) * 32;
            KStarsStar star;
            // Scales from the files' field table: RA 1e6 (hours), Dec 1e5, parallax 10,
            // magnitude and B-V 100.
            star.rightAscensionHours = I32(b, at) / 1e6;
            star.declination = I32(b, at + 4) / 1e5;
            star.parallax = I32(b, at + 16) / 10.0;
            star.hd = static_cast<uint32_t>(I32(b, at + 20));
            star.magnitude = I16(b, at + 24) / 100.0;
            star.colourIndex = I16(b, at + 26) / 100.0;
            star.spectralType = Text(b, at + 28, 2);
            stars.push_back(star);
        }
    }
    return true;
}

bool KStarsStars::ReadNames(const std::string& path, std::vector<KStarsStar>& stars, std::string& error)
{
    DataFile file;
    if (!Load(path, 40, file, error))
        return false;
    size_t star = 0;
    for (const auto& [offset, count] : file.blocks) {
        for (uint32_t i = 0; i < count && star < stars.size(); i++, star++) {
            const size_t at = offset + static_cast<size_t>(i) * 40;
            stars[star].bayerName = Text(file.bytes, at, 8);
            stars[star].longName = Text(file.bytes, at + 8, 32);
        }
    }
    return true;
}

bool KStarsStars::ReadConstellations(const std::string& path, std::map<std::string, std::string>& names,
                                     std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // Lines such as "100000-320000Ant ANTLIA" under headings such as "C Western";
    // the Western names come first.
    std::string line;
    bool western = false;
    while (std::getline(in, line)) {
        if (line.rfind("C ", 0) == 0) {
            western = line.rfind("C Western", 0) == 0;
            continue;
        }
        if (!western || line.size() < 18)
            continue;
        const std::string abbreviation = line.substr(13, 3);
        std::string name = line.substr(17);
        bool wordStart = true;
        for (char& c : name) {
            c = wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                          : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            wordStart = c == ' ';
        }
        while (!name.empty() && (name.back() == '\r' || name.back() == ' '))
            name.pop_back();
        names[abbreviation] = name;
    }
    return true;
}
