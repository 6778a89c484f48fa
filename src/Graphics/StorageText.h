// Reading a whole file of a storage as text: the effect files and the Lua
// scripts that "require" loads.
#pragma once

#include "Utils/IStorage.h"

#include <string>

// False when the storage does not have the name.
bool ReadStorageText(Storage::IStorage& storage, const std::string& name, std::string& contents);
