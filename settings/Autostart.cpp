#include "Autostart.h"

#include "RendererLauncher.h"
#include "SettingsProduct.h"

#include "Utils/NativePath.h"
#include "Utils/RegistryHelpers.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Autostart {

namespace {
std::string RendererPath()
{
    std::string folder;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, SettingsProduct::ProductKey, "AppPath", folder, true);
    if (folder.empty())
        DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, SettingsProduct::UninstallKeyA, "InstallLocation", folder, true);
    if (!folder.empty())
        return NativePath(folder + "\\" + SettingsProduct::RendererFileName);
    return GetRendererPath(SettingsProduct::RendererFileName);
}

std::string ConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config)
        return config;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

// A desktop entry's Exec argument: quoted, with its reserved characters escaped.
std::string QuoteExecArgument(const std::string& text)
{
    std::string quoted = "\"";
    // The string escape (a backslash doubled) applies on top of the quoting escape.
    for (char c : text) {
        if (c == '\\')
            quoted += "\\\\\\\\";
        else if (c == '"' || c == '`' || c == '$')
            quoted += std::string("\\\\") + c;
        else
            quoted += c;
    }
    return quoted + "\"";
}

bool WriteDesktopEntry(const std::string& renderer)
{
    const std::string folder = ConfigFolder() + "/autostart";
    mkdir(ConfigFolder().c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    const std::string path = DesktopEntryPath();
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return false;
    std::fprintf(file, "[Desktop Entry]\nType=Application\nName=%s Animated Wallpaper\nExec=%s /w\nTerminal=false\n",
                 SettingsProduct::Title, QuoteExecArgument(renderer).c_str());
    const bool written = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
} // namespace

std::string DesktopEntryPath() { return ConfigFolder() + "/autostart/quellmoor-wallpaper.desktop"; }

std::string GetCommand()
{
    const std::string renderer = RendererPath();
    return renderer.empty() ? std::string() : "\"" + renderer + "\" /w";
}

bool IsSet()
{
    const std::string command = GetCommand();
    std::string value;
    DXUtil::ReadRegistryString(HKEY_CURRENT_USER, SettingsProduct::RunKey, SettingsProduct::AutostartValue, value,
                               true);
    return !command.empty() && value == command;
}

bool Set(bool on)
{
    if (on) {
        const std::string command = GetCommand();
        if (command.empty())
            return false;
        const bool value = SUCCEEDED(DXUtil::WriteRegistryString(HKEY_CURRENT_USER, SettingsProduct::RunKey,
                                                                 SettingsProduct::AutostartValue, command, true));
        return WriteDesktopEntry(RendererPath()) && value;
    }
    bool removed = true;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SettingsProduct::RunKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        const LSTATUS status = RegDeleteValueA(key, SettingsProduct::AutostartValue);
        removed = status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
        RegCloseKey(key);
    }
    if (std::remove(DesktopEntryPath().c_str()) != 0 && access(DesktopEntryPath().c_str(), F_OK) == 0)
        removed = false;
    return removed;
}

} // namespace Autostart
