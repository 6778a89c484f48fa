/*
 * Tests the settings model without a dialog: the choice of the default graphics quality, then
 * loading from and saving to the registry store. Most tests put typed texts into the store, let a
 * model load them, change or save it and read the raw texts back, so the stored format is checked
 * along with the values. Direct3D is a fake with one adapter or a null pointer, and the video
 * memory is passed in as a number, so the results do not depend on the machine.
 */
#include "SettingsModel.h"

#include "SettingsTestSupport.h"

#include "../D3DApplication/FakeDirect3D9.h"

#include <cstdint>

namespace {

using settingstest::RegistryTest;

// One row of the table: the adapter's pixel shader version and video memory in bytes, and the
// quality they must lead to.
struct QualityCase {
    DWORD pixelShader;
    std::uint64_t bytes;
    int quality;
};

class DefaultQualityTest : public ::testing::TestWithParam<QualityCase> { };

TEST_P(DefaultQualityTest, FollowsPixelShaderAndVideoMemory)
{
    EXPECT_EQ(CSettingsModel::DefaultGraphicsQuality(GetParam().pixelShader, GetParam().bytes), GetParam().quality)
        << std::hex << GetParam().pixelShader << std::dec << " " << GetParam().bytes;
}

// 64 bits wide, so that products such as 4096 * MiB do not wrap around to 0.
constexpr std::uint64_t MiB = 1u << 20;
// High quality, 4, takes both pixel shader 3.0 and at least 257 MiB. 257 * 1048576 is 269484032,
// which gives 4, while one byte less still gives 0, as do exactly 256 MiB. Shader 2.0 gives 0 even
// with 512 MiB. The row of 4096 + 100 MiB would look like 100 MiB if the size were cut to 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, DefaultQualityTest,
    ::testing::Values(QualityCase{D3DPS_VERSION(2, 0), 512 * MiB, 0}, QualityCase{D3DPS_VERSION(3, 0), 512 * MiB, 4},
                      QualityCase{D3DPS_VERSION(3, 0), 268435456, 0}, QualityCase{D3DPS_VERSION(3, 0), 269484031, 0},
                      QualityCase{D3DPS_VERSION(3, 0), 269484032, 4}, QualityCase{D3DPS_VERSION(3, 0), 0, 0},
                      // 64-bit sizes: 4 GiB and more are plenty, not zero.
                      QualityCase{D3DPS_VERSION(3, 0), 4096 * MiB, 4},
                      QualityCase{D3DPS_VERSION(3, 0), 4096 * MiB + 100 * MiB, 4},
                      QualityCase{D3DPS_VERSION(3, 0), 16384 * MiB, 4}, QualityCase{0, 0, 0}));

class SettingsModelTest : public RegistryTest {
protected:
    // One adapter with the given pixel shader.
    static void OneAdapter(d3dapptest::FakeDirect3D9& d3d, DWORD pixelShader)
    {
        d3d.adapters.resize(1);
        d3d.adapters[0].pixelShaderVersion = pixelShader;
    }
};

TEST_F(SettingsModelTest, FirstRunWritesTheFifteenDefaults)
{
    d3dapptest::FakeDirect3D9 d3d;
    OneAdapter(d3d, D3DPS_VERSION(3, 0));
    CSettingsModel model;
    EXPECT_EQ(model.LoadSettings(&d3d, 512 * MiB), 1); // no product key yet
    ASSERT_TRUE(model.SaveSettings());
    // Loading fills in the defaults and saving writes them, so the count shows that nothing beyond
    // the list below is stored.
    EXPECT_EQ(ValueCount(), 15u);
    const std::pair<const char*, const char*> expected[] = {
        {"EnableMultiMonitorMode", "2: 1"},
        {"ShowBlackScreens", "2: 1"},
        {"ShowFPS", "2: 0"},
        {"GammaControl", "2: 50"},
        {"DisableOnMouseActivate", "2: 1"},
        {"SoundsVolumePercentage", "2: 50"},
        {"MusicVolumePercentage", "2: 50"},
        {"DisableSound", "2: 0"},
        {"DisableMusic", "2: 0"},
        {"MonitorAspectRatio", "2: 4"},
        {"WidescreenMode", "2: 0"},
        {"GraphicsQuality", "2: 4"},
        {"UseDesktopRes", "2: 1"},
        {"ModeFormat", "2: 22"},
        {"AntialisingLevel", "2: 2"},
    };
    for (const auto& [name, text] : expected)
        EXPECT_EQ(Stored(name), text) << name;
    // These three have no default, so a first save must leave them out instead of writing a
    // made-up value.
    for (const char* name : {"CurMonitor", "UsePlaylist", "Language"})
        EXPECT_EQ(Stored(name), "<missing>") << name;
}

TEST_F(SettingsModelTest, WeakHardwareDefaultsToNormalQualityWithoutAntialiasing)
{
    d3dapptest::FakeDirect3D9 d3d;
    OneAdapter(d3d, D3DPS_VERSION(2, 0));
    CSettingsModel model;
    model.LoadSettings(&d3d, 512 * MiB);
    EXPECT_EQ(model.GetInt("GraphicsQuality"), 0);
    EXPECT_EQ(model.GetInt("AntialisingLevel"), 0);

    CSettingsModel withoutDirect3D;
    // Without Direct3D the pixel shader is unknown, and the quality falls to 0 however much memory
    // is given.
    withoutDirect3D.LoadSettings(nullptr, 512 * MiB);
    EXPECT_EQ(withoutDirect3D.GetInt("GraphicsQuality"), 0);
}

// Mixes a typed setting, one the defaults do not know and two untyped texts. The save must keep
// the 80 over the default of 50 and leave the rest exactly as stored.
TEST_F(SettingsModelTest, StoredValuesWinAndUnknownOnesSurviveASave)
{
    Store("MusicVolumePercentage", "2: 80");
    Store("SoundsInWallpaper", "2: 1"); // stored by the renderer
    Store("AppPath", "/opt/quellmoor"); // untyped: not the tree's
    Store("PlayList", "/music/a.ogg\n");
    d3dapptest::FakeDirect3D9 d3d;
    OneAdapter(d3d, D3DPS_VERSION(3, 0));
    CSettingsModel model;
    EXPECT_EQ(model.LoadSettings(&d3d, 512 * MiB), 0);
    EXPECT_EQ(model.GetInt("MusicVolumePercentage"), 80);
    ASSERT_TRUE(model.SaveSettings());
    EXPECT_EQ(Stored("SoundsInWallpaper"), "2: 1");
    EXPECT_EQ(Stored("AppPath"), "/opt/quellmoor");
    EXPECT_EQ(Stored("PlayList"), "/music/a.ogg\n");
    EXPECT_EQ(Stored("MusicVolumePercentage"), "2: 80");
}

TEST_F(SettingsModelTest, AnEmptyTextIsSavedSoASettingCanBeCleared)
{
    Store("Language", "3: de");
    CSettingsModel model;
    model.LoadSettings(nullptr, 0);
    // Get hands out the entry itself, so the assignment changes the model's own tree.
    model.m_Settings.Get("Language") = CSettingsValue(std::string());
    ASSERT_TRUE(model.SaveSettings());
    // The type prefix is still written. An empty text is thus a stored value, different from a
    // missing one.
    EXPECT_EQ(Stored("Language"), "3: ");
}

TEST_F(SettingsModelTest, ASaveThatCannotWriteReportsFailure)
{
    CSettingsModel model;
    model.LoadSettings(nullptr, 0);
    // Changed after the load, so that only the save meets a place where nothing can be created.
    setenv("QUELLMOOR_REGISTRY_DIR", "/dev/null/registry", 1);
    EXPECT_FALSE(model.SaveSettings());
}

TEST_F(SettingsModelTest, ASaveThatStopsHalfwayLeavesTheStoredSettingsAsTheyWere)
{
    Store("MusicVolumePercentage", "2: 80");
    CSettingsModel model;
    model.LoadSettings(nullptr, 0);
    model.SetInt("MusicVolumePercentage", 30);
    model.SetInt("UsePlaylist", 1);
    // A subkey the store refuses, written after the plain values ("Z" sorts last).
    model.m_Settings.Get("Z\x01/Value") = CSettingsValue(1);
    // All or nothing: the plain values come before the refused subkey, yet neither the new volume
    // of 30 nor UsePlaylist may be in the store after the failure.
    EXPECT_FALSE(model.SaveSettings());
    EXPECT_EQ(Stored("MusicVolumePercentage"), "2: 80");
    EXPECT_EQ(Stored("UsePlaylist"), "<missing>");
    EXPECT_EQ(ValueCount(), 1u);
}

TEST_F(SettingsModelTest, PerMonitorValuesFallBackToThePlainName)
{
    // Monitor 0 and negative numbers use the plain name; from 1 on the number is appended.
    EXPECT_EQ(CSettingsModel::MonitorValueName("ModeWidth", 0), "ModeWidth");
    EXPECT_EQ(CSettingsModel::MonitorValueName("ModeWidth", -1), "ModeWidth");
    EXPECT_EQ(CSettingsModel::MonitorValueName("UseDesktopRes", 2), "UseDesktopRes2");
    CSettingsModel model;
    model.SetInt("ModeWidth", 1024);
    model.SetInt("ModeWidth2", 1280);
    EXPECT_EQ(model.GetMonitorInt("ModeWidth", 0), 1024);
    // Monitor 1 has no ModeWidth1, so it falls back to the plain 1024, while monitor 2 finds its
    // own 1280.
    EXPECT_EQ(model.GetMonitorInt("ModeWidth", 1), 1024);
    EXPECT_EQ(model.GetMonitorInt("ModeWidth", 2), 1280);
}

TEST_F(SettingsModelTest, LanguageIsReadFromTheRawStoredText)
{
    // The text must match exactly. Capitals, a number type in front or a trailing space all lead
    // to the fallback "en", as does a missing value.
    const std::pair<const char*, const char*> cases[] = {
        {"3: de", "de"}, {"3: fr", "fr"}, {"3: ru", "ru"}, {"3: DE", "en"}, {"2: de", "en"}, {"3: de ", "en"},
    };
    EXPECT_EQ(ReadLanguage(), "en"); // missing
    for (const auto& [text, language] : cases) {
        Store("Language", text);
        EXPECT_EQ(ReadLanguage(), language) << text;
    }
}

} // namespace
