// Names the settings program shares with the renderer and the installer: the
// product's registry keys, its title and version, the renderer's file name.
#pragma once

namespace SettingsProduct {

inline constexpr char Title[] = "Quellmoor 3D Screensaver";
inline constexpr char Version[] = "1.0";
inline constexpr char AnalyticsVersion[] = "1.0.1";
inline constexpr char ProductName[] = "Quellmoor";
inline constexpr char RendererFileName[] = "Quellmoor 3D Screensaver.exe";
inline constexpr char ProductKey[] = "Software\\Tarnwick\\Quellmoor 3D Screensaver";
inline constexpr char UninstallKeyA[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quellmoor 3D Screensaver_is1";
inline constexpr char UninstallKeyB[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quellmoor 3D Screensaver and Animated Wallpaper_is1";
inline constexpr char TextBlock[] = "Screensaver Settings Dialog";

} // namespace SettingsProduct
