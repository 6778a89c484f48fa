// The device for the water's tests: a headless device of the given size
// draws the lake of LakePack.h through the engine's effects and the water's
// effect files.
#pragma once

#include "D3D9TestDevice.h"
#include "DrawTestSupport.h"
#include "LakePack.h"
#include "ReleaseSceneDevice.h"
#include "TempFolder.h"

#include "Graphics/RenderToTexture.h"
#include "Graphics/TextureCache.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/DiskStorage.h"
#include "Utils/GlobalTimer.h"
#include "Utils/MainStorage.h"
#include "Utils/TuningControl/TuningControl.h"

#include <d3dx9tex.h>
#include <stb_image_write.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace laketest {

// The device, the effect manager over the authored effects, and the main
// storage over the test's packs and lists, the effects and the generated maps.
class LakeDeviceTest : public ::testing::Test {
protected:
    LakeDeviceTest(UINT width, UINT height)
        : m_uWidth(width)
        , m_uHeight(height)
        , m_Folder("lake")
        , m_Packs(m_Folder.WindowsPath())
    {
    }

    // The timer kind, the device state manager and the main storage are process-wide, so what is
    // set here outlasts the fixture object unless TearDown undoes it.
    void SetUp() override
    {
        // The last argument 0 keeps a value that the environment already sets.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        GlobalTimerKind = GlobalTimerFixedStep;
        GetGlobalTimer()->SetSpeed(0.04f);
        GetGlobalTimer()->SetTime(0);
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_pD3D, nullptr);
        m_Params = d3d9test::WindowedParams(m_uWidth, m_uHeight);
        ASSERT_EQ(D3D_OK, m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                               &m_Params, &m_pDevice));
        CDeviceStateManager::Instance()->SetDevice(m_pDevice);
        UseAuthoredEffects(m_Effects);
        InstallSceneMaterials();
        m_Maps.SetRoot(std::string(QUELLMOOR_WATER_MAPS) + "/");
        Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
        storage->Mount(&m_Packs, true);
        storage->Mount(&m_Effects, false);
        storage->Mount(&m_Maps, false);
        // Taken last, so that NewLog leaves out what setting up the device and the storages
        // logged.
        m_uLogMark = MainLog.GetText().size();
    }

    void TearDown() override
    {
        ReleaseWorld();
        // Reset by hand because the member's own destructor would run only after TearDown, when
        // the device is already released.
        m_pScene.reset();
        ReleaseSceneDevice(m_pDevice, m_pD3D);
        Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
        // The storages were mounted by address and are members of this fixture, so they must leave
        // the main storage before the fixture is destroyed.
        storage->Unmount(&m_Packs);
        storage->Unmount(&m_Effects);
        storage->Unmount(&m_Maps);
        GlobalTimerKind = GlobalTimerReal;
    }

    // What the test built on the scene goes before the scene and the device.
    virtual void ReleaseWorld() { }

    void WriteFile(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
        // statement, so the file is complete on return.
        std::ofstream((m_Folder.Path() / name).string(), std::ios::binary) << text;
    }

    // The pack goes into the folder that m_Packs serves, which is why the bare name is enough for
    // Load. A failed assertion leaves only this method; the calling test goes on unless it checks
    // for fatal failures.
    void LoadScene(const ScenePack::Scene& pack)
    {
        ASSERT_TRUE(PackWriter::WritePack(pack, (m_Folder.Path() / "Lake.SSS").string()));
        m_pScene = std::make_unique<Scene>();
        m_pScene->Load("Lake.SSS", nullptr);
        ASSERT_NE(m_pScene->m_pCurrentCamera, nullptr) << NewLog();
    }

    // Copies the target to system memory, where it can be locked. GetRenderTargetData wants equal
    // size and format on both sides, so the target has to be A8R8G8B8.
    std::vector<DWORD> ReadTarget()
    {
        IDirect3DSurface9* target = nullptr;
        m_pDevice->GetRenderTarget(0, &target);
        D3DSURFACE_DESC desc;
        target->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        m_pDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                               nullptr);
        m_pDevice->GetRenderTargetData(target, copy);
        std::vector<DWORD> pixels(desc.Width * desc.Height);
        D3DLOCKED_RECT locked;
        copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        // Row by row, since the pitch may be larger than the width times 4 while the vector has no
        // gaps.
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&pixels[y * desc.Width], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, desc.Width * 4);
        copy->UnlockRect();
        copy->Release();
        target->Release();
        return pixels;
    }

    // Unchecked: x and y must lie inside a frame that is m_uWidth wide.
    DWORD Pixel(const std::vector<DWORD>& pixels, int x, int y) const { return pixels[size_t(y) * m_uWidth + x]; }

    // Where a world point lands on the target under the scene's camera.
    bool ScreenOf(const D3DXVECTOR3& point, int* x, int* y) const
    {
        const Camera& camera = *m_pScene->m_pCurrentCamera;
        const D3DXMATRIX toClip = camera.m_mView * camera.m_mProjection;
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, &point, &toClip);
        // At or behind the eye the division would fail or mirror the point, so x and y stay
        // unwritten. Otherwise, on a 200 x 100 target, clip x = 1, y = 1, w = 2 gives column 150
        // and row 25; y is flipped because rows count downwards.
        if (clip.w <= 0)
            return false;
        *x = int((clip.x / clip.w + 1) * 0.5f * m_uWidth);
        *y = int((1 - clip.y / clip.w) * 0.5f * m_uHeight);
        return *x >= 0 && *y >= 0 && *x < int(m_uWidth) && *y < int(m_uHeight);
    }

    // Keeps a read-back frame beside the test for a look by eye.
    void Save(const std::string& name, const std::vector<DWORD>& pixels) const
    {
        std::vector<BYTE> rgba;
        // From 0xAARRGGBB to the byte order R, G, B, A. Alpha is forced to 255 so that the
        // target's alpha can't make the picture transparent.
        for (DWORD c : pixels)
            rgba.insert(rgba.end(), {BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 255});
        stbi_write_png(name.c_str(), int(m_uWidth), int(m_uHeight), 4, rgba.data(), int(m_uWidth) * 4);
    }

    std::string NewLog() const { return MainLog.GetText().substr(m_uLogMark); }

    UINT m_uWidth, m_uHeight;
    // Must stay declared before m_Packs, whose initialiser asks it for the path.
    TempFolder m_Folder;
    Storage::CDiskStorage m_Packs;
    Storage::CDiskStorage m_Effects;
    Storage::CDiskStorage m_Maps;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    D3DPRESENT_PARAMETERS m_Params{};
    std::unique_ptr<Scene> m_pScene;
    size_t m_uLogMark = 0;
};

// The mask drops the alpha left above red: 0x80FF4020 shifts to 0x80FF and gives 255.
inline int Red(DWORD c) { return (c >> 16) & 0xFF; }
inline int Green(DWORD c) { return (c >> 8) & 0xFF; }
inline int Blue(DWORD c) { return c & 0xFF; }

} // namespace laketest
