#include "ImageCompare.h"

#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace FirstPicture {

Frame ReadSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface)
{
    Frame frame;
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                      &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(surface, copy)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        frame.width = desc.Width;
        frame.height = desc.Height;
        frame.pixels.resize(size_t(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&frame.pixels[size_t(y) * desc.Width], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch,
                        desc.Width * 4);
        copy->UnlockRect();
    }
    if (copy)
        copy->Release();
    return frame;
}

Frame ReadRenderTarget(IDirect3DDevice9* device)
{
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target)))
        return Frame();
    Frame frame = ReadSurface(device, target);
    target->Release();
    return frame;
}

namespace {

int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

int LargestChannelDifference(uint32_t a, uint32_t b)
{
    int largest = 0;
    for (int shift : {0, 8, 16})
        largest = std::max(largest, std::abs(Channel(a, shift) - Channel(b, shift)));
    return largest;
}

} // namespace

bool WritePng(const std::string& path, const Frame& frame)
{
    std::vector<uint8_t> rgba(frame.pixels.size() * 4);
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        rgba[i * 4] = uint8_t(Channel(frame.pixels[i], 16));
        rgba[i * 4 + 1] = uint8_t(Channel(frame.pixels[i], 8));
        rgba[i * 4 + 2] = uint8_t(Channel(frame.pixels[i], 0));
        rgba[i * 4 + 3] = 255;
    }
    return stbi_write_png(path.c_str(), int(frame.width), int(frame.height), 4, rgba.data(), int(frame.width) * 4) != 0;
}

bool ReadPng(const std::string& path, Frame* frame)
{
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!rgba)
        return false;
    frame->width = unsigned(width);
    frame->height = unsigned(height);
    frame->pixels.resize(size_t(width) * height);
    for (size_t i = 0; i < frame->pixels.size(); ++i)
        frame->pixels[i] = 0xFF000000u | uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
    stbi_image_free(rgba);
    return true;
}

Difference Compare(const Frame& actual, const Frame& expected, int channelTolerance)
{
    Difference result;
    result.sameSize = actual.width == expected.width && actual.height == expected.height &&
                      actual.pixels.size() == expected.pixels.size() && !actual.pixels.empty();
    if (!result.sameSize)
        return result;
    size_t differing = 0;
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        const int difference = LargestChannelDifference(actual.pixels[i], expected.pixels[i]);
        result.largest = std::max(result.largest, difference);
        differing += difference > channelTolerance ? 1 : 0;
    }
    result.differingShare = double(differing) / double(actual.pixels.size());
    return result;
}

Frame DifferenceImage(const Frame& actual, const Frame& expected, int channelTolerance)
{
    Frame image = actual;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const int difference =
            i < expected.pixels.size() ? LargestChannelDifference(actual.pixels[i], expected.pixels[i]) : 255;
        const uint32_t red = difference > channelTolerance ? uint32_t(std::min(255, 64 + difference)) : 0;
        image.pixels[i] = 0xFF000000u | red << 16;
    }
    return image;
}

Rgb ToRgb(uint32_t pixel) { return {Channel(pixel, 16), Channel(pixel, 8), Channel(pixel, 0)}; }

Rgb MeanAround(const Frame& frame, int x, int y, int radius)
{
    long sum[3] = {0, 0, 0};
    long count = 0;
    for (int j = std::max(0, y - radius); j <= std::min(int(frame.height) - 1, y + radius); ++j)
        for (int i = std::max(0, x - radius); i <= std::min(int(frame.width) - 1, x + radius); ++i) {
            const Rgb c = ToRgb(frame.At(unsigned(i), unsigned(j)));
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
            ++count;
        }
    if (count == 0)
        return {0, 0, 0};
    return {int(sum[0] / count), int(sum[1] / count), int(sum[2] / count)};
}

std::string CheckReference(const Frame& frame, const std::string& referencePath, const std::string& outputFolder,
                           const std::string& name, int channelTolerance, double differingShare)
{
    const char* update = std::getenv("QUELLMOOR_UPDATE_REFERENCES");
    if (update && std::strcmp(update, "1") == 0)
        return WritePng(referencePath, frame) ? std::string() : "cannot write " + referencePath;
    Frame expected;
    const bool found = ReadPng(referencePath, &expected);
    const Difference difference = found ? Compare(frame, expected, channelTolerance) : Difference{};
    if (found && difference.sameSize && difference.differingShare <= differingShare)
        return std::string();
    const std::filesystem::path output = outputFolder;
    std::filesystem::create_directories(output);
    const std::string actualPath = (output / (name + ".png")).string();
    WritePng(actualPath, frame);
    std::ostringstream why;
    why << name << " does not match " << referencePath << ": ";
    if (!found) {
        why << "it is missing or unreadable";
    } else if (!difference.sameSize) {
        why << "it is " << expected.width << "x" << expected.height;
    } else {
        const std::string differencePath = (output / (name + "-difference.png")).string();
        WritePng(differencePath, DifferenceImage(frame, expected, channelTolerance));
        why << difference.differingShare * 100 << "% of the pixels differ (largest channel difference "
            << difference.largest << "); the difference is in " << differencePath;
    }
    why << "; the frame is in " << actualPath;
    return why.str();
}

} // namespace FirstPicture
