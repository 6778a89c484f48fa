// The world scene on a headless llvmpipe device, on the fixed-step clock (0.04 s
// a frame, the testing mode's step), for the tests that draw the valley: the
// device and the engine's singletons around each test, loading, stepping the
// director to a shot and drawing a frame as the renderer does.
#pragma once

#include "HeadlessWorld.h"
#include "ImageCompare.h"

#include "Scene/Quellmoor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class ValleyWorldTest : public testing::Test {
protected:
    static constexpr float kStep = CHeadlessWorld::kStep;

    // The device's size; a test fixture sets it in its constructor.
    ValleyWorldTest(UINT width, UINT height)
        : m_Width(width)
        , m_Height(height)
    {
    }
    void SetUp() override;
    void TearDown() override;

    // Loads the world scene on this device with the tuning file; false when it could not.
    bool Load(CQuellmoor& world) const { return m_pWorld->Load(world); }
    // One frame of the director and the cameras, without drawing.
    static void Step(CQuellmoor& world) { CHeadlessWorld::Step(world); }
    // `seconds` of frames of the director and the cameras.
    static void StepFor(CQuellmoor& world, float seconds) { CHeadlessWorld::StepFor(world, seconds); }
    // Steps to the first frame of the next shot.
    static void StepToNextShot(CQuellmoor& world) { CHeadlessWorld::StepToNextShot(world); }
    // Steps shot by shot to the first frame of a shot whose camera object is
    // named `camera`; false when none came within `maxShots` shots.
    static bool StepToShotOf(CQuellmoor& world, const std::string& camera, int maxShots = 64)
    {
        return CHeadlessWorld::StepToShotOf(world, camera, maxShots);
    }
    // The frame the renderer would present now: clear, the world's drawing, read-back.
    static FirstPicture::Frame Draw(CQuellmoor& world);

    const UINT m_Width, m_Height;
    std::unique_ptr<CHeadlessWorld> m_pWorld;
    IDirect3DDevice9* m_pDevice = nullptr;
};
