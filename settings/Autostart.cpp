/*
 * Turns the autostart box into a stored command line and back. GetCommand builds the command from
 * the renderer's path, Set stores or clears it, and IsSet compares the stored text with a freshly
 * built one, so a command for another renderer path counts as off.
 */
#include "Autostart.h"

#include "RendererLauncher.h"
#include "SettingsProduct.h"

#include "Utils/NativePath.h"
#include "Utils/RegistryHelpers.h"
#include "Utils/WallpaperAutostart.h"

#include <windows.h>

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
} // namespace

std::string GetCommand()
{
    const std::string renderer = RendererPath();
    // The quotes keep a path with spaces together as one argument.
    return renderer.empty() ? std::string() : "\"" + renderer + "\" /w";
}

bool IsSet()
{
    const std::string command = GetCommand();
    std::string value;
    WallpaperAutostart::ReadCommand(value);
    // The emptiness test keeps an absent renderer and an absent stored command from comparing as
    // equal.
    return !command.empty() && value == command;
}

bool Set(bool on)
{
    const std::string command = on ? GetCommand() : std::string();
    // Returns before writing, so a missing renderer leaves the stored switch as it was.
    if (on && command.empty())
        return false;
    return WallpaperAutostart::WriteCommand(command,
                                            std::string(SettingsProduct::ProductName) + " 3D Animated Wallpaper");
}

} // namespace Autostart
