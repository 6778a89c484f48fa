// The world scene's settings: hardware defaults, what is filled in after the
// registry is read, and which part of the scene a changed tunable re-applies.
#include "Scene/WorldSettings.h"
#include "Utils/Log.h"
#include "Utils/SettingsTree.h"

#include <gtest/gtest.h>

namespace {

// MainLog collects text over the whole run. Callers note its length before the call under test and
// pass it here, so messages from earlier cases cannot satisfy a check.
std::string LogSince(size_t start) { return MainLog.GetText().substr(start); }

D3DCAPS9 Caps(int major, int minor)
{
    // Everything not set below stays zero. A structure that is zero throughout is what the
    // defaults test uses for a device that is not yet known.
    D3DCAPS9 caps = {};
    caps.Caps = 0x20000;
    caps.PixelShaderVersion = D3DPS_VERSION(major, minor);
    return caps;
}

TEST(WorldSettings, DefaultsFollowTheHardware)
{
    // Quality 4 needs both pixel shader 3.0 and more than 256 megabytes: 257 is enough, 256 is
    // not, and 1024 does not make up for shader version 2.9. All other rows get 0.
    const struct {
        int major, minor;
        DWORD megabytes;
        int quality;
    } cases[] = {{3, 0, 512, 4}, {2, 0, 512, 0}, {3, 0, 256, 0}, {3, 0, 257, 4}, {2, 9, 1024, 0}};
    for (const auto& c : cases) {
        CSettingsTree settings;
        // The memory is passed in bytes; shifting by 20 turns 512 megabytes into 536870912.
        CWorldSettings::ApplyDefaults(settings, Caps(c.major, c.minor), c.megabytes << 20);
        EXPECT_EQ(settings.Get("GraphicsQuality").GetInt(), c.quality)
            << c.major << "." << c.minor << " " << c.megabytes;
        EXPECT_EQ(settings.Get("UseDesktopRes").GetInt(), 1);
        EXPECT_EQ(settings.Get("ModeFormat").GetInt(), 22);
        EXPECT_EQ(settings.Get("MusicVolumePercentage").GetInt(), 50);
        EXPECT_EQ(settings.Get("SoundsVolumePercentage").GetInt(), 50);
    }
    // Before the device is known nothing is written.
    CSettingsTree settings;
    CWorldSettings::ApplyDefaults(settings, D3DCAPS9{}, 1024u << 20);
    EXPECT_FALSE(settings.Exists("GraphicsQuality", CSettingsValue::TypeInt));
}

TEST(WorldSettings, AntialiasingAndCameraSpeedAreFilledInAfterReading)
{
    // A stored level wins whatever the quality is, as the last row shows with level 3 at quality
    // 0. Only without one is the level derived from the quality: 4 gives 2, and 3 gives 0. The log
    // wording differs between the two ways.
    const struct {
        int quality;
        int storedLevel; // -1: none stored
        int level;
        const char* logged;
    } cases[] = {{3, -1, 0, "Setting antialiasing level :0\n"},
                 {4, -1, 2, "Setting antialiasing level :2\n"},
                 {4, 1, 1, "Antialiasing level :1\n"},
                 {0, 3, 3, "Antialiasing level :3\n"}};
    for (const auto& c : cases) {
        CSettingsTree settings;
        settings.Get("GraphicsQuality") = CSettingsValue(c.quality);
        if (c.storedLevel >= 0)
            settings.Get("AntialisingLevel") = CSettingsValue(c.storedLevel);
        // The level starts at 99, which no case expects, so a result of 0 proves that it was
        // written.
        DWORD mode = 0, level = 99;
        const size_t start = MainLog.GetText().size();
        CWorldSettings::CompleteAfterRead(settings, &mode, &level);
        EXPECT_EQ(mode, 2u);
        EXPECT_EQ(level, DWORD(c.level)) << c.quality << " " << c.storedLevel;
        // The level is also written back to the settings, so a derived one is stored from then on.
        EXPECT_EQ(settings.Get("AntialisingLevel").GetInt(), c.level);
        EXPECT_NE(LogSince(start).find(c.logged), std::string::npos) << LogSince(start);
        EXPECT_EQ(settings.Get("CameraSpeed").GetInt(), 2);
    }

    // Without a quality the multisampling stays; a stored camera speed is kept.
    CSettingsTree settings;
    // The quality is stored as a string, which does not count as an integer quality. Mode and
    // level must therefore keep their 7, and no level may be added to the settings.
    settings.Get("GraphicsQuality") = CSettingsValue(std::string("4"));
    settings.Get("CameraSpeed") = CSettingsValue(4);
    DWORD mode = 7, level = 7;
    CWorldSettings::CompleteAfterRead(settings, &mode, &level);
    EXPECT_EQ(mode, 7u);
    EXPECT_EQ(level, 7u);
    EXPECT_FALSE(settings.Exists("AntialisingLevel", CSettingsValue::TypeInt));
    EXPECT_EQ(settings.Get("CameraSpeed").GetInt(), 4);
}

TEST(WorldSettings, ChangedParametersGoToTheirPartOfTheScene)
{
    // Names are routed by how they begin, and the exact prefix matters. CameraSelector needs no
    // dot after it, so CameraSelectorX.Y goes there too, while "Sound" and "Materials" alone fall
    // short of their prefixes. Under Fog only the layered fog has a route; Fog.Mode has none, and
    // neither has the empty name.
    const struct {
        const char* name;
        CWorldSettings::ChangeRoute route;
    } cases[] = {
        {"Debug.DrawLabels", CWorldSettings::ROUTE_DEBUG_LABELS},
        {"Debug.Console.x", CWorldSettings::ROUTE_DEBUG_LABELS},
        {"CameraSelector", CWorldSettings::ROUTE_CAMERA_CONTROL},
        {"CameraSelectorX.Y", CWorldSettings::ROUTE_CAMERA_CONTROL},
        {"CameraSelector.Speeds.Camera_01_01", CWorldSettings::ROUTE_CAMERA_CONTROL},
        {"Sounds.Raven.MinTime", CWorldSettings::ROUTE_SOUNDS},
        {"Sound", CWorldSettings::ROUTE_NONE},
        {"Materials.Window.BumpFactor", CWorldSettings::ROUTE_MATERIALS},
        {"Materials", CWorldSettings::ROUTE_NONE},
        {"Fog.LayeredFog.Density", CWorldSettings::ROUTE_LAYERED_FOG},
        {"Fog.Mode", CWorldSettings::ROUTE_NONE},
        {"ProjShadows.Mill01.RotSpeed", CWorldSettings::ROUTE_PROJECTION_SHADOWS},
        {"ControlledCamera.NearPlane", CWorldSettings::ROUTE_NONE},
        {"", CWorldSettings::ROUTE_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CWorldSettings::RouteChange(c.name), c.route) << c.name;
}

} // namespace
