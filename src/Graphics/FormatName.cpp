#include "Graphics/FormatName.h"

#include <cmath>

const char* GetD3DFormatName(D3DFORMAT format)
{
    switch (format) {
#define QM_FORMAT_NAME(name)                                                                                           \
    case name:                                                                                                         \
        return #name;
        QM_FORMAT_NAME(D3DFMT_UNKNOWN)
        QM_FORMAT_NAME(D3DFMT_R8G8B8)
        QM_FORMAT_NAME(D3DFMT_A8R8G8B8)
        QM_FORMAT_NAME(D3DFMT_X8R8G8B8)
        QM_FORMAT_NAME(D3DFMT_R5G6B5)
        QM_FORMAT_NAME(D3DFMT_X1R5G5B5)
        QM_FORMAT_NAME(D3DFMT_A1R5G5B5)
        QM_FORMAT_NAME(D3DFMT_A4R4G4B4)
        QM_FORMAT_NAME(D3DFMT_A8)
        QM_FORMAT_NAME(D3DFMT_A8B8G8R8)
        QM_FORMAT_NAME(D3DFMT_X8B8G8R8)
        QM_FORMAT_NAME(D3DFMT_A2R10G10B10)
        QM_FORMAT_NAME(D3DFMT_G16R16)
        QM_FORMAT_NAME(D3DFMT_A16B16G16R16)
        QM_FORMAT_NAME(D3DFMT_L8)
        QM_FORMAT_NAME(D3DFMT_A8L8)
        QM_FORMAT_NAME(D3DFMT_DXT1)
        QM_FORMAT_NAME(D3DFMT_DXT2)
        QM_FORMAT_NAME(D3DFMT_DXT3)
        QM_FORMAT_NAME(D3DFMT_DXT4)
        QM_FORMAT_NAME(D3DFMT_DXT5)
        QM_FORMAT_NAME(D3DFMT_D16)
        QM_FORMAT_NAME(D3DFMT_D24S8)
        QM_FORMAT_NAME(D3DFMT_D24X8)
        QM_FORMAT_NAME(D3DFMT_D24X4S4)
        QM_FORMAT_NAME(D3DFMT_D24FS8)
        QM_FORMAT_NAME(D3DFMT_D32)
        QM_FORMAT_NAME(D3DFMT_R16F)
        QM_FORMAT_NAME(D3DFMT_G16R16F)
        QM_FORMAT_NAME(D3DFMT_A16B16G16R16F)
        QM_FORMAT_NAME(D3DFMT_R32F)
        QM_FORMAT_NAME(D3DFMT_G32R32F)
        QM_FORMAT_NAME(D3DFMT_A32B32G32R32F)
#undef QM_FORMAT_NAME
    default:
        return "UNKNOWN FORMAT";
    }
}

bool IsPowerOfTwo(uint32_t value)
{
    const float logarithm = std::log2(float(value));
    return logarithm - std::floor(logarithm) < 1e-6f;
}
