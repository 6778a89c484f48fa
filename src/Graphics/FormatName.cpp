#include "Graphics/FormatName.h"

namespace {

struct FormatName {
    DWORD format;
    const char* name;
};

#define QM_FORMAT(f)                                                                                                   \
    {                                                                                                                  \
        static_cast<DWORD>(D3DFMT_##f), "D3DFMT_" #f                                                                   \
    }

const FormatName kFormatNames[] = {
    QM_FORMAT(UNKNOWN),
    QM_FORMAT(R8G8B8),
    QM_FORMAT(A8R8G8B8),
    QM_FORMAT(X8R8G8B8),
    QM_FORMAT(R5G6B5),
    QM_FORMAT(X1R5G5B5),
    QM_FORMAT(A1R5G5B5),
    QM_FORMAT(A4R4G4B4),
    QM_FORMAT(R3G3B2),
    QM_FORMAT(A8),
    QM_FORMAT(A8R3G3B2),
    QM_FORMAT(X4R4G4B4),
    QM_FORMAT(A8P8),
    QM_FORMAT(P8),
    QM_FORMAT(A8B8G8R8),
    QM_FORMAT(X8B8G8R8),
    QM_FORMAT(A2R10G10B10),
    QM_FORMAT(G16R16),
    QM_FORMAT(A16B16G16R16),
    QM_FORMAT(D24FS8),
    QM_FORMAT(L8),
    QM_FORMAT(A8L8),
    QM_FORMAT(A4L4),
    QM_FORMAT(V8U8),
    QM_FORMAT(L6V5U5),
    QM_FORMAT(X8L8V8U8),
    QM_FORMAT(Q8W8V8U8),
    QM_FORMAT(V16U16),
    QM_FORMAT(D16_LOCKABLE),
    QM_FORMAT(D32),
    QM_FORMAT(D15S1),
    QM_FORMAT(D24S8),
    QM_FORMAT(D16),
    QM_FORMAT(D24X8),
    QM_FORMAT(D24X4S4),
    QM_FORMAT(VERTEXDATA),
    QM_FORMAT(INDEX16),
    QM_FORMAT(INDEX32),
    {84, "D3DFMT_D32_LOCKABLE"},
    {85, "D3DFMT_S8_LOCKABLE"},
    QM_FORMAT(L16),
    QM_FORMAT(Q16W16V16U16),
    QM_FORMAT(R16F),
    QM_FORMAT(G16R16F),
    QM_FORMAT(A16B16G16R16F),
    QM_FORMAT(R32F),
    QM_FORMAT(G32R32F),
    QM_FORMAT(A32B32G32R32F),
    QM_FORMAT(CxV8U8),
    {MAKEFOURCC('M', 'E', 'T', '1'), "D3DFMT_MULTI2_ARGB8"},
    QM_FORMAT(UYVY),
    QM_FORMAT(YUY2),
    QM_FORMAT(DXT1),
    QM_FORMAT(DXT2),
    QM_FORMAT(DXT3),
    QM_FORMAT(DXT4),
    QM_FORMAT(DXT5),
};

#undef QM_FORMAT

} // namespace

const char* GetD3DFormatName(D3DFORMAT format)
{
    for (const FormatName& entry : kFormatNames)
        if (entry.format == static_cast<DWORD>(format))
            return entry.name;
    return "UNKNOWN FORMAT";
}

bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }
