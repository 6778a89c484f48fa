/*
 * Fits the product's names, settings and cameras into the base application. The settings overrides
 * run the base class first and then let CWorldSettings work on the outcome, and a changed tuning
 * value is routed by its name to the step that applies it again.
 */
#include "Scene/Quellmoor.h"

#include "Scene/Object.h"
#include "Scene/WorldSettings.h"
#include "Utils/StringsFile.h"

// m_CameraGroups is declared after m_CameraControl and m_CameraFovs, so both are constructed when
// it receives them; keep that order in the class.
CQuellmoor::CQuellmoor(std::string commandLine)
    : CScreensaverApp(std::move(commandLine))
    , m_CameraGroups(m_CameraControl, m_Tuning, m_CameraFovs)
{
    m_strProductName = "Quellmoor";
    // Also part of the registry key that InitSounds reads the playlist from, so a new name means a
    // new key.
    m_strAppName = m_strProductName + " 3D Screensaver";
    m_strWallpaperAppName = m_strProductName + " 3D Animated Wallpaper";
    m_strShortName = "quellmoor";
    m_strVersion = "1.0";
}

CQuellmoor::~CQuellmoor() = default;

void CQuellmoor::ApplySettings()
{
    CScreensaverApp::ApplySettings();
    CWorldSettings::ApplyDefaults(m_Settings, m_DeviceCaps, GetTotalVideoMemory());
}

int CQuellmoor::ReadSettings()
{
    const int result = CScreensaverApp::ReadSettings();
    CWorldSettings::CompleteAfterRead(m_Settings, &m_dwMultiSampleMode, &m_dwMultiSampleLevel);
    return result;
}

void CQuellmoor::OnChange(const std::string& name, const float& value)
{
    CScreensaverApp::OnChange(name, value);
    switch (CWorldSettings::RouteChange(name)) {
    case CWorldSettings::ROUTE_DEBUG_LABELS:
        if (m_pMainScene)
            CWorldSettings::ApplyDebugDisplays(*m_pMainScene, m_Tuning);
        break;
    case CWorldSettings::ROUTE_CAMERA_CONTROL:
        SetupCameraControl();
        break;
    case CWorldSettings::ROUTE_SOUNDS:
        ApplySoundSettings();
        break;
    case CWorldSettings::ROUTE_MATERIALS:
        ApplyMaterialTuning();
        break;
    case CWorldSettings::ROUTE_LAYERED_FOG:
        ApplyLayeredFogTuning();
        break;
    case CWorldSettings::ROUTE_PROJECTION_SHADOWS:
        ApplyProjectionShadowTuning();
        break;
    case CWorldSettings::ROUTE_NONE:
        break;
    }
}

void CQuellmoor::InitCameras()
{
    // The scene must exist by now: LoadScene calls this after loading the pack.
    std::vector<std::string> lines;
    DXUtil::LoadStringsFile("CameraGroups.txt", lines);
    m_CameraGroups.InitCameras(*m_pMainScene, lines, m_fAspectRatio, GetIntSetting("CameraSpeed"));
}

void CQuellmoor::SetupCameraControl() { m_CameraGroups.SetupCameraControl(); }
