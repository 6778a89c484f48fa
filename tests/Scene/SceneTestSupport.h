// Shared pieces of the scene tests: a process clock the test moves by hand,
// pack messages for single objects, matrix comparison and a loading-progress
// recorder.
#pragma once

#include "Scene/Scene.h"
#include "Scene/Scene.pb.h"
#include "Utils/GlobalTimer.h"

#include "PackWriter.h"

#include <d3dx9math.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Switches the process to the fixed-step clock and sets its time directly;
// objects built while it lives follow it.
class ManualSceneClock {
public:
    ManualSceneClock()
    {
        GlobalTimerKind = GlobalTimerFixedStep;
        Set(0);
    }
    ~ManualSceneClock() { GlobalTimerKind = GlobalTimerReal; }
    void Set(double seconds) { GetGlobalTimer()->SetTime(float(seconds)); }
    void Advance(double seconds) { Set(GetGlobalTimer()->GetTime() + seconds); }
};

inline D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    return *D3DXMatrixTranslation(&m, x, y, z);
}

inline D3DXMATRIX RotationZ(float angle)
{
    D3DXMATRIX m;
    return *D3DXMatrixRotationZ(&m, angle);
}

inline D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    return *D3DXMatrixIdentity(&m);
}

// Object properties with one key frame per (time, matrix) pair.
inline ScenePack::ObjectProperties MakeProperties(const std::string& name,
                                                  const std::vector<std::pair<int, D3DXMATRIX>>& frames)
{
    ScenePack::ObjectProperties properties;
    properties.set_name(name);
    for (const auto& [time, matrix] : frames)
        PackWriter::AddMatrixFrame(properties, time, matrix);
    return properties;
}

inline void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float eps = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

inline void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float eps = 1e-4f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], eps) << "element _" << i / 4 + 1 << i % 4 + 1;
}

// Keeps every loading-progress report, (index, total), in order.
class RecordingProgress : public Scene::CLoadingProgressHandler {
public:
    void OnLoadingProgress(int index, int total) override { m_Steps.emplace_back(index, total); }
    std::vector<std::pair<int, int>> m_Steps;
};
