// Picks the reader by the file's signature: our DDS reader, or stb_image for
// PNG, JPEG, BMP and TGA.
#include "ImageData.h"

#include <stb_image.h>

#include <climits>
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
    image.width = static_cast<UINT>(width);
    image.height = static_cast<UINT>(height);
    image.levels = 1;
    image.cube = false;
    image.fileFormat = FileFormatOf(data, size);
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
