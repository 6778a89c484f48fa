// Picks the reader by the file's signature: our DDS reader, or stb_image for
// PNG, JPEG, BMP and TGA.
#include "ImageData.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace QmDx {
namespace {

bool IsDds(const BYTE* data, size_t size) { return size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

D3DXIMAGE_FILEFORMAT FileFormatOf(const BYTE* data, size_t size)
{
    if (size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0)
        return D3DXIFF_PNG;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8)
        return D3DXIFF_JPG;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return D3DXIFF_BMP;
    return D3DXIFF_TGA; // the one format without a signature
}

// Compressed data can promise any size; no content comes near this many pixels.
constexpr uint64_t kMaxCompressedPixels = 64ull * 1024 * 1024;

uint32_t Read16(const BYTE* p) { return p[0] | (p[1] << 8); }
uint32_t Read32(const BYTE* p) { return Read16(p) | (Read16(p + 2) << 16); }

// The most pixels a file's data can carry: uncompressed TGA and BMP data must
// hold its bytes, a TGA run packet gives at most 128 pixels, and every
// compressed format gets the budget above.
uint64_t PixelsTheDataCarries(const BYTE* data, size_t size, D3DXIMAGE_FILEFORMAT format)
{
    if (format == D3DXIFF_TGA && size >= 18) {
        const uint32_t type = data[2];
        const uint64_t pixelBytes = (data[16] + 7u) / 8u;
        const uint64_t header = 18u + data[0] + (data[1] ? Read16(data + 5) * ((data[7] + 7u) / 8u) : 0u);
        const uint64_t bytes = size > header ? size - header : 0;
        if ((type == 1 || type == 2 || type == 3) && pixelBytes)
            return bytes / pixelBytes;
        if (type == 9 || type == 10 || type == 11)
            return std::min(kMaxCompressedPixels, bytes / (1 + pixelBytes) * 128);
    }
    if (format == D3DXIFF_BMP && size >= 18) {
        const uint32_t infoSize = Read32(data + 14);
        const bool core = infoSize == 12;
        if ((core && size >= 26) || (infoSize >= 40 && size >= 34)) {
            const uint32_t bits = Read16(data + (core ? 24 : 28));
            const uint32_t compression = core ? 0 : Read32(data + 30);
            const uint64_t header = 14ull + infoSize;
            // Uncompressed pixels; leaving out the row padding only lets more through.
            if ((compression == 0 || compression == 3 || compression == 6) && bits && size > header)
                return (size - header) * 8 / bits;
        }
    }
    return kMaxCompressedPixels;
}

// Sizes from the header, checked before any pixel is decoded.
bool StbInfo(const BYTE* data, size_t size, ImageData& image, int& channels, std::string& error)
{
    if (size > INT_MAX) {
        error = "image file is too large";
        return false;
    }
    int width = 0, height = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels)) {
        error = std::string("not an image file this loader reads (") + stbi_failure_reason() + ")";
        return false;
    }
    if (width <= 0 || height <= 0 || static_cast<UINT>(width) > kMaxImageSize ||
        static_cast<UINT>(height) > kMaxImageSize) {
        error = "image size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return false;
    }
    image.fileFormat = FileFormatOf(data, size);
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t carried = PixelsTheDataCarries(data, size, image.fileFormat);
    if (pixels > carried) {
        error = "image file promises " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels, more than its " + std::to_string(size) + " bytes carry";
        return false;
    }
    image.width = static_cast<UINT>(width);
    image.height = static_cast<UINT>(height);
    image.levels = 1;
    image.cube = false;
    image.format = channels == 2 || channels == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return true;
}

} // namespace

D3DXIMAGE_INFO ImageData::Info() const
{
    D3DXIMAGE_INFO info{};
    info.Width = width;
    info.Height = height;
    info.Depth = 1;
    info.MipLevels = levels;
    info.Format = format;
    info.ResourceType = cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    info.ImageFileFormat = fileFormat;
    return info;
}

bool ReadImage(const void* data, size_t size, ImageData& image, std::string& error)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    image = ImageData();
    if (!data || size == 0) {
        error = "empty image file";
        return false;
    }
    if (IsDds(bytes, size))
        return ReadDds(bytes, size, image, false, error);
    int channels = 0;
    if (!StbInfo(bytes, size, image, channels, error))
        return false;
    int width = 0, height = 0, fileChannels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &fileChannels, 4), stbi_image_free);
    if (!rgba || static_cast<UINT>(width) != image.width || static_cast<UINT>(height) != image.height) {
        error = std::string("damaged image file (") + (rgba ? "size changed" : stbi_failure_reason()) + ")";
        return false;
    }
    std::vector<BYTE> bgra(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = rgba.get()[i + 2];
        bgra[i + 1] = rgba.get()[i + 1];
        bgra[i + 2] = rgba.get()[i];
        bgra[i + 3] = rgba.get()[i + 3];
    }
    image.surfaces.push_back(std::move(bgra));
    return true;
}

bool ReadImageInfo(const void* data, size_t size, D3DXIMAGE_INFO& info, std::string& error)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    ImageData image;
    int channels = 0;
    if (!data || size == 0) {
        error = "empty image file";
        return false;
    }
    if (IsDds(bytes, size) ? !ReadDds(bytes, size, image, true, error) : !StbInfo(bytes, size, image, channels, error))
        return false;
    info = image.Info();
    return true;
}

} // namespace QmDx
