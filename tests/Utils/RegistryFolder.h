// Points the registry store at a fresh temporary folder for the test process.
#pragma once

#include "TempFolder.h"

#include <cstdlib>

inline const TempFolder& UseTemporaryRegistry()
{
    static const TempFolder folder("registry");
    setenv("QUELLMOOR_REGISTRY_DIR", folder.Path().c_str(), 1);
    return folder;
}
