// Read-back frames as images: PNG files in and out, and the comparison of a
// frame with its reference under a tolerance that allows the small
// differences of another rasteriser or driver version.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <string>
#include <vector>

namespace FirstPicture {

// 0xAARRGGBB words, row 0 at the top, as the back buffer reads.
struct Frame {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(unsigned x, unsigned y) const { return pixels[size_t(y) * width + x]; }
};

// The surface's pixels through a system-memory copy; an empty frame when it cannot be read.
Frame ReadSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface);
// Render target 0 read back (the back buffer unless a test set another).
Frame ReadRenderTarget(IDirect3DDevice9* device);

// Alpha is written as 255: the back buffer's alpha is not part of the picture.
bool WritePng(const std::string& path, const Frame& frame);
// False when the file is missing or no image.
bool ReadPng(const std::string& path, Frame* frame);

struct Difference {
    bool sameSize = false;
    int largest = 0; // largest difference of one colour channel
    double differingShare = 0; // share of pixels with a channel beyond the tolerance
};

// Colour channels only.
Difference Compare(const Frame& actual, const Frame& expected, int channelTolerance);
// Black where the frames agree within the tolerance, red scaled by the
// difference where they do not.
Frame DifferenceImage(const Frame& actual, const Frame& expected, int channelTolerance);

// Checks the frame against the reference image at referencePath: an empty text
// when at most differingShare of its pixels differ by more than the tolerance,
// else why not, with the frame (and a difference image) written to outputFolder
// as name.png (name-difference.png). With QUELLMOOR_UPDATE_REFERENCES=1 in the
// environment the frame becomes the reference instead.
std::string CheckReference(const Frame& frame, const std::string& referencePath, const std::string& outputFolder,
                           const std::string& name, int channelTolerance, double differingShare);

// Red, green and blue of a pixel as 0-255.
struct Rgb {
    int r, g, b;
};
Rgb ToRgb(uint32_t pixel);
// The mean colour of the square of side 2 * radius + 1 around (x, y), clipped to the frame.
Rgb MeanAround(const Frame& frame, int x, int y, int radius);

} // namespace FirstPicture
