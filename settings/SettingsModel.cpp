#include "SettingsModel.h"

#include "SettingsProduct.h"

#include "Utils/Log.h"
#include "Utils/RegistryHelpers.h"

#include <map>
#include <vector>

#include "sysinfo.h"

int CSettingsModel::LoadSettings(IDirect3D9* d3d, std::uint64_t videoMemoryBytes)
{
    m_Caps = {};
    if (d3d)
        d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &m_Caps);
    SetDefaults(videoMemoryBytes);
    return m_Settings.ReadRegistry(HKEY_LOCAL_MACHINE, SettingsProduct::ProductKey) ? 0 : 1;
}

int CSettingsModel::DefaultGraphicsQuality(DWORD pixelShaderVersion, std::uint64_t videoMemoryBytes)
{
    const DWORD major = (pixelShaderVersion >> 8) & 0xFF;
    const DWORD minor = pixelShaderVersion & 0xFF;
    // 64 bits throughout: cards with 4 GiB and more must not wrap to little memory.
    const std::uint64_t mebibytes = videoMemoryBytes >> 20;
    return major * 10 + minor < 30 || mebibytes <= 256 ? 0 : 4;
}

void CSettingsModel::SetDefaults(std::uint64_t videoMemoryBytes)
{
    const struct {
        const char* name;
        int value;
    } defaults[] = {
        {"EnableMultiMonitorMode", 1},
        {"ShowBlackScreens", 1},
        {"ShowFPS", 0},
        {"GammaControl", 50},
        {"DisableOnMouseActivate", 1},
        {"SoundsVolumePercentage", 50},
        {"MusicVolumePercentage", 50},
        {"DisableSound", 0},
        {"DisableMusic", 0},
        {"MonitorAspectRatio", 4},
        {"WidescreenMode", 0},
        {"GraphicsQuality", 4},
        {"UseDesktopRes", 1},
        {"ModeFormat", D3DFMT_X8R8G8B8},
    };
    for (const auto& setting : defaults)
        SetInt(setting.name, setting.value);
    if (DefaultGraphicsQuality(m_Caps.PixelShaderVersion, videoMemoryBytes) == 0)
        SetInt("GraphicsQuality", 0);
    SetInt("GraphicsQuality", GetInt("GraphicsQuality") == 4 ? 4 : 0);
    SetInt("AntialisingLevel", GetInt("GraphicsQuality") == 4 ? 2 : 0);
}

namespace {
struct StoredValue {
    DWORD type = 0;
    std::vector<BYTE> data;
};

// The values of the product key as they are stored now.
std::map<std::string, StoredValue> ReadStoredValues()
{
    std::map<std::string, StoredValue> values;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SettingsProduct::ProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    std::vector<char> name(16384);
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = 0;
        StoredValue value;
        if (RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
            break;
        const std::string valueName(name.data(), nameLength);
        value.data.resize(size);
        if (RegQueryValueExA(key, valueName.c_str(), nullptr, &value.type, value.data.data(), &size) == ERROR_SUCCESS)
            values[valueName] = value;
    }
    RegCloseKey(key);
    return values;
}

// Puts back the values a failed save may have changed: the old data, or no value.
void RestoreStoredValues(const CSettingsTree& tree, const std::map<std::string, StoredValue>& before)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SettingsProduct::ProductKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    for (const auto& [name, node] : tree.m_Entries) {
        if (node.m_iType == CSettingsValue::TypeSubtree || node.m_iType == CSettingsValue::TypeUnset)
            continue;
        const auto old = before.find(name);
        const LSTATUS status = old == before.end()
                                   ? RegDeleteValueA(key, name.c_str())
                                   : RegSetValueExA(key, name.c_str(), 0, old->second.type, old->second.data.data(),
                                                    static_cast<DWORD>(old->second.data.size()));
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            LogPrintf(&MainLog, "Can't restore the setting %s\n", name.c_str());
    }
    RegCloseKey(key);
}
} // namespace

bool CSettingsModel::SaveSettings() const
{
    // A save that stops halfway leaves the settings as they were before it.
    const std::map<std::string, StoredValue> before = ReadStoredValues();
    if (m_Settings.WriteSettingsTree(HKEY_LOCAL_MACHINE, SettingsProduct::ProductKey))
        return true;
    RestoreStoredValues(m_Settings, before);
    return false;
}

std::string CSettingsModel::MonitorValueName(const std::string& name, int monitor)
{
    return monitor < 1 ? name : name + std::to_string(monitor);
}

int CSettingsModel::GetMonitorInt(const std::string& name, int monitor)
{
    return m_Settings.GetWithFallback(name + std::to_string(monitor), name).GetInt();
}

std::string ReadLanguage()
{
    std::string value;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, SettingsProduct::ProductKey, "Language", value, true);
    for (const char* language : {"de", "fr", "ru"})
        if (value == std::string("3: ") + language)
            return language;
    return "en";
}

std::uint64_t GetCurrentMonitorVideoMemory() { return QmGetVideoMemoryBytes(false); }
