// The settings dialog: the user settings, monitors, antialiasing, sounds and music
// with the playlist, autostart of the wallpaper, language and the maker's link,
// laid out after the dialog resource 2003 and translated when it opens. The
// controls keep the resource's ids, by which the tests find them.
#pragma once

#include "AdapterTables.h"
#include "SettingsModel.h"

#include <gtkmm.h>
#include <sys/types.h>

#include <map>
#include <string>

class CSettingsDlg : public Gtk::Dialog {
public:
    enum ControlId {
        IdEditPlaylist = 4,
        IdMonitor = 1002,
        IdBlankScreens = 1013,
        IdSounds = 1022,
        IdExitOnMouseMove = 1023,
        IdMusic = 1032,
        IdMusicVolume = 1044,
        IdMusicLabel = 1045,
        IdSoundsLabel = 1046,
        IdSoundsVolume = 1047,
        IdLink = 1063,
        IdLanguage = 1064,
        IdAntialiasingLabel = 1065,
        IdAntialiasing = 1066,
        IdPlayMyMusic = 1069,
        IdAutostart = 1072,
        IdHighQuality = 1073,
        IdPreview = 1080,
        IdOK = 1,
        IdCancel = 2,
    };

    // d3d gives the adapters and modes (not owned; may be null).
    explicit CSettingsDlg(IDirect3D9* d3d);
    ~CSettingsDlg() override;

    // Runs the dialog until OK saved the settings, or Cancel, Escape or the close box.
    // ownerWindow: an X window id to stay above, or 0.
    void ShowModal(unsigned long ownerWindow);
    // The widget of a control id; null for an id the dialog has no control of.
    Gtk::Widget* GetControl(int id) const;

    CSettingsModel m_Model;
    CAdapterTables m_Tables;
    // The video memory behind the default quality (tests set their own).
    std::function<std::uint64_t()> m_VideoMemory = GetCurrentMonitorVideoMemory;
    // Called instead of the error box when the save fails (tests); shows the box when empty.
    std::function<void(const std::string&)> m_OnSaveError;

private:
    void BuildLayout();
    void OnInitDialog();
    void TranslateControls();
    void OnOK();
    void OnBlankScreensClicked();
    void OnHighQualityClicked();
    void OnMusicClicked();
    void OnSoundsClicked();
    void OnPlayMyMusicClicked();
    void OnEditPlaylist();
    void OnAutostartClicked();
    void OnExitOnMouseMoveClicked();
    void OnLanguageSelected();
    void OnMonitorSelected();
    void OnScroll(int id);
    bool OnVisitWebsite(const Glib::ustring& uri);
    void OnPreview();
    // Escape ends a preview that is up (hiding its window ends its renderer); true when it did.
    bool OnPreviewEscape(GdkEventKey* event);
    void StopPreview();
    void StopPreviewRenderer();
    void UpdateAntialiasingLabel();
    void UpdateVolumeLabel(bool music);
    void FillMonitorCombo();
    void FillLanguageCombo();

    template <class T>
    T* Control(int id) const
    {
        return dynamic_cast<T*>(GetControl(id));
    }
    void Enable(int id, bool enabled);

    IDirect3D9* m_pD3D;
    std::map<int, Gtk::Widget*> m_Controls;
    Gtk::Grid m_Grid;
    Gtk::Window* m_pPreviewWindow = nullptr;

public:
    // The renderer started by the preview button, -1 while none runs.
    pid_t m_PreviewRenderer = -1;

private:
    bool m_bFilling = false;
};
