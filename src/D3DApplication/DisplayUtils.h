// Display utilities: the engine's power-of-two test for render-target sizes
// and a digits-only test for the analytics client.
#pragma once

#include "Graphics/FormatName.h"

#include <windows.h>

#include <string>

// False for an empty text.
bool IsAllDigits(const std::string& text);
