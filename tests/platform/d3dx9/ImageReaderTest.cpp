#include "BgraImage.h"
#include "DdsFixture.h"
#include "ImageData.h"
#include "PixelFormat.h"

#include <d3dx9.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdlib>

namespace {

using QmDx::ImageData;

// One DXT1 block of solid red, one DXT5 block of white with alpha 255 / 0 rows.
const BYTE kRedDxt1[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};

std::vector<BYTE> Repeat(const BYTE* block, size_t bytes, size_t count)
{
    std::vector<BYTE> out;
    for (size_t i = 0; i < count; ++i)
        out.insert(out.end(), block, block + bytes);
    return out;
}

std::vector<BYTE> Decode(const ImageData& image, UINT face, UINT level)
{
    const UINT w = QmDx::LevelSize(image.width, level), h = QmDx::LevelSize(image.height, level);
    std::vector<BYTE> bgra(static_cast<size_t>(w) * h * 4);
    EXPECT_TRUE(QmDx::DecodeToBgra(image.format, image.Surface(face, level).data(), QmDx::RowBytes(image.format, w), w,
                                   h, bgra.data()));
    return bgra;
}

TEST(DdsReader, Dxt1MipChainIsReadLevelByLevel)
{
    DdsFixture dds;
    dds.width = dds.height = 8;
    dds.mipCount = 4; // 8, 4, 2, 1: four, then one block per level
    dds.fourCC = MAKEFOURCC('D', 'X', 'T', '1');
    dds.pixels = Repeat(kRedDxt1, 8, 4 + 1 + 1 + 1);
    const std::vector<BYTE> file = dds.Build();
    ImageData image;
    std::string error;
    ASSERT_TRUE(QmDx::ReadImage(file.data(), file.size(), image, error)) << error;
    EXPECT_EQ(image.format, D3DFMT_DXT1);
    EXPECT_EQ(image.levels, 4u);
    EXPECT_FALSE(image.cube);
    for (UINT level = 0; level < 4; ++level) {
        const std::vector<BYTE> bgra = Decode(image, 0, level);
        for (size_t i = 0; i < bgra.size(); i += 4)
            ASSERT_EQ((std::vector<BYTE>(bgra.begin() + i, bgra.begin() + i + 4)), (std::vector<BYTE>{0, 0, 255, 255}));
    }
    const D3DXIMAGE_INFO info = image.Info();
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    EXPECT_EQ(info.MipLevels, 4u);
}

TEST(DdsReader, Dxt5AlphaAndCubeFaces)
{
    // Colour white; alpha endpoints 255 and 0 with index 0 for the first row
    // and index 1 for the rest.
    BYTE block[16] = {255, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    const unsigned long long indices = 0x249249249000ull; // texels 4-15 take index 1
    for (int i = 0; i < 6; ++i)
        block[2 + i] = static_cast<BYTE>(indices >> (8 * i));
    DdsFixture dds;
    dds.fourCC = MAKEFOURCC('D', 'X', 'T', '5');
    dds.caps2 = kDdsCubeAllFaces;
    dds.pixels = Repeat(block, 16, 6);
    const std::vector<BYTE> file = dds.Build();
    ImageData image;
    std::string error;
    ASSERT_TRUE(QmDx::ReadImage(file.data(), file.size(), image, error)) << error;
    EXPECT_TRUE(image.cube);
    ASSERT_EQ(image.surfaces.size(), 6u);
    const std::vector<BYTE> bgra = Decode(image, 5, 0);
    EXPECT_EQ(bgra[3], 255); // first row opaque
    EXPECT_EQ(bgra[4 * 4 + 3], 0); // second row transparent
    EXPECT_EQ(bgra[0], 255);
}

TEST(DdsReader, UncompressedLayoutsMapToTheirFormats)
{
    struct Case {
        DWORD flags, bits, r, g, b, a;
        D3DFORMAT expected;
    };
    const Case cases[] = {
        {0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DFMT_A8R8G8B8},
        {0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
        {0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_R8G8B8},
        {0x40, 16, 0xF800, 0x7E0, 0x1F, 0, D3DFMT_R5G6B5},
        {0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, D3DFMT_A1R5G5B5},
        {0x41, 16, 0xF00, 0xF0, 0xF, 0xF000, D3DFMT_A4R4G4B4},
        {0x20000, 8, 0xFF, 0, 0, 0, D3DFMT_L8},
        {0x20001, 16, 0xFF, 0, 0, 0xFF00, D3DFMT_A8L8},
        {0x2, 8, 0, 0, 0, 0xFF, D3DFMT_A8},
        {0x80000, 16, 0xFF, 0xFF00, 0, 0, D3DFMT_V8U8},
    };
    for (const Case& c : cases) {
        DdsFixture dds;
        dds.pixelFlags = c.flags;
        dds.bits = c.bits;
        dds.masks[0] = c.r;
        dds.masks[1] = c.g;
        dds.masks[2] = c.b;
        dds.masks[3] = c.a;
        dds.pixels.assign(4 * 4 * c.bits / 8, 0x5A);
        const std::vector<BYTE> file = dds.Build();
        ImageData image;
        std::string error;
        ASSERT_TRUE(QmDx::ReadImage(file.data(), file.size(), image, error)) << error;
        EXPECT_EQ(image.format, c.expected) << c.bits;
    }
}

TEST(DdsReader, DamagedFilesAreRefused)
{
    auto base = [] {
        DdsFixture dds;
        dds.fourCC = MAKEFOURCC('D', 'X', 'T', '1');
        dds.pixels = Repeat(kRedDxt1, 8, 1);
        return dds;
    };
    std::vector<std::vector<BYTE>> files;
    files.push_back(std::vector<BYTE>{'D', 'D', 'S', ' ', 124, 0}); // header cut short
    DdsFixture dds = base();
    dds.pixels.pop_back(); // pixels cut short
    files.push_back(dds.Build());
    dds = base();
    dds.width = dds.height = 0; // no size
    files.push_back(dds.Build());
    dds = base();
    dds.width = dds.height = 0x40000000; // absurd size
    files.push_back(dds.Build());
    dds = base();
    dds.mipCount = 9; // more levels than a 4x4 has
    files.push_back(dds.Build());
    dds = base();
    dds.caps2 = 0x200 | 0x400; // cube with one face
    files.push_back(dds.Build());
    dds = base();
    dds.fourCC = MAKEFOURCC('D', 'X', '1', '0'); // extended header
    files.push_back(dds.Build());
    dds = base();
    dds.fourCC = MAKEFOURCC('A', 'B', 'C', 'D'); // unknown format
    files.push_back(dds.Build());
    dds = base();
    dds.caps2 = 0x200000; // volume
    files.push_back(dds.Build());
    for (size_t i = 0; i < files.size(); ++i) {
        ImageData image;
        std::string error;
        EXPECT_FALSE(QmDx::ReadImage(files[i].data(), files[i].size(), image, error)) << "file " << i;
        EXPECT_FALSE(error.empty()) << "file " << i;
        D3DXIMAGE_INFO info;
        EXPECT_TRUE(
            FAILED(D3DXGetImageInfoFromFileInMemory(files[i].data(), static_cast<UINT>(files[i].size()), &info)))
            << "file " << i;
    }
}

void Collect(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<BYTE>*>(context);
    out->insert(out->end(), static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
}

TEST(StbImages, PngReadsIntoBgraAndDamageIsRefused)
{
    // 3x2 RGBA: red, green, blue / white, black, half-transparent grey.
    const BYTE rgba[] = {255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
                         255, 255, 255, 255, 0, 0,   0, 255, 128, 128, 128, 128};
    std::vector<BYTE> png;
    ASSERT_NE(stbi_write_png_to_func(Collect, &png, 3, 2, 4, rgba, 12), 0);
    ImageData image;
    std::string error;
    ASSERT_TRUE(QmDx::ReadImage(png.data(), png.size(), image, error)) << error;
    EXPECT_EQ(image.fileFormat, D3DXIFF_PNG);
    EXPECT_EQ(image.format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    const std::vector<BYTE>& texels = image.Surface(0, 0);
    EXPECT_EQ((std::vector<BYTE>(texels.begin(), texels.begin() + 4)), (std::vector<BYTE>{0, 0, 255, 255}));
    EXPECT_EQ(texels[5 * 4 + 3], 128);

    std::vector<BYTE> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    EXPECT_FALSE(QmDx::ReadImage(cut.data(), cut.size(), image, error));
    const std::vector<BYTE> noise(100, 0x37);
    EXPECT_FALSE(QmDx::ReadImage(noise.data(), noise.size(), image, error));
    EXPECT_FALSE(QmDx::ReadImage(nullptr, 0, image, error));
}

TEST(StbImages, JpegAndBmpAreRecognised)
{
    const BYTE rgb[4 * 4 * 3] = {};
    std::vector<BYTE> jpg, bmp;
    ASSERT_NE(stbi_write_jpg_to_func(Collect, &jpg, 4, 4, 3, rgb, 90), 0);
    ASSERT_NE(stbi_write_bmp_to_func(Collect, &bmp, 4, 4, 3, rgb), 0);
    D3DXIMAGE_INFO info;
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(jpg.data(), static_cast<UINT>(jpg.size()), &info), S_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(bmp.data(), static_cast<UINT>(bmp.size()), &info), S_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    EXPECT_EQ(info.Width, 4u);
}

std::vector<BYTE> FromHex(const std::string& hex)
{
    std::vector<BYTE> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A header may promise more pixels than the file's data holds; such a file is
// refused before anything is allocated for its pixels.
TEST(StbImages, HeadersPromisingMorePixelsThanTheDataHoldsAreRefused)
{
    const BYTE rgb[8 * 8 * 3] = {};
    std::vector<BYTE> tga, rleTga, bmp;
    stbi_write_tga_with_rle = 0;
    ASSERT_NE(stbi_write_tga_to_func(Collect, &tga, 8, 8, 3, rgb), 0);
    stbi_write_tga_with_rle = 1;
    ASSERT_NE(stbi_write_tga_to_func(Collect, &rleTga, 8, 8, 3, rgb), 0);
    ASSERT_NE(stbi_write_bmp_to_func(Collect, &bmp, 8, 8, 3, rgb), 0);
    ImageData image;
    std::string error;
    for (const std::vector<BYTE>* whole : {&tga, &rleTga, &bmp})
        EXPECT_TRUE(QmDx::ReadImage(whole->data(), whole->size(), image, error)) << error;

    const std::vector<BYTE> refused[] = {
        // Found by the image fuzz target: run-length TGA headers of over 100 million pixels.
        FromHex("0e000a2f0a2f110a2fffff5f602f2a2320"),
        FromHex("0e000a2f2f0e000e2f2f0a2f2f2f0a2f20000e2f2f0a2f2f2f0a2f2f0020"),
        // Uncompressed files (headers of 18 and 54 bytes) cut short by one row.
        std::vector<BYTE>(tga.begin(), tga.begin() + 18 + 7 * 8 * 3),
        std::vector<BYTE>(bmp.begin(), bmp.begin() + 54 + 7 * 8 * 3),
    };
    for (size_t i = 0; i < std::size(refused); ++i) {
        error.clear();
        EXPECT_FALSE(QmDx::ReadImage(refused[i].data(), refused[i].size(), image, error)) << "file " << i;
        EXPECT_NE(error.find("promises"), std::string::npos) << "file " << i << ": " << error;
        D3DXIMAGE_INFO info;
        EXPECT_FALSE(QmDx::ReadImageInfo(refused[i].data(), refused[i].size(), info, error)) << "file " << i;
    }
}

TEST(PixelFormats, EveryFormatRoundTripsWithinItsPrecision)
{
    enum class Alpha { Kept, Opaque, OneBit };
    struct Case {
        D3DFORMAT format;
        int tolerance; // per channel, in 8-bit steps
        Alpha alpha;
        bool keepsColour;
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 0, Alpha::Kept, true},      {D3DFMT_X8R8G8B8, 0, Alpha::Opaque, true},
        {D3DFMT_R8G8B8, 0, Alpha::Opaque, true},      {D3DFMT_R5G6B5, 5, Alpha::Opaque, true},
        {D3DFMT_X1R5G5B5, 5, Alpha::Opaque, true},    {D3DFMT_A1R5G5B5, 5, Alpha::OneBit, true},
        {D3DFMT_A4R4G4B4, 9, Alpha::Kept, true},      {D3DFMT_X4R4G4B4, 9, Alpha::Opaque, true},
        {D3DFMT_A8R3G3B2, 43, Alpha::Kept, true},     {D3DFMT_A16B16G16R16F, 1, Alpha::Kept, true},
        {D3DFMT_A32B32G32R32F, 0, Alpha::Kept, true}, {D3DFMT_A16B16G16R16, 0, Alpha::Kept, true},
        {D3DFMT_A8, 0, Alpha::Kept, false},           {D3DFMT_DXT3, 40, Alpha::Kept, true},
        {D3DFMT_DXT5, 40, Alpha::Kept, true},
    };
    // An 8x8 pattern of smooth gradients, which DXT keeps within its error.
    std::vector<BYTE> source(8 * 8 * 4);
    for (UINT i = 0; i < 64; ++i) {
        source[4 * i + 0] = static_cast<BYTE>(i * 4);
        source[4 * i + 1] = static_cast<BYTE>(255 - i * 3);
        source[4 * i + 2] = static_cast<BYTE>(100 + i);
        source[4 * i + 3] = static_cast<BYTE>(i * 4 + 3);
    }
    for (const Case& c : cases) {
        std::vector<BYTE> encoded(QmDx::SurfaceBytes(c.format, 8, 8));
        ASSERT_TRUE(QmDx::EncodeFromBgra(c.format, source.data(), 8, 8, encoded.data(), QmDx::RowBytes(c.format, 8)));
        std::vector<BYTE> decoded(source.size());
        ASSERT_TRUE(QmDx::DecodeToBgra(c.format, encoded.data(), QmDx::RowBytes(c.format, 8), 8, 8, decoded.data()));
        for (size_t i = 0; i < source.size(); ++i) {
            if (i % 4 != 3) {
                if (c.keepsColour) {
                    ASSERT_LE(std::abs(source[i] - decoded[i]), c.tolerance) << "format " << c.format << " byte " << i;
                }
                continue;
            }
            const int expected = c.alpha == Alpha::Kept     ? source[i]
                                 : c.alpha == Alpha::Opaque ? 255
                                                            : (source[i] >= 128 ? 255 : 0);
            ASSERT_LE(std::abs(expected - decoded[i]), c.alpha == Alpha::Kept ? c.tolerance : 0)
                << "format " << c.format << " byte " << i;
        }
    }
}

TEST(BgraImages, ColourKeyScalingAndHalving)
{
    QmDx::BgraImage image;
    image.width = 2;
    image.height = 2;
    image.texels = {0, 0, 0, 255, 255, 0, 255, 255, 100, 100, 100, 255, 200, 200, 200, 255};
    image.ApplyColorKey(0xFFFF00FF); // opaque magenta
    EXPECT_EQ(image.texels[4 + 3], 0);
    EXPECT_EQ(image.texels[4 + 0], 0);
    const QmDx::BgraImage half = image.Halved();
    EXPECT_EQ(half.width, 1u);
    EXPECT_EQ(half.texels[0], (0 + 0 + 100 + 200 + 2) / 4);
    const QmDx::BgraImage big = image.Scaled(4, 4, true);
    EXPECT_EQ(big.texels[(3 * 4 + 3) * 4], 200);
}

} // namespace
