// What the tests and benchmarks that draw the world share: a headless device
// on llvmpipe at a given size, made the render-device state cache's device,
// with the engine's device-bound singletons let go before it; the world scene
// loaded on it and drawn as the renderer draws a frame; and the fixture valley
// standing in when the renderer's resources hold no generated valley.
#pragma once

#include "Scene/Quellmoor.h"
#include "Utils/DiskStorage.h"

#include <d3d9.h>

#include <filesystem>
#include <memory>
#include <string>

class CHeadlessWorld {
public:
    // A frame of the fixed-step clock: the testing mode's step.
    static constexpr float kStep = 0.04f;

    CHeadlessWorld(UINT width, UINT height);
    ~CHeadlessWorld();
    CHeadlessWorld(const CHeadlessWorld&) = delete;
    CHeadlessWorld& operator=(const CHeadlessWorld&) = delete;

    // Null when no device could be made.
    IDirect3DDevice9* GetDevice() const { return m_pDevice; }
    UINT Width() const { return m_Width; }
    UINT Height() const { return m_Height; }

    // Loads the world scene on this device with the tuning file; false when it
    // could not or when the valley has no shots.
    bool Load(CQuellmoor& world) const;
    // The frame the renderer would present: clear, the world's drawing on the
    // world's device.
    static void Render(CQuellmoor& world);

    // The process clock in fixed steps of kStep from 0, and back to real time.
    static void StartFixedStepClock();
    static void StopFixedStepClock();
    // One frame of the director and the cameras, without drawing.
    static void Step(CQuellmoor& world);
    // `seconds` of frames of the director and the cameras.
    static void StepFor(CQuellmoor& world, float seconds);
    // Steps to the first frame of the next shot.
    static void StepToNextShot(CQuellmoor& world);
    // Steps shot by shot to the first frame of a shot whose camera object is
    // named `camera`; false when none came within `maxShots` shots.
    static bool StepToShotOf(CQuellmoor& world, const std::string& camera, int maxShots);

private:
    const UINT m_Width, m_Height;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};

// Whether the generated valley ("Quellmoor.SSS") is among the mounted resources.
bool HasGeneratedValley();

// The fixture valley and its camera list in a folder of their own, mounted in
// front of the resources for as long as this object lives.
class CFixtureValleyMount {
public:
    CFixtureValleyMount();
    ~CFixtureValleyMount();
    CFixtureValleyMount(const CFixtureValleyMount&) = delete;
    CFixtureValleyMount& operator=(const CFixtureValleyMount&) = delete;

private:
    std::filesystem::path m_Folder;
    Storage::CDiskStorage m_Storage;
};
