// The user settings (read over their defaults from the registry), the
// interface language and the localised texts.
#include "ScreensaverAppInclude.h"

#include "Utils/Localization.h"
#include "Utils/Log.h"
#include "Utils/RegistryHelpers.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

struct SettingDefault {
    const char* name;
    int value;
    // The values a stored setting may take; others fall back to the default.
    int lowest, highest;
};

constexpr int kAny = 0x7FFFFFFF;

// In the order they are written into the tree.
constexpr SettingDefault kDefaults[] = {
    {"EnableMultiMonitorMode", 1, -kAny, kAny},
    {"ShowBlackScreens", 1, -kAny, kAny},
    {"ShowFPS", 0, -kAny, kAny},
    {"GammaControl", 50, 0, 100},
    {"DisableOnMouseActivate", 1, -kAny, kAny},
    {"SoundsVolumePercentage", 100, 0, 100},
    {"MusicVolumePercentage", 100, 0, 100},
    {"DisableSound", 0, -kAny, kAny},
    {"DisableMusic", 0, -kAny, kAny},
    {"MonitorAspectRatio", 4, 0, 5},
    {"WidescreenMode", 0, -kAny, kAny},
    {"HighQualityTextures", 1, -kAny, kAny},
};

// Integer settings without a default here: a stored value of another type counts as missing.
const char* const kIntegerSettings[] = {
    "CurMonitor",          "AntialisingLevel",
    "EnableAntialiasing",  "AntialiasingQualityLevel",
    "DisableMonitorSleep", "UseDesktopRes",
    "ModeWidth",           "ModeHeight",
    "ModeFormat",          "DisableAnisotropicFiltering",
    "SoundsInWallpaper",   "MusicInWallpaper",
    "GraphicsQuality",
};

} // namespace

void CScreensaverApp::ApplySettings()
{
    for (const SettingDefault& setting : kDefaults)
        m_Settings.Get(setting.name) = CSettingsValue(setting.value);
}

int CScreensaverApp::ReadSettings()
{
    LogPrintf(&MainLog, "Reading m_Settings\n");
    ApplySettings();
    if (m_Settings.Exists("GraphicsQuality", CSettingsValue::TypeInt))
        LogPrintf(&MainLog, "Autodetected graphics quality: %i\n", m_Settings.Get("GraphicsQuality").GetInt());
    if (!m_Settings.ReadRegistry(HKEY_LOCAL_MACHINE, SettingsKey())) {
        LogPrintf(&MainLog, "Warning: Can't load m_Settings!\n");
        return 0;
    }
    CheckStoredSettings();
    return 0;
}

// The registry is outside input: a value of the wrong type or out of range
// goes back to its default, and one without a default is dropped.
void CScreensaverApp::CheckStoredSettings()
{
    for (const SettingDefault& setting : kDefaults) {
        CSettingsValue& value = m_Settings.Get(setting.name);
        if (value.m_iType == CSettingsValue::TypeInt && value.m_iValue >= setting.lowest &&
            value.m_iValue <= setting.highest)
            continue;
        LogPrintf(&MainLog, "Warning: the setting %s is not an integer from %i to %i; the default %i is used\n",
                  setting.name, setting.lowest == -kAny ? INT32_MIN : setting.lowest,
                  setting.highest == kAny ? INT32_MAX : setting.highest, setting.value);
        value = CSettingsValue(setting.value);
    }
    for (auto entry = m_Settings.m_Entries.begin(); entry != m_Settings.m_Entries.end();) {
        const bool integerName = std::find(std::begin(kIntegerSettings), std::end(kIntegerSettings), entry->first) !=
                                     std::end(kIntegerSettings) ||
                                 entry->first.rfind("UseDesktopRes", 0) == 0 ||
                                 entry->first.rfind("ModeWidth", 0) == 0 || entry->first.rfind("ModeHeight", 0) == 0 ||
                                 entry->first.rfind("ModeFormat", 0) == 0;
        if (integerName && entry->second.m_iType != CSettingsValue::TypeInt &&
            entry->second.m_iType != CSettingsValue::TypeUnset) {
            LogPrintf(&MainLog, "Warning: the setting %s is not an integer; it is ignored\n", entry->first.c_str());
            entry = m_Settings.m_Entries.erase(entry);
        } else {
            ++entry;
        }
    }
}

const char* CScreensaverApp::GetLanguage()
{
    std::string value;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, SettingsKey(), "Language", value, m_Settings.m_bUse64BitView);
    if (value == "3: de")
        return "de";
    if (value == "3: fr")
        return "fr";
    if (value == "3: ru")
        return "ru";
    return "en";
}

// The language is read at the first text shown; a later change needs a new run.
std::string CScreensaverApp::GetLocalizedString(const std::string& text)
{
    if (!m_bLanguageChosen) {
        m_bLanguageChosen = true;
        Localization::SetLanguage(GetLanguage());
        Localization::SetTextBlock("Screensaver");
    }
    return Localization::Translate(text);
}
