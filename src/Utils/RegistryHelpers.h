// Single registry values, in the registry view the programs use. Texts are written
// as REG_SZ without a terminating NUL.
#pragma once

#include <windows.h>

#include <string>

namespace DXUtil {

// True for a 32-bit process on a 64-bit system; keys are then opened in the 64-bit view.
bool IsWow64();

// S_OK with the REG_SZ text (up to its first NUL); E_FAIL, output unchanged, for a
// missing key or value or another type. An empty value leaves the output unchanged.
HRESULT ReadRegistryString(HKEY root, const std::string& subkey, const std::string& name, std::string& value,
                           bool use64BitView);
HRESULT WriteRegistryString(HKEY root, const std::string& subkey, const std::string& name, const std::string& value,
                            bool use64BitView);
// Deletes a value under HKEY_LOCAL_MACHINE, in the default view.
HRESULT DeleteRegistryValue(const std::string& subkey, const std::string& name);

} // namespace DXUtil
