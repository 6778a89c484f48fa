// The effect manager over the authored effect files of resources/Effects,
// read from disk, with the recording device of the loader tests.
#pragma once

#include "AuthoredEffects.h"
#include "EffectLoaderFixture.h"

class AuthoredEffectsFixture : public EffectLoaderTest {
protected:
    void SetUp() override
    {
        EffectLoaderTest::SetUp();
        UseAuthoredEffects(m_Storage);
        m_pManager = EffectManager::Instance();
    }
    void TearDown() override
    {
        EffectManager::DeleteInstance();
        EffectLoaderTest::TearDown();
    }

    Storage::CDiskStorage m_Storage;
    EffectManager* m_pManager = nullptr;
};
