#include "ScreensaverAppInclude.h"

#include "Graphics/RenderToTexture.h"
#include "MusicPlayer.h"

CScreensaverApp::CScreensaverApp(std::string commandLine)
    : CD3DApplication(commandLine)
{
    m_Text.m_pFont = &m_Font;
    m_strAppName = m_strProductName + " 3D Screensaver";
}

CScreensaverApp::~CScreensaverApp() = default;

void CScreensaverApp::OnChange(const std::string&, const float&) { }
void CScreensaverApp::OnLoadingProgress(int, int) { }
void CScreensaverApp::ModifyTextureSize(const std::string&, UINT&, UINT&) { }
HRESULT CScreensaverApp::InitSettings() { return S_OK; }
HRESULT CScreensaverApp::InitDeviceObjects() { return S_OK; }
HRESULT CScreensaverApp::RestoreDeviceObjects() { return S_OK; }
HRESULT CScreensaverApp::Render() { return S_OK; }
HRESULT CScreensaverApp::DestroyDeviceObjects() { return S_OK; }
void CScreensaverApp::OnIdle() { }
void CScreensaverApp::SelectDisplayMode(DWORD) { }
HRESULT CScreensaverApp::Create(HINSTANCE instance) { return CD3DApplication::Create(instance); }
INT CScreensaverApp::Run() { return CD3DApplication::Run(); }
LRESULT CScreensaverApp::HandleMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CD3DApplication::HandleMessage(hWnd, message, wParam, lParam);
}
std::string CScreensaverApp::GetLocalizedString(const std::string& text) { return text; }
const char* CScreensaverApp::GetLanguage() { return "en"; }
const char* CScreensaverApp::GetBuildHash() { return m_strBuildHash.c_str(); }
void CScreensaverApp::DrawLoadingScreen(int) { }
void CScreensaverApp::DrawHelpLines(D3DCOLOR, unsigned, unsigned, unsigned) { }
int CScreensaverApp::GetHelpState() { return 0; }
void CScreensaverApp::ShowHelp() { }
std::string CScreensaverApp::GetInstallFolder(const std::string&) { return std::string(); }
std::string CScreensaverApp::CheckSceneFile() { return std::string(); }
bool CScreensaverApp::OnKeyDown(HWND, UINT, WPARAM, LPARAM) { return false; }
bool CScreensaverApp::OnMouseMove(HWND, UINT, WPARAM, LPARAM) { return false; }
bool CScreensaverApp::OnMonitorPower(HWND, UINT, WPARAM, LPARAM) { return false; }
bool CScreensaverApp::EnableTuningControl(HWND, UINT, WPARAM, LPARAM) { return false; }
bool CScreensaverApp::SaveTuningValues(HWND, UINT, WPARAM, LPARAM) { return false; }
int CScreensaverApp::InitSounds() { return 0; }
int CScreensaverApp::ReadSettings() { return 0; }
void CScreensaverApp::ApplySettings() { }
void CScreensaverApp::SetSoundsVolume(int, bool) { }
void CScreensaverApp::FreeSounds() { }
void CScreensaverApp::UpdateSoundListener() { }
void CScreensaverApp::SetTextureFiltering() { }
bool CScreensaverApp::OnHotKey(int) { return false; }
void CScreensaverApp::AddHelpLine(int key, int, UINT message, const std::string& keyText,
                                  const std::string& description, HelpLine::Action action, intptr_t argument)
{
    m_HelpLines.push_back(HelpLine{key, message, std::move(action), keyText, description, argument});
}
SoundObject* CScreensaverApp::LoadSound(const char*, bool, bool)
{
    m_Sounds.push_back(new SoundObject());
    return m_Sounds.back();
}
SoundObject* CScreensaverApp::LoadSoundByName(const std::string& name, bool is3D, bool controlFrequency)
{
    return LoadSound(name.c_str(), is3D, controlFrequency);
}
void CScreensaverApp::ToggleSoundsInWallpaper() { }
void CScreensaverApp::ToggleMusicInWallpaper() { }
bool CScreensaverApp::IsSoundsInWallpaperOn() { return false; }
bool CScreensaverApp::IsMusicInWallpaperOn() { return false; }
void CScreensaverApp::InitFonts() { }
float CScreensaverApp::GetMonitorAspectRatio() { return m_fAspectRatio; }
std::string CScreensaverApp::SettingsKey() const { return "Software\\Tarnwick\\" + m_strAppName; }
int CScreensaverApp::GetIntSetting(const std::string& name) { return m_Settings.Get(name).GetInt(); }
float CScreensaverApp::LineSpacing() const { return 1.0f; }
void CScreensaverApp::CloseRun()
{
    m_bActive = 0;
    PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
}
