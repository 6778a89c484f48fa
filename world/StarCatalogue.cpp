#include "StarCatalogue.h"

#include "CelestialFrame.h"

#include "Graphics/StorageText.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"

#include <cstring>

namespace {
uint32_t ReadUInt32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

float ReadFloat(const uint8_t* bytes)
{
    const uint32_t bits = ReadUInt32(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A text field up to its NUL, or the whole field when it has none.
std::string ReadText(const uint8_t* bytes, size_t width)
{
    const void* end = std::memchr(bytes, 0, width);
    return std::string(reinterpret_cast<const char*>(bytes), end ? static_cast<const uint8_t*>(end) - bytes : width);
}
} // namespace

std::vector<uint8_t> StarCatalogue::Read()
{
    std::string contents;
    if (!ReadStorageText(*Storage::CMainStorage::GetInstance(), "stars.bin", contents))
        return {};
    return std::vector<uint8_t>(contents.begin(), contents.end());
}

std::vector<Star> StarCatalogue::Parse(const uint8_t* data, size_t size)
{
    const size_t count = size / RecordSize;
    if (size % RecordSize)
        LogPrintf(&MainLog, "Star catalogue: %zu bytes after the last of %zu whole records ignored\n",
                  size % RecordSize, count);
    std::vector<Star> stars;
    stars.reserve(count);
    for (size_t i = 0; i < count; i++) {
        const uint8_t* record = data + i * RecordSize;
        Star star;
        star.hdNumber = ReadUInt32(record);
        star.rightAscension = ReadFloat(record + 4);
        star.declination = ReadFloat(record + 8);
        star.apparentMagnitude = ReadFloat(record + 12);
        star.absoluteMagnitude = ReadFloat(record + 16);
        star.distance = ReadFloat(record + 20);
        star.size = ReadFloat(record + 24);
        star.colour = ReadUInt32(record + 28);
        star.spectralClass = ReadText(record + 32, 13);
        star.constellation = ReadText(record + 45, 20);
        star.greekLetter = ReadText(record + 65, 8);
        star.superscript = record[73];
        star.properName = ReadText(record + 74, 18);
        float hourAngle;
        float declination;
        ApplyEarthRotation(star.rightAscension, star.declination, 0, &hourAngle, &declination);
        star.position = CelestialDirection(declination, hourAngle) * StarSphereRadius;
        stars.push_back(std::move(star));
    }
    return stars;
}
