// Texture loading on a headless device: the scene cache, embedded images,
// alpha made from colour, combined diffuse and alpha maps, dropped DDS levels.
#include "D3D9TestDevice.h"
#include "DdsFixture.h"
#include "Graphics/MapLoading.h"
#include "Graphics/TextureFormats.h"
#include "Graphics/TextureScene.h"
#include "Scene/Scene.pb.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

namespace {

// A 24-bit BMP of one colour per row, bottom row first as the format stores it.
std::string MakeBmp(int width, int height, const std::vector<DWORD>& rowColours)
{
    const int rowBytes = (width * 3 + 3) & ~3;
    const int size = 54 + rowBytes * height;
    std::string bmp(size, '\0');
    auto put32 = [&](int at, uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    bmp[26] = 1;
    bmp[28] = 24;
    for (int y = 0; y < height; ++y) {
        const DWORD colour = rowColours[height - 1 - y];
        for (int x = 0; x < width; ++x) {
            char* p = &bmp[54 + y * rowBytes + x * 3];
            p[0] = static_cast<char>(colour & 0xFF);
            p[1] = static_cast<char>((colour >> 8) & 0xFF);
            p[2] = static_cast<char>((colour >> 16) & 0xFF);
        }
    }
    return bmp;
}

class CacheScene : public ITextureScene {
public:
    explicit CacheScene(IDirect3DDevice9* device)
        : m_pDevice(device)
    {
    }
    ~CacheScene()
    {
        for (auto& entry : m_Cache)
            entry.second->Release();
    }
    IDirect3DDevice9* GetDevice() override { return m_pDevice; }
    IDirect3DBaseTexture9* FindTexture(const std::string& name, int typeId) override
    {
        const auto found = m_Cache.find({name, typeId});
        return found == m_Cache.end() ? nullptr : found->second;
    }
    void AddTexture(const std::string& name, int typeId, IDirect3DBaseTexture9* texture) override
    {
        m_Cache[{name, typeId}] = texture;
    }

    IDirect3DDevice9* m_pDevice;
    std::map<std::pair<std::string, int>, IDirect3DBaseTexture9*> m_Cache;
};

class TextureLoadingTest : public d3d9test::DeviceTest {
protected:
    void AddImage(const std::string& name, const std::string& bytes)
    {
        auto image = std::make_unique<ScenePack::TextureImage>();
        image->set_name(name);
        image->set_data(bytes);
        m_Images[name] = image.get();
        m_Owned.push_back(std::move(image));
    }
    static ScenePack::TextureMap Entry(const char* kind, std::initializer_list<const char*> names, int modes = 0)
    {
        ScenePack::TextureMap entry;
        entry.set_typename_(kind);
        entry.set_texcoordchannel(0);
        entry.set_addressmodes(modes);
        for (const char* name : names)
            entry.add_texture(name);
        return entry;
    }
    // Level 0 as ARGB words.
    static std::vector<DWORD> Pixels(IDirect3DBaseTexture9* base)
    {
        auto* texture = static_cast<IDirect3DTexture9*>(base);
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
        std::vector<DWORD> pixels(desc.Width * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&pixels[y * desc.Width], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, desc.Width * 4);
        texture->UnlockRect(0);
        return pixels;
    }

    TextureImages m_Images;
    std::vector<std::unique_ptr<ScenePack::TextureImage>> m_Owned;
};

TEST_F(TextureLoadingTest, SameFileAndKindShareOneTextureAndKindIsPartOfTheKey)
{
    AddImage("ground.bmp", MakeBmp(4, 4, {0x808080, 0x808080, 0x808080, 0x808080}));
    CacheScene scene(m_pDevice);
    DiffuseMap first, second;
    LightMap light;
    first.LoadFromPack(Entry("Diffuse", {"ground.bmp"}), m_Images, scene, "");
    second.LoadFromPack(Entry("Diffuse", {"ground.bmp"}), m_Images, scene, "");
    light.LoadFromPack(Entry("Light", {"ground.bmp"}), m_Images, scene, "");
    ASSERT_TRUE(first.HasFrames());
    EXPECT_TRUE(first.m_bFreshlyLoaded);
    EXPECT_FALSE(second.m_bFreshlyLoaded);
    EXPECT_EQ(first.m_Frames[0], second.m_Frames[0]);
    ASSERT_TRUE(light.HasFrames());
    EXPECT_NE(first.m_Frames[0], light.m_Frames[0]);
    EXPECT_EQ(2u, scene.m_Cache.size());
    EXPECT_EQ("ground.bmp", first.m_Name);
}

TEST_F(TextureLoadingTest, MissingTextureIsLoggedAndLeavesFewerFrames)
{
    CacheScene scene(m_pDevice);
    DiffuseMap map;
    map.LoadFromPack(Entry("Diffuse", {"nowhere.bmp"}), m_Images, scene, "");
    EXPECT_FALSE(map.HasFrames());
    EXPECT_NE(std::string::npos, MainLog.GetText().find("FAILED to find and load texture: nowhere.bmp"));
}

TEST_F(TextureLoadingTest, SizeModifierShrinksTheRequest)
{
    struct Halve : Map::CTextureSizeModifier {
        void ModifyTextureSize(const std::string&, UINT& width, UINT& height) override
        {
            width /= 2;
            height /= 2;
        }
    } halve;
    AddImage("big.bmp", MakeBmp(8, 8, std::vector<DWORD>(8, 0x404040)));
    CacheScene scene(m_pDevice);
    DiffuseMap map;
    ScenePack::TextureMap entry = Entry("Diffuse", {"big.bmp"});
    entry.set_width(8);
    entry.set_height(8);
    Map::SizeModifier = &halve;
    map.LoadFromPack(entry, m_Images, scene, "");
    Map::SizeModifier = nullptr;
    ASSERT_TRUE(map.HasFrames());
    D3DSURFACE_DESC desc;
    static_cast<IDirect3DTexture9*>(map.m_Frames[0])->GetLevelDesc(0, &desc);
    EXPECT_EQ(4u, desc.Width);
    EXPECT_EQ(4u, desc.Height);
}

TEST_F(TextureLoadingTest, AlphaFromGreyLevelsOneAndTwoLevel)
{
    // Grey 3 is below the two-level threshold, grey 100 above it.
    AddImage("mask.bmp", MakeBmp(2, 2, {0x030303, 0x646464}));
    CacheScene scene(m_pDevice);
    AlphaMap smooth;
    smooth.LoadFromPack(Entry("Alpha", {"mask.bmp"}), m_Images, scene, "");
    ASSERT_TRUE(smooth.HasFrames());
    std::vector<DWORD> pixels = Pixels(smooth.m_Frames[0]);
    EXPECT_EQ(0x03u, pixels[0] >> 24);
    EXPECT_EQ(0x64u, pixels[2] >> 24);

    DiffuseAlphaMap twoLevel;
    twoLevel.LoadCombinedFromPack(Entry("DiffuseAlpha", {"mask.bmp"}, 1), m_Images, scene, nullptr);
    ASSERT_TRUE(twoLevel.HasFrames());
    pixels = Pixels(twoLevel.m_Frames[0]);
    EXPECT_EQ(0x00u, pixels[0] >> 24);
    EXPECT_EQ(0xFFu, pixels[2] >> 24);
}

TEST_F(TextureLoadingTest, AlphaCombinesWithItsDiffuseBase)
{
    AddImage("leaf.bmp", MakeBmp(2, 2, {0xFF0000, 0x00FF00}));
    AddImage("leaf-alpha.bmp", MakeBmp(2, 2, {0x202020, 0xC0C0C0}));
    CacheScene scene(m_pDevice);
    DiffuseMap diffuse;
    diffuse.LoadFromPack(Entry("Diffuse", {"leaf.bmp"}, 2), m_Images, scene, "");
    DiffuseAlphaMap combined;
    combined.LoadCombinedFromPack(Entry("Alpha", {"leaf-alpha.bmp"}), m_Images, scene, &diffuse);
    ASSERT_TRUE(combined.HasFrames());
    EXPECT_EQ("leaf.bmpleaf-alpha.bmp", combined.m_Name);
    const std::vector<DWORD> pixels = Pixels(combined.m_Frames[0]);
    EXPECT_TRUE(d3d9test::ColorNear(0x20FF0000, pixels[0], 1));
    EXPECT_TRUE(d3d9test::ColorNear(0xC000FF00, pixels[2], 1));
}

TEST_F(TextureLoadingTest, EnvironmentCubesFromFaceImagesAreBuiltOnceAndShared)
{
    const char* faces[] = {"sky0.bmp", "sky1.bmp", "sky2.bmp", "sky3.bmp", "sky4.bmp", "sky5.bmp"};
    for (int i = 0; i < 6; ++i)
        AddImage(faces[i], MakeBmp(4, 4, std::vector<DWORD>(4, 0x101010u * (i + 1))));
    const char* otherFaces[] = {"cave0.bmp", "cave1.bmp", "cave2.bmp", "cave3.bmp", "cave4.bmp", "cave5.bmp"};
    for (const char* face : otherFaces)
        AddImage(face, MakeBmp(4, 4, std::vector<DWORD>(4, 0x202020)));
    AddImage("pano.bmp", MakeBmp(4, 4, std::vector<DWORD>(4, 0x808080)));
    CacheScene scene(m_pDevice);
    const auto six = Entry("Environment", {faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]});
    EnvironmentMap first;
    first.LoadFromPack(six, m_Images, scene, "");
    ASSERT_NE(nullptr, first.m_pCube);
    EXPECT_TRUE(first.m_bCubeComplete);
    EXPECT_EQ(1u, first.m_Frames.size()); // the first face doubles as a flat frame
    EXPECT_EQ(static_cast<DWORD>(D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR), first.GetTexCoordIndex());
    EXPECT_EQ(static_cast<DWORD>(D3DTTFF_COUNT3), first.GetTransformFlags());
    EXPECT_EQ(first.m_pCube, first.GetCurrentTexture());

    EnvironmentMap second;
    second.LoadFromPack(six, m_Images, scene, "");
    EXPECT_EQ(first.m_pCube, second.m_pCube);
    EXPECT_EQ(first.m_pCube, FindEnvironmentCube("sky0.bmp"));

    EnvironmentMap seven;
    seven.LoadFromPack(Entry("Environment", {"pano.bmp", otherFaces[0], otherFaces[1], otherFaces[2], otherFaces[3],
                                             otherFaces[4], otherFaces[5]}),
                       m_Images, scene, "");
    ASSERT_NE(nullptr, seven.m_pCube);
    EXPECT_NE(first.m_pCube, seven.m_pCube);
    ASSERT_EQ(1u, seven.m_Frames.size());
    EXPECT_EQ(scene.FindTexture("pano.bmp", 4), seven.m_Frames[0]);
}

TEST(MipSkipTest, LevelsToSkipFromTheWidthRatio)
{
    const struct {
        UINT entry, requested;
        int skip;
    } cases[] = {{1024, 512, 1}, {1024, 1024, 0}, {1024, 341, 1}, {1024, 256, 2},
                 {0, 512, 0},    {512, 0, 0},     {256, 1024, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.skip, MipLevelsToSkip(c.entry, c.requested)) << c.entry << " / " << c.requested;
}

TEST(MipSkipTest, DxtFileLosesItsTopLevels)
{
    DdsFixture dds;
    dds.width = dds.height = 16;
    dds.mipCount = 5;
    dds.fourCC = MAKEFOURCC('D', 'X', 'T', '5');
    // 16x16, 8x8, 4x4, 2x2, 1x1 at one byte per texel (blocks of 16 bytes).
    for (int level = 0, size = 256; level < 5; ++level, size = std::max(16, size / 4))
        dds.pixels.insert(dds.pixels.end(), size, static_cast<BYTE>(level));
    const std::vector<BYTE> file = dds.Build();
    std::vector<BYTE> reduced;
    ASSERT_TRUE(SkipDdsMipLevels(file.data(), static_cast<UINT>(file.size()), 1, &reduced));
    ASSERT_EQ(file.size() - 256, reduced.size());
    DWORD height, width, levels;
    std::memcpy(&height, &reduced[12], 4);
    std::memcpy(&width, &reduced[16], 4);
    std::memcpy(&levels, &reduced[28], 4);
    EXPECT_EQ(8u, height);
    EXPECT_EQ(8u, width);
    EXPECT_EQ(4u, levels);
    EXPECT_EQ(1, reduced[128]);

    // Too little left after skipping, or not block-compressed: used as it is.
    EXPECT_FALSE(SkipDdsMipLevels(file.data(), 128 + 256, 1, &reduced));
    DdsFixture plain = dds;
    plain.fourCC = 0;
    plain.pixelFlags = 0x40;
    const std::vector<BYTE> plainFile = plain.Build();
    EXPECT_FALSE(SkipDdsMipLevels(plainFile.data(), static_cast<UINT>(plainFile.size()), 1, &reduced));
    EXPECT_FALSE(SkipDdsMipLevels(file.data(), 64, 1, &reduced));
}

} // namespace
