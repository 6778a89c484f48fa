// The star catalogue "stars.bin": headerless 92-byte little-endian records, one
// star each, read into the sky's star list at the sky's orientation for J2000.0.
#pragma once

#include <d3dx9math.h>

#include <cstdint>
#include <string>
#include <vector>

// The radius of the sphere the stars stand on around the viewer.
const float StarSphereRadius = 300000.0f;

struct Star {
    uint32_t hdNumber = 0;
    float rightAscension = 0;
    float declination = 0;
    float apparentMagnitude = 0;
    float absoluteMagnitude = 0;
    float distance = 0;
    float size = 0;
    std::string spectralClass;
    // The record's colour bytes red, green, blue and zero, red in the lowest byte.
    uint32_t colour = 0;
    std::string constellation;
    std::string greekLetter;
    int superscript = 0;
    std::string properName;
    D3DXVECTOR3 position{0, 0, 0};
};

namespace StarCatalogue {
const size_t RecordSize = 92;

// The catalogue's bytes from the main storage; empty when it is missing.
std::vector<uint8_t> Read();

// Every whole record in file order; bytes after the last whole record are logged and
// left out.
std::vector<Star> Parse(const uint8_t* data, size_t size);
} // namespace StarCatalogue
