// Points a fresh effect manager at the authored effect files of
// resources/Effects, read from disk through storage.
#pragma once

#include "Graphics/EffectManager.h"
#include "Utils/DiskStorage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline void UseAuthoredEffects(Storage::CDiskStorage& storage)
{
    const char* source = std::getenv("QUELLMOOR_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    storage.SetRoot(std::string(source) + "/resources/Effects/");
    EffectManager::DeleteInstance();
    EffectManager::Instance(&storage);
}
