/*
 * Brackets each test with the fixed-step clock and a fresh headless world, and reads drawn frames
 * back from the device's render target.
 */
#include "ValleyWorld.h"

#include <cstdlib>

using FirstPicture::Frame;

void ValleyWorldTest::SetUp()
{
    CHeadlessWorld::StartFixedStepClock();
    m_pWorld = std::make_unique<CHeadlessWorld>(m_Width, m_Height);
    m_pDevice = m_pWorld->GetDevice();
    ASSERT_NE(m_pDevice, nullptr);
    srand(1);
}

void ValleyWorldTest::TearDown()
{
    m_pWorld.reset();
    m_pDevice = nullptr;
    CHeadlessWorld::StopFixedStepClock();
}

Frame ValleyWorldTest::Draw(CQuellmoor& world)
{
    CHeadlessWorld::Render(world);
    IDirect3DDevice9* device = world.m_pd3dDevice;
    IDirect3DSurface9* target = nullptr;
    Frame frame;
    // GetRenderTarget adds a reference to the surface, hence the Release after the read; if it
    // fails, the frame stays default-constructed.
    if (SUCCEEDED(device->GetRenderTarget(0, &target))) {
        frame = FirstPicture::ReadSurface(device, target);
        target->Release();
    }
    return frame;
}
