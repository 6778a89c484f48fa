// A decoded image file: its format, size and surfaces (every mip level of
// every cube face), each stored tightly packed.
#pragma once

#include "d3dx9tex.h"

#include <string>
#include <vector>

namespace QmDx {

// Larger images are refused as damaged rather than allocated.
constexpr UINT kMaxImageSize = 16384;

struct ImageData {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT width = 0;
    UINT height = 0;
    UINT levels = 1;
    bool cube = false;
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
    std::vector<std::vector<BYTE>> surfaces; // face * levels + level

    const std::vector<BYTE>& Surface(UINT face, UINT level) const { return surfaces[face * levels + level]; }
    D3DXIMAGE_INFO Info() const;
};

// Reads a DDS, PNG, JPEG, BMP or TGA file. False with the reason on a file
// that is damaged or of a kind these readers do not take.
bool ReadImage(const void* data, size_t size, ImageData& image, std::string& error);

// Reads only the header; does not decode the pixels where it can help it.
bool ReadImageInfo(const void* data, size_t size, D3DXIMAGE_INFO& info, std::string& error);

// The DDS part of ReadImage.
bool ReadDds(const BYTE* data, size_t size, ImageData& image, bool headerOnly, std::string& error);

// The level sizes of a chain: max(1, size >> level).
inline UINT LevelSize(UINT size, UINT level) { return size >> level ? size >> level : 1; }

} // namespace QmDx
