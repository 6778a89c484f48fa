#include "RegistryHelpers.h"

#include <cstring>
#include <vector>

namespace DXUtil {

namespace {
REGSAM ViewFlag(bool use64BitView) { return use64BitView && IsWow64() ? KEY_WOW64_64KEY : 0; }
} // namespace

bool IsWow64()
{
    // Native builds only: the process always has the system's own word size.
    return false;
}

HRESULT ReadRegistryString(HKEY root, const std::string& subkey, const std::string& name, std::string& value,
                           bool use64BitView)
{
    HKEY key;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ | ViewFlag(use64BitView), &key) != ERROR_SUCCESS)
        return E_FAIL;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
        RegCloseKey(key);
        return E_FAIL;
    }
    std::vector<BYTE> data(size + 1);
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return E_FAIL;
    }
    if (RegCloseKey(key) != ERROR_SUCCESS)
        return E_FAIL;
    if (size != 0) {
        const char* text = reinterpret_cast<const char*>(data.data());
        value.assign(text, strnlen(text, size));
    }
    return S_OK;
}

HRESULT WriteRegistryString(HKEY root, const std::string& subkey, const std::string& name, const std::string& value,
                            bool use64BitView)
{
    HKEY key;
    if (RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | ViewFlag(use64BitView), nullptr, &key, nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    if (RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
                       static_cast<DWORD>(value.size())) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return E_FAIL;
    }
    RegFlushKey(key);
    RegCloseKey(key);
    return S_OK;
}

HRESULT DeleteRegistryValue(const std::string& subkey, const std::string& name)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return E_FAIL;
    if (RegDeleteValueA(key, name.c_str()) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return E_FAIL;
    }
    return RegCloseKey(key) == ERROR_SUCCESS ? S_OK : E_FAIL;
}

} // namespace DXUtil
