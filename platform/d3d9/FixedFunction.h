// The fixed-function pipeline as generated GLSL. The device reduces its
// states to a key; each distinct key is turned into shader text once and
// cached (programs are cached by the pair of keys' ids).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace qmd3d9 {

constexpr int kStages = 8;
constexpr int kLights = 8;

// Keys hold bytes only, so they hash and compare as plain memory.
struct FFVertexKey {
    uint8_t preTransformed, hasNormal, hasColor0, hasColor1;
    uint8_t lighting, normalize, localViewer, specular;
    uint8_t diffuseSource, ambientSource, specularSource, emissiveSource; // 0 material, 1 colour 0, 2 colour 1
    uint8_t lightTypes[kLights]; // 0 off, else D3DLIGHTTYPE
    uint8_t fogMode; // vertex fog, D3DFOG_*; 0: factor from specular alpha
    uint8_t rangeFog;
    uint8_t flat; // D3DSHADE_FLAT: colours from the first vertex
    uint8_t stages; // texture coordinate outputs
    struct Stage {
        uint8_t source; // texture coordinate set
        uint8_t generate; // D3DTSS_TCI_* >> 16
        uint8_t inputSize; // components of the set (0: absent)
        uint8_t transform; // D3DTTFF count, 0 none
    } stage[kStages];
};

struct FFPixelKey {
    uint8_t stages;
    uint8_t specular;
    uint16_t varyings; // what the vertex half writes
    uint8_t flat;
    uint8_t pad[3];
    struct Stage {
        uint8_t colorOp, colorArg0, colorArg1, colorArg2;
        uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
        uint8_t resultTemp;
        uint8_t textureType; // 0 none, 1 2D, 2 cube
        uint8_t projectDivisor; // component the coordinates divide by (0 none, 1-3: y, z, w)
        uint8_t pad;
    } stage[kStages];
};

template <class Key>
struct KeyHash {
    size_t operator()(const Key& key) const
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&key);
        uint64_t hash = 1469598103934665603ull;
        for (size_t i = 0; i < sizeof(Key); ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        return static_cast<size_t>(hash);
    }
};

template <class Key>
struct KeyEqual {
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) == 0; }
};

std::string GenerateVertexShader(const FFVertexKey& key);
std::string GeneratePixelShader(const FFPixelKey& key);

// std140 mirror of the QmTransform block the generated shaders read: a block
// of its own, since the world matrix changes from draw to draw.
struct TransformBlock {
    float worldViewProjection[16];
    float worldView[16];
    float normalMatrix[16];
};

// std140 mirror of the QmFixed block the generated shaders read.
struct FixedBlock {
    float textureMatrix[kStages][16];
    float lightPosition[kLights][4];
    float lightDirection[kLights][4];
    float lightDiffuse[kLights][4];
    float lightSpecular[kLights][4];
    float lightAmbient[kLights][4];
    float lightAttenuation[kLights][4]; // a0, a1, a2, range
    float lightSpot[kLights][4]; // cos(theta/2), cos(phi/2), falloff
    float materialDiffuse[4];
    float materialAmbient[4];
    float materialSpecular[4];
    float materialEmissive[4];
    float globalAmbient[4];
    float fogParams[4]; // start, end, density
    float textureFactor[4];
    float viewport[4]; // x, y, width, height for pre-transformed vertices
    float materialPower[4];
};

} // namespace qmd3d9
