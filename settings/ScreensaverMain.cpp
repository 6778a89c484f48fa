// The screensaver file's entry: reads the screensaver command line and shows the
// settings dialog ("/c" or no switch), draws the preview ("/p <window>"), says that
// the password cannot be changed here ("/a"), ends ("/t"), or runs the renderer
// and waits for it (any other switch). Always returns 0.
#include "DialogText.h"
#include "ErrorBox.h"
#include "PreviewWindow.h"
#include "ProgramIcon.h"
#include "RendererLauncher.h"
#include "ScreensaverCommand.h"
#include "SettingsDialog.h"
#include "SettingsModel.h"
#include "SettingsProduct.h"

#include "Utils/Localization.h"
#include "Utils/RunLog.h"

#include <d3d9.h>
#include <winuser.h>

#include <gtkmm.h>

namespace {
void ShowSettings(unsigned long owner)
{
    auto application = Gtk::Application::create("org.quellmoor.settings", Gio::APPLICATION_NON_UNIQUE);
    application->register_application();
    // The adapters' display modes come from the window layer's displays.
    QmInitWindowSystem();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    {
        CSettingsDlg dialog(d3d);
        dialog.ShowModal(owner);
    }
    if (d3d)
        d3d->Release();
}

void ShowPasswordMessage()
{
    Localization::SetLanguage(ReadLanguage());
    Localization::SetTextBlock(SettingsProduct::TextBlock);
    ShowErrorBox(nullptr, TranslateUtf8("Changing the screensaver password is not available on this system."),
                 TranslateUtf8(SettingsProduct::Title));
}
} // namespace

int main(int argc, char** argv)
{
    const ScreensaverCommand command = ParseCommandLine(JoinCommandLine(argc, argv));
    OpenRunLog(RunLogPath(SettingsProduct::ProductName, RunKind::Settings, true), true);
    switch (command.mode) {
    case ScreensaverCommand::Settings:
        if (!gtk_init_check(&argc, &argv))
            return 0;
        SetProgramIcon(ProgramIconResource());
        ShowSettings(static_cast<unsigned long>(command.window));
        break;
    case ScreensaverCommand::Preview: {
        CPreviewWnd preview;
        if (!preview.Create(static_cast<unsigned long>(command.window)))
            return 0;
        preview.LoadPicture(CPreviewWnd::ResourcePicture());
        preview.RunMessageLoop();
        break;
    }
    case ScreensaverCommand::ChangePassword:
        if (gtk_init_check(&argc, &argv))
            SetProgramIcon(ProgramIconResource());
        ShowPasswordMessage();
        break;
    case ScreensaverCommand::Exit:
        break;
    case ScreensaverCommand::Run:
        RunScreensaver();
        break;
    }
    return 0;
}
