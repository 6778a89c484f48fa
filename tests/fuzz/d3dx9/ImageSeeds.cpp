// Writes the image fuzz target's seeds into a folder: one small picture in each
// format the readers take (PNG, JPEG, TGA, BMP through stb, and an uncompressed
// DDS), so the fuzzer starts from well-formed headers of every kind.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 8;

void Put(std::vector<unsigned char>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A 128-byte header (magic, then the 124-byte surface description) and BGRA pixels.
std::vector<unsigned char> Dds(const std::vector<unsigned char>& rgba)
{
    std::vector<unsigned char> out = {'D', 'D', 'S', ' '};
    const uint32_t caps = 0x1, height = 0x2, width = 0x4, pitch = 0x8, pixelFormat = 0x1000;
    Put(out, 124);
    Put(out, caps | height | width | pitch | pixelFormat);
    Put(out, kSize);
    Put(out, kSize);
    Put(out, kSize * 4); // pitch
    Put(out, 0); // depth
    Put(out, 0); // mip levels
    for (int i = 0; i < 11; ++i)
        Put(out, 0);
    Put(out, 32); // pixel format size
    Put(out, 0x41); // RGB with alpha
    Put(out, 0); // no four-character code
    Put(out, 32);
    for (const uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
        Put(out, mask);
    Put(out, 0x1000); // texture
    for (int i = 0; i < 4; ++i)
        Put(out, 0);
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    const std::string folder = argv[1];
    std::vector<unsigned char> rgba;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            rgba.insert(rgba.end(), {static_cast<unsigned char>(x * 32), static_cast<unsigned char>(y * 32), 128,
                                     static_cast<unsigned char>(255 - x * 16)});
    const bool written = stbi_write_png((folder + "/seed.png").c_str(), kSize, kSize, 4, rgba.data(), kSize * 4) &&
                         stbi_write_jpg((folder + "/seed.jpg").c_str(), kSize, kSize, 4, rgba.data(), 90) &&
                         stbi_write_tga((folder + "/seed.tga").c_str(), kSize, kSize, 4, rgba.data()) &&
                         stbi_write_bmp((folder + "/seed.bmp").c_str(), kSize, kSize, 4, rgba.data());
    const std::vector<unsigned char> dds = Dds(rgba);
    std::ofstream(folder + "/seed.dds", std::ios::binary)
        .write(reinterpret_cast<const char*>(dds.data()), static_cast<std::streamsize>(dds.size()));
    return written ? 0 : 1;
}
