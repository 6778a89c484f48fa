// Texture maps without a device: frame animation, address modes, transforms.
#include "Graphics/TexMap.h"
#include "Graphics/TextureScene.h"
#include "Scene/Scene.pb.h"
#include "Utils/GlobalTimer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A frozen process clock, so frame timers read exactly what they were set to.
const int kFixedClock = (GlobalTimerKind = GlobalTimerFixedStep, 0);

class NoTextures : public ITextureScene {
public:
    IDirect3DDevice9* GetDevice() override { return nullptr; }
    IDirect3DBaseTexture9* FindTexture(const std::string&, int) override { return nullptr; }
    void AddTexture(const std::string&, int, IDirect3DBaseTexture9*) override { }
};

// Stand-in frames: only their addresses are compared.
IDirect3DBaseTexture9* Frame(int i)
{
    static char slots[8];
    return reinterpret_cast<IDirect3DBaseTexture9*>(&slots[i]);
}

DiffuseMap MapWithFrames(int count)
{
    DiffuseMap map;
    for (int i = 0; i < count; ++i)
        map.AddTextureFrame(Frame(i));
    return map;
}

TEST(TexMapTest, FixedFrameAndStillMaps)
{
    DiffuseMap map = MapWithFrames(3);
    EXPECT_EQ(Frame(0), map.GetCurrentTexture()); // rate 0, no fixed frame
    map.m_iFixedFrame = 2;
    map.SetFrameRate(5);
    EXPECT_EQ(Frame(2), map.GetCurrentTexture());
    map.m_iFixedFrame = 3;
    EXPECT_EQ(nullptr, map.GetCurrentTexture());
    DiffuseMap empty;
    empty.SetFrameRate(2);
    EXPECT_EQ(0, empty.GetFrameIndex());
    EXPECT_EQ(nullptr, empty.GetCurrentTexture());
}

TEST(TexMapTest, FrameRateCyclesAndWrapsBeforeTimeZero)
{
    (void)kFixedClock;
    DiffuseMap map = MapWithFrames(3);
    map.SetFrameRate(2);
    // Time on the frame timer -> frame. Before zero (after a time offset) the
    // count is floored and wrapped, so the frames keep their order: 1, 2, 0, 1 ...
    const struct {
        float time;
        int frame;
    } cases[] = {{0.25f, 0},  {0.75f, 1},  {1.25f, 2},  {1.75f, 0},     {2.25f, 1}, {-0.25f, 2},
                 {-0.75f, 1}, {-1.25f, 0}, {-1.75f, 2}, {-1000.25f, 0}, {1.0e9f, 2}};
    for (const auto& c : cases) {
        map.m_FrameTimer.SetTime(c.time);
        EXPECT_EQ(c.frame, map.GetFrameIndex()) << "time " << c.time;
        EXPECT_EQ(Frame(c.frame), map.GetCurrentTexture()) << "time " << c.time;
    }
    map.SetTimeOffset(1);
    EXPECT_NEAR(-1.0, map.m_FrameTimer.GetTime(), 1e-6);
    map.m_FrameTimer.SetTime(-0.75f);
    EXPECT_EQ(1, map.GetFrameIndex());
}

TEST(TexMapTest, AddressModesFromThePackEntry)
{
    const struct {
        int modes;
        D3DTEXTUREADDRESS u, v;
    } cases[] = {{0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
                 {0x28, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP},
                 {0x2C, D3DTADDRESS_BORDER, D3DTADDRESS_CLAMP},
                 {0x14, D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR}};
    NoTextures scene;
    for (const auto& c : cases) {
        ScenePack::TextureMap entry;
        entry.set_typename_("Diffuse");
        entry.set_addressmodes(c.modes);
        entry.set_texcoordchannel(2);
        DiffuseMap map;
        map.LoadFromPack(entry, {}, scene, "");
        EXPECT_EQ(c.u, map.m_AddressU) << c.modes;
        EXPECT_EQ(c.v, map.m_AddressV) << c.modes;
        EXPECT_EQ(2u, map.GetTexCoordIndex());
        EXPECT_EQ("Unloaded", map.m_Name);
        EXPECT_FALSE(map.HasFrames());
    }
}

TEST(TexMapTest, TransformTurnsAboutTheCentre)
{
    DiffuseMap map = MapWithFrames(1);
    Map::TransformAnimation animation;
    animation.rotationSpeed = D3DX_PI;
    animation.centreU = animation.centreV = 0.5f;
    map.SetTransformAnimation(animation, 1.0f); // half a turn done
    map.Update();
    EXPECT_EQ(static_cast<DWORD>(D3DTTFF_COUNT2), map.GetTransformFlags());
    const D3DXMATRIX& m = map.m_Transform;
    // Two-component coordinates: u' = u m11 + v m21 + m31.
    auto apply = [&](float u, float v) {
        return D3DXVECTOR2(u * m._11 + v * m._21 + m._31, u * m._12 + v * m._22 + m._32);
    };
    const D3DXVECTOR2 centre = apply(0.5f, 0.5f), corner = apply(0, 0);
    EXPECT_NEAR(0.5f, centre.x, 1e-5);
    EXPECT_NEAR(0.5f, centre.y, 1e-5);
    EXPECT_NEAR(1.0f, corner.x, 1e-5);
    EXPECT_NEAR(1.0f, corner.y, 1e-5);
}

TEST(TexMapTest, MapWithoutFramesNeverAnimatesItsTransform)
{
    DiffuseMap map;
    Map::TransformAnimation animation;
    animation.scrollU = 1;
    map.SetTransformAnimation(animation, 5.0f);
    map.Update();
    EXPECT_EQ(static_cast<DWORD>(D3DTTFF_DISABLE), map.GetTransformFlags());
    EXPECT_EQ(0.0f, map.m_Transform._31);
}

TEST(TexMapTest, FlatEnvironmentMapsUseCameraSpaceNormals)
{
    EnvironmentMap map;
    map.AddTextureFrame(Frame(0));
    map.Update();
    EXPECT_EQ(static_cast<DWORD>(D3DTSS_TCI_CAMERASPACENORMAL), map.GetTexCoordIndex());
    EXPECT_EQ(static_cast<DWORD>(D3DTTFF_COUNT2), map.GetTransformFlags());
    EXPECT_EQ(Frame(0), map.GetCurrentTexture());
    EXPECT_FLOAT_EQ(0.5f, map.m_Transform._11);
    EXPECT_FLOAT_EQ(-0.5f, map.m_Transform._22);
    EXPECT_FLOAT_EQ(0.5f, map.m_Transform._41);
    EXPECT_FLOAT_EQ(0.5f, map.m_Transform._42);
}

} // namespace
