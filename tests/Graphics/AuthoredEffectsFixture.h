// The effect manager over the authored effect files of resources/Effects,
// read from disk, with the recording device of the loader tests.
#pragma once

#include "EffectLoaderFixture.h"
#include "Graphics/EffectManager.h"
#include "Utils/DiskStorage.h"

#include <cstdlib>

class AuthoredEffectsFixture : public EffectLoaderTest {
protected:
    void SetUp() override
    {
        EffectLoaderTest::SetUp();
        const char* source = std::getenv("QUELLMOOR_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        m_Storage.SetRoot(std::string(source) + "/resources/Effects/");
        EffectManager::DeleteInstance();
        m_pManager = EffectManager::Instance(&m_Storage);
    }
    void TearDown() override
    {
        EffectManager::DeleteInstance();
        EffectLoaderTest::TearDown();
    }

    Storage::CDiskStorage m_Storage;
    EffectManager* m_pManager = nullptr;
};
