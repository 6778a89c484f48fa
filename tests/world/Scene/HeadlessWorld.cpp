/*
 * Makes a software-drawn Direct3D device of a given size and moves a world on it frame by frame.
 * Load has to come before Render, which draws on the device that Load put into the world. Each
 * step updates the process-wide clock, then the frame, then the cameras, so steps are kStep long
 * only after StartFixedStepClock. A fixture valley has to be mounted before Load to be found by
 * it.
 */
#include "HeadlessWorld.h"

#include "D3D9TestDevice.h"
#include "FixtureValley.h"
#include "ReleaseSceneDevice.h"

#include "Graphics/DeviceStateManager.h"
#include "Scene/Object.h"
#include "Scene/Scene.h"
#include "Utils/GlobalTimer.h"
#include "Utils/MainStorage.h"

#include <cstdlib>
#include <fstream>
#include <string>

CHeadlessWorld::CHeadlessWorld(UINT width, UINT height)
    : m_Width(width)
    , m_Height(height)
{
    // Has to be set before the first Direct3D call; the final 0 keeps a value the environment
    // already holds.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params = d3d9test::WindowedParams(width, height);
    if (!m_pD3D || FAILED(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                               &m_pDevice))) {
        m_pDevice = nullptr;
        return;
    }
    CDeviceStateManager::Instance()->SetDevice(m_pDevice);
}

CHeadlessWorld::~CHeadlessWorld() { ReleaseSceneDevice(m_pDevice, m_pD3D); }

bool CHeadlessWorld::Load(CQuellmoor& world) const
{
    if (!m_pDevice)
        return false;
    world.m_pd3dDevice = m_pDevice;
    world.m_pStateManager = CDeviceStateManager::Instance();
    world.m_fAspectRatio = float(m_Width) / float(m_Height);
    if (!world.m_Tuning.LoadControlFile())
        return false;
    world.LoadScene();
    return world.m_pMainScene != nullptr && !world.m_CameraControl.m_Sequence.empty();
}

void CHeadlessWorld::Render(CQuellmoor& world)
{
    IDirect3DDevice9* device = world.m_pd3dDevice;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, world.m_ClearColor, 1.0f, 0);
    device->BeginScene();
    world.RenderScene();
    device->EndScene();
}

void CHeadlessWorld::StartFixedStepClock()
{
    GlobalTimerKind = GlobalTimerFixedStep;
    GetGlobalTimer()->SetSpeed(kStep);
    GetGlobalTimer()->SetTime(0);
}

void CHeadlessWorld::StopFixedStepClock() { GlobalTimerKind = GlobalTimerReal; }

void CHeadlessWorld::Step(CQuellmoor& world)
{
    GetGlobalTimer()->Update();
    world.UpdateFrame();
    world.UpdateCamera();
}

void CHeadlessWorld::StepFor(CQuellmoor& world, float seconds)
{
    // Rounds up to whole steps: 0.1 s runs at t = 0, 0.04 and 0.08, which is three steps or 0.12
    // s. Zero or negative seconds run none.
    for (float t = 0; t < seconds; t += kStep)
        Step(world);
}

void CHeadlessWorld::StepToNextShot(CQuellmoor& world)
{
    const unsigned count = world.m_CameraControl.m_nShotCount;
    // Ends only when the shot count changes, so the world needs a loaded camera sequence.
    while (world.m_CameraControl.m_nShotCount == count)
        Step(world);
}

bool CHeadlessWorld::StepToShotOf(CQuellmoor& world, const std::string& camera, int maxShots)
{
    // The shot already running is not looked at: each round moves on first, then compares the
    // camera's name.
    for (int shot = 0; shot < maxShots; ++shot) {
        StepToNextShot(world);
        const CameraInfo* current = world.m_CameraControl.m_pCurrent.get();
        if (current && current->pCamera && current->pCamera->m_sName == camera)
            return true;
    }
    return false;
}

bool HasGeneratedValley()
{
    Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* valley = storage->Open("Quellmoor.SSS");
    if (!valley)
        return false;
    storage->Close(valley);
    return true;
}

CFixtureValleyMount::CFixtureValleyMount()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quellmoor-fixture-valley-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place. On failure m_Folder stays empty, which
    // tells the destructor that nothing was mounted.
    if (mkdtemp(pattern.data()) == nullptr)
        return;
    m_Folder = pattern;
    std::ofstream(m_Folder / "Quellmoor.SSS", std::ios::binary) << FixtureValley::Pack();
    std::ofstream(m_Folder / "CameraGroups.txt", std::ios::binary) << FixtureValley::kCameraGroups;
    std::string root = m_Folder.string() + "/";
    for (char& c : root)
        c = c == '/' ? '\\' : c;
    m_Storage.SetRoot(root);
    Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
}

CFixtureValleyMount::~CFixtureValleyMount()
{
    if (m_Folder.empty())
        return;
    // The main storage was given a pointer to m_Storage, so it has to let go before that member is
    // destroyed and its files are removed.
    Storage::CMainStorage::GetInstance()->Unmount(&m_Storage);
    std::filesystem::remove_all(m_Folder);
}
