#include "ValleyWorld.h"

#include "D3D9TestDevice.h"

#include "Graphics/BufferManager.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Scene/Object.h"
#include "Utils/GlobalTimer.h"
#include "Utils/MainStorage.h"

#include <cstdlib>

using FirstPicture::Frame;

void ValleyWorldTest::SetUp()
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    GlobalTimerKind = GlobalTimerFixedStep;
    GetGlobalTimer()->SetSpeed(kStep);
    GetGlobalTimer()->SetTime(0);
    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(m_pD3D, nullptr);
    D3DPRESENT_PARAMETERS params = d3d9test::WindowedParams(m_Width, m_Height);
    ASSERT_EQ(
        m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &m_pDevice),
        D3D_OK);
    CDeviceStateManager::Instance()->SetDevice(m_pDevice);
    srand(1);
}

void ValleyWorldTest::TearDown()
{
    EffectManager::DeleteInstance();
    CVertexBufferManager::DeleteInstance();
    CIndexBufferManager::DeleteInstance();
    CDeviceStateManager::Instance()->SetDevice(nullptr);
    if (m_pDevice)
        m_pDevice->Release();
    if (m_pD3D)
        m_pD3D->Release();
    Scene::Materials = {};
    GlobalTimerKind = GlobalTimerReal;
}

bool ValleyWorldTest::HasGeneratedValley()
{
    Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* valley = storage->Open("Quellmoor.SSS");
    if (!valley)
        return false;
    storage->Close(valley);
    return true;
}

bool ValleyWorldTest::Load(CQuellmoor& world) const
{
    world.m_pd3dDevice = m_pDevice;
    world.m_pStateManager = CDeviceStateManager::Instance();
    world.m_fAspectRatio = float(m_Width) / float(m_Height);
    if (!world.m_Tuning.LoadControlFile())
        return false;
    world.LoadScene();
    return world.m_pMainScene != nullptr && !world.m_CameraControl.m_Sequence.empty();
}

void ValleyWorldTest::Step(CQuellmoor& world)
{
    GetGlobalTimer()->Update();
    world.UpdateFrame();
    world.UpdateCamera();
}

void ValleyWorldTest::StepFor(CQuellmoor& world, float seconds)
{
    for (float t = 0; t < seconds; t += kStep)
        Step(world);
}

void ValleyWorldTest::StepToNextShot(CQuellmoor& world)
{
    const unsigned count = world.m_CameraControl.m_nShotCount;
    while (world.m_CameraControl.m_nShotCount == count)
        Step(world);
}

bool ValleyWorldTest::StepToShotOf(CQuellmoor& world, const std::string& camera, int maxShots)
{
    for (int shot = 0; shot < maxShots; ++shot) {
        StepToNextShot(world);
        const CameraInfo* current = world.m_CameraControl.m_pCurrent.get();
        if (current && current->pCamera && current->pCamera->m_sName == camera)
            return true;
    }
    return false;
}

Frame ValleyWorldTest::Draw(CQuellmoor& world)
{
    IDirect3DDevice9* device = world.m_pd3dDevice;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, world.m_ClearColor, 1.0f, 0);
    device->BeginScene();
    world.RenderScene();
    device->EndScene();
    IDirect3DSurface9* target = nullptr;
    Frame frame;
    if (SUCCEEDED(device->GetRenderTarget(0, &target))) {
        frame = FirstPicture::ReadSurface(device, target);
        target->Release();
    }
    return frame;
}
