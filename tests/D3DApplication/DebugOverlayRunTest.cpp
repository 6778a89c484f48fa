// The debug overlay in a run with the tuning panel, drawn headless on
// llvmpipe through the application's own frame: the console rows move the
// console and space its lines, and the vector length row sets how long a
// mesh's debug vectors are drawn. Each state's picture is kept in the output
// folder for a look.
#include "ScreensaverTestApp.h"

#include "ImageCompare.h"
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"
#include "TempFolder.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateManager.h"
#include "Scene/GeomObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using FirstPicture::Frame;
using FirstPicture::Rgb;
using screensavertest::TestScreensaver;

constexpr D3DCOLOR kBackground = D3DCOLOR_XRGB(40, 60, 90);

// The application with one slab whose mesh shows its debug display, drawn as
// the world draws its scene: the overlay starts each frame empty.
class SlabScreensaver : public TestScreensaver {
public:
    using TestScreensaver::TestScreensaver;

    void RenderScene() override
    {
        CDebugInfo::GetInstance()->Clear();
        CDeviceStateManager* states = CDeviceStateManager::Instance();
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 eye(0, -20, 6), at(0, 0, 2), up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1280.0f / 720.0f, 1.0f, 200.0f);
        states->SetTransform(D3DTS_VIEW, &view);
        states->SetTransform(D3DTS_PROJECTION, &projection);
        if (m_pSlab)
            m_pSlab->RenderMesh(0);
    }

    std::unique_ptr<GeomObject> m_pSlab;
};

// The box of the pixels that match inside [x0, x1) x [y0, y1); empty when none does.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int count = 0;
    bool Empty() const { return count == 0; }
};

Box FindPixels(const Frame& frame, int x0, int y0, int x1, int y1, bool (*match)(const Rgb&))
{
    Box box;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (match(FirstPicture::ToRgb(frame.At(uint32_t(x), uint32_t(y))))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
    return box;
}

bool IsBlack(const Rgb& c) { return c.r < 8 && c.g < 8 && c.b < 8; }
bool IsRed(const Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool IsWhite(const Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; }

class DebugOverlayRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screensavertest::StartHeadlessIn(m_Folder.Path().string());
        // The overlay is made afresh on this test's device.
        CDebugInfo::DeleteInstance();
        m_pApp = std::make_unique<SlabScreensaver>("/TESTINGMODE=1,0,0");
        ASSERT_TRUE(SUCCEEDED(m_pApp->Create(GetModuleHandleA(nullptr))));
        m_pApp->m_ClearColor = kBackground;
        // A run with the tuning panel: the switches as a developer's tuning file sets them.
        *m_pApp->m_Tuning.GetValuePtr("EnableControl") = 1;
        *m_pApp->m_Tuning.GetValuePtr("Tuning.EnableDraw") = 1;
        m_pApp->m_Overlay = {};

        ScenePack::GeomObject pack;
        *pack.mutable_object() = MakeProperties("Slab", {{0, Identity()}});
        auto* frame = pack.add_meshframe();
        frame->set_time(0);
        *frame->add_mesh() = MakeQuadMesh(-4, -4, 8, 0);
        m_pApp->m_pSlab = std::make_unique<GeomObject>(pack, false);
        m_pApp->m_pSlab->m_mWorld = Identity();
        // Only the debug display: the slab's material is none of the valley's.
        m_pApp->m_pSlab->m_bVisible = false;
        m_pApp->m_pSlab->m_iDebugBits = GeomObject::DEBUG_MESH;
        Draw();
    }

    void TearDown() override
    {
        if (m_pApp)
            m_pApp->m_pSlab.reset();
        m_pApp.reset();
        CDebugInfo::DeleteInstance();
    }

    // A change as the panel makes it: the stored value, then the handler and callbacks.
    void Change(const char* row, float value)
    {
        *m_pApp->m_Tuning.GetValuePtr(row) = value;
        m_pApp->m_Tuning.SetValue(row, value);
    }

    Frame Draw()
    {
        m_pApp->RenderFrame();
        IDirect3DSurface9* back = nullptr;
        m_pApp->m_pd3dDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        Frame frame = FirstPicture::ReadSurface(m_pApp->m_pd3dDevice, back);
        back->Release();
        return frame;
    }

    static void Keep(const Frame& frame, const std::string& name)
    {
        const std::filesystem::path folder = std::filesystem::path(QUELLMOOR_SCREENSAVER_OUTPUT) / "debug-overlay";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(FirstPicture::WritePng((folder / (name + ".png")).string(), frame)) << name;
    }

    // The console's black box, looked for right of the tuning panel.
    static Box Console(const Frame& frame) { return FindPixels(frame, 600, 0, 1280, 720, IsBlack); }

    size_t Notes() const { return CDebugInfo::GetInstance()->m_TimedMessages.size(); }

    TempFolder m_Folder{"debug-overlay-run"};
    std::unique_ptr<SlabScreensaver> m_pApp;
};

TEST_F(DebugOverlayRunTest, TheConsoleRowsMoveTheConsoleAndSpaceItsLines)
{
    EXPECT_TRUE(Console(Draw()).Empty()) << "no change yet, so the console is empty";

    // The box reaches 5 pixels around the lines, 3 below the last.
    const struct {
        const char* row;
        float value;
        int x, y, lineHeight;
        const char* picture;
    } steps[] = {
        {"Debug.Console.x", 700, 700, 80, 10, nullptr},
        {"Debug.Console.y", 100, 700, 100, 10, "console-at-700-100"},
        {"Debug.Console.x", 900, 900, 100, 10, nullptr},
        {"Debug.Console.y", 400.7f, 900, 400, 10, "console-at-900-400"},
        {"Debug.Console.LineHeight", 24, 900, 400, 24, "console-line-height-24"},
    };
    for (const auto& s : steps) {
        Change(s.row, s.value);
        const Frame frame = Draw();
        const int lines = int(Notes());
        ASSERT_GE(lines, 1) << s.row << ": each change is noted in the console";
        const Box box = Console(frame);
        ASSERT_FALSE(box.Empty()) << s.row;
        EXPECT_NEAR(box.left, s.x - 5, 1) << s.row;
        EXPECT_NEAR(box.top, s.y - 5, 1) << s.row;
        EXPECT_NEAR(box.bottom, s.y + lines * s.lineHeight + 3, 1) << s.row << " with " << lines << " lines";
        // The notes' text stands inside the box.
        const Box text = FindPixels(frame, box.left, box.top, box.right + 1, box.bottom + 1, IsWhite);
        EXPECT_GT(text.count, 20) << s.row;
        EXPECT_GE(text.left, s.x) << s.row;
        if (s.picture)
            Keep(frame, s.picture);
    }
}

TEST_F(DebugOverlayRunTest, TheVectorLengthRowSetsHowLongTheDebugVectorsAre)
{
    int previousTop = 720;
    for (float length : {1.0f, 3.0f, 6.0f}) {
        Change("Debug.VectorsLength", length);
        const Frame frame = Draw();
        // The normals stand up from the slab; the console sits far right of them.
        const Box red = FindPixels(frame, 0, 0, 880, 720, IsRed);
        ASSERT_FALSE(red.Empty()) << length;
        EXPECT_LT(red.top, previousTop - 20) << "a longer vector reaches higher: " << length;
        previousTop = red.top;
        Keep(frame, "vectors-length-" + std::to_string(int(length)));
    }
}

// Without the panel the overlay stays off the picture, whatever it holds.
TEST_F(DebugOverlayRunTest, WithoutThePanelNothingOfTheOverlayIsDrawn)
{
    *m_pApp->m_Tuning.GetValuePtr("Tuning.EnableDraw") = 0;
    m_pApp->m_Overlay = {};
    Change("Debug.VectorsLength", 6);
    Change("Debug.Console.x", 700);
    const Frame frame = Draw();
    EXPECT_EQ(Notes(), 0u) << "no note without the panel";
    EXPECT_TRUE(FindPixels(frame, 0, 0, 1280, 720, IsRed).Empty());
    EXPECT_TRUE(FindPixels(frame, 0, 0, 1280, 720, IsBlack).Empty());
}

} // namespace
