// What the tests of the free camera and of the cameras built on it share: the process
// clock moved by hand, a folder of the test's own as the current folder (the saved
// views go there), the input layer reset before and after, and key taps.
#pragma once

#include "SceneTestSupport.h"
#include "TempFolder.h"
#include "WorkingFolder.h"

#include "Scene/ControlledCamera.h"

#include <InputState.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

class ControlledCameraFixture : public testing::Test {
protected:
    explicit ControlledCameraFixture(const std::string& folderName)
        : m_Folder(folderName)
        , m_InFolder(m_Folder.Path())
    {
        DInput::Reset();
    }
    ~ControlledCameraFixture() override
    {
        CControlledCamera::DestroyInstance();
        DInput::Reset();
    }

    // The keys held down together for one input step of the camera.
    static void Tap(CControlledCamera* camera, std::initializer_list<int> keys)
    {
        for (int key : keys)
            DInput::KeyDown(key);
        camera->ProcessInput();
        for (int key : keys)
            DInput::KeyUp(key);
    }

    // The cameras' movements are sums of float steps: a looser tolerance.
    static void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float eps = 1e-3f)
    {
        ExpectVectorNear(actual, expected, eps);
    }

    ManualSceneClock m_Clock;
    TempFolder m_Folder;
    WorkingFolder m_InFolder;
};
