// Loads effect descriptions against a recording device for the loader tests.
#pragma once

#include "Engine/Effect.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectXmlLoader.h"
#include "RecordingDevice.h"

#include <gtest/gtest.h>

class EffectLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { CDeviceStateManager::Instance()->SetDevice(&m_Device); }
    void TearDown() override
    {
        m_Effect = Effect();
        CDeviceStateManager::Instance()->SetDevice(nullptr);
    }

    // Loads a whole document into m_Effect; returns the loader's messages.
    std::vector<std::string> Load(const std::string& document)
    {
        m_Effect = Effect();
        EffectXmlLoader loader;
        m_bFound = loader.LoadEffectXml(document.c_str(), document.size(), &m_Effect);
        return loader.GetMessages();
    }

    // Loads one pass made of the given elements.
    std::vector<std::string> LoadPass(const std::string& elements)
    {
        return Load("<Effect><Name>T</Name><Technique><Name>First</Name><Pass>" + elements +
                    "</Pass></Technique></Effect>");
    }

    Pass& FirstPass() { return m_Effect.GetTechniques().at(0).GetPasses().at(0); }

    CRecordingDevice m_Device;
    Effect m_Effect;
    bool m_bFound = false;
};
