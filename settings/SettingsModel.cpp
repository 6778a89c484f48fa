#include "SettingsModel.h"

#include "SettingsProduct.h"

#include "Utils/RegistryHelpers.h"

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

bool CSettingsModel::SaveSettings() const
{
    return m_Settings.WriteSettingsTree(HKEY_LOCAL_MACHINE, SettingsProduct::ProductKey);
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
