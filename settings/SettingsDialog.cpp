/*
 * Runs the settings dialog: builds its controls, fills them from the settings model and writes the
 * model back when the user presses OK. Most control handlers change just the model, so Cancel
 * drops those changes; the autostart box acts at once. Handlers are connected before the controls
 * are filled, and m_bFilling keeps them from treating the program's own updates as the user's. The
 * dialog also owns a preview, made of a window and a renderer process drawing into it, which
 * StopPreview takes down together.
 */
#include "SettingsDialog.h"

#include "Autostart.h"
#include "DialogText.h"
#include "ErrorBox.h"
#include "MonitorControls.h"
#include "PlaylistDialog.h"
#include "RendererLauncher.h"
#include "SettingsAnalytics.h"
#include "SettingsProduct.h"

#include "Utils/Localization.h"
#include "Utils/Log.h"

#include <gdk/gdkx.h>

#include <csignal>
#include <sys/wait.h>

#ifndef QUELLMOOR_MAKER_SITE
// One test guards all five names, so a build that defines the first must define the other four as
// well. An empty address means that no site is configured, which OnVisitWebsite checks.
#define QUELLMOOR_MAKER_SITE ""
#define QUELLMOOR_MAKER_SITE_DE ""
#define QUELLMOOR_MAKER_SITE_FR ""
#define QUELLMOOR_MAKER_SITE_RU ""
#define QUELLMOOR_MAKER_SITE_NAME ""
#endif

namespace {
// The position is the row in the language box: FillLanguageCombo and OnLanguageSelected both index
// this list, so its order must match the names put into the box, and its length the 4 they use.
const char* const Languages[] = {"en", "de", "fr", "ru"};

// A language without an address of its own, English included, gets the general one.
std::string SiteAddress(const std::string& language)
{
    if (language == "de")
        return QUELLMOOR_MAKER_SITE_DE;
    if (language == "fr")
        return QUELLMOOR_MAKER_SITE_FR;
    if (language == "ru")
        return QUELLMOOR_MAKER_SITE_RU;
    return QUELLMOOR_MAKER_SITE;
}
} // namespace

// The key handler is connected ahead of the default one (the false argument). GTK's dialog closes
// on Escape by default, so a later handler would be too late to save the dialog while the preview
// is up.
CSettingsDlg::CSettingsDlg(IDirect3D9* d3d)
    : m_pD3D(d3d)
{
    set_title(std::string(SettingsProduct::Title) + " " + SettingsProduct::Version + " Settings");
    set_resizable(false);
    set_position(Gtk::WIN_POS_CENTER);
    BuildLayout();
    // Escape while the preview is up ends the preview only, wherever the keyboard is.
    signal_key_press_event().connect(sigc::mem_fun(*this, &CSettingsDlg::OnPreviewEscape), false);
}

// Without this a renderer started for the preview would outlive the dialog. After ShowModal has
// already stopped it, the call does nothing.
CSettingsDlg::~CSettingsDlg() { StopPreview(); }

Gtk::Widget* CSettingsDlg::GetControl(int id) const
{
    const auto it = m_Controls.find(id);
    return it == m_Controls.end() ? nullptr : it->second;
}

// An id with no control is passed over silently.
void CSettingsDlg::Enable(int id, bool enabled)
{
    if (Gtk::Widget* widget = GetControl(id))
        widget->set_sensitive(enabled);
}

// Builds the grid row by row. The helper lambdas read row by reference, so each places its widget
// in the current row, and row moves on only after that row is complete. The widgets are managed,
// which means their containers delete them; m_Controls keeps plain pointers for lookup by id and
// must not be used to delete anything.
void CSettingsDlg::BuildLayout()
{
    m_Grid.set_row_spacing(6);
    m_Grid.set_column_spacing(8);
    m_Grid.set_border_width(10);
    get_content_area()->pack_start(m_Grid, Gtk::PACK_EXPAND_WIDGET);

    int row = 0;
    auto rowLabel = [&](const char* text) {
        auto* label = Gtk::make_managed<Gtk::Label>(text);
        label->set_xalign(1.0f);
        m_Grid.attach(*label, 0, row, 1, 1);
    };
    auto check = [&](int id, const char* text, int column = 1, int width = 2) {
        auto* button = Gtk::make_managed<Gtk::CheckButton>(text);
        m_Grid.attach(*button, column, row, width, 1);
        m_Controls[id] = button;
        return button;
    };
    auto valueLabel = [&](int id, const char* text) {
        auto* label = Gtk::make_managed<Gtk::Label>(text);
        label->set_xalign(0.0f);
        label->set_width_chars(5);
        m_Grid.attach(*label, 2, row, 1, 1);
        m_Controls[id] = label;
    };
    // Does not place the slider, unlike the other helpers: the caller attaches it, because the
    // volume sliders share a box with their on/off button.
    auto scale = [&](int id, int maximum) {
        auto* slider = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
        slider->set_range(0, maximum);
        // A page step is 10 for the volumes (0 to 100) but 1 for antialiasing, whose range ends at
        // 3.
        slider->set_increments(1, maximum > 3 ? 10 : 1);
        slider->set_digits(0);
        slider->set_draw_value(false);
        slider->set_hexpand(true);
        slider->set_size_request(200, -1);
        // The id is captured by value because the handler runs long after this function has
        // returned.
        slider->signal_value_changed().connect([this, id] { OnScroll(id); });
        m_Controls[id] = slider;
        return slider;
    };
    auto combo = [&](int id) {
        auto* box = Gtk::make_managed<Gtk::ComboBoxText>();
        m_Grid.attach(*box, 1, row, 1, 1);
        m_Controls[id] = box;
        return box;
    };

    rowLabel("Monitor selection:");
    combo(IdMonitor)->signal_changed().connect([this] { OnMonitorSelected(); });
    ++row;
    check(IdBlankScreens, "Show a blank screen on all monitors")->signal_toggled().connect([this] {
        OnBlankScreensClicked();
    });
    ++row;
    check(IdHighQuality, "High quality graphics")->signal_toggled().connect([this] { OnHighQualityClicked(); });
    ++row;
    rowLabel("Antialiasing:");
    Gtk::Scale* antialiasing = scale(IdAntialiasing, 3);
    for (int level = 0; level <= 3; ++level)
        antialiasing->add_mark(level, Gtk::POS_TOP, "");
    m_Grid.attach(*antialiasing, 1, row, 1, 1);
    valueLabel(IdAntialiasingLabel, "Off");
    ++row;
    // Music and sounds get the same row layout; the flag selects the ids, the texts and the
    // handler.
    for (bool music : {true, false}) {
        rowLabel(music ? "Music:" : "Sounds:");
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
        auto* onOff = Gtk::make_managed<Gtk::CheckButton>();
        box->pack_start(*onOff, Gtk::PACK_SHRINK);
        box->pack_start(*scale(music ? IdMusicVolume : IdSoundsVolume, 100), Gtk::PACK_EXPAND_WIDGET);
        m_Grid.attach(*box, 1, row, 1, 1);
        m_Controls[music ? IdMusic : IdSounds] = onOff;
        onOff->signal_toggled().connect([this, music] { music ? OnMusicClicked() : OnSoundsClicked(); });
        valueLabel(music ? IdMusicLabel : IdSoundsLabel, music ? "70%" : "50%");
        ++row;
    }
    check(IdPlayMyMusic, "Play my music")->signal_toggled().connect([this] { OnPlayMyMusicClicked(); });
    ++row;
    auto* playlist = Gtk::make_managed<Gtk::Button>("Edit Playlist...");
    playlist->set_halign(Gtk::ALIGN_START);
    playlist->signal_clicked().connect([this] { OnEditPlaylist(); });
    m_Grid.attach(*playlist, 1, row, 1, 1);
    m_Controls[IdEditPlaylist] = playlist;
    ++row;
    check(IdAutostart, "Set as Animated Wallpaper when I log in")->signal_toggled().connect([this] {
        OnAutostartClicked();
    });
    ++row;
    check(IdExitOnMouseMove, "Exit on mouse move")->signal_toggled().connect([this] { OnExitOnMouseMoveClicked(); });
    ++row;
    rowLabel("Language:");
    combo(IdLanguage)->signal_changed().connect([this] { OnLanguageSelected(); });
    ++row;
    auto* linkBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    auto* linkText = Gtk::make_managed<Gtk::Label>("More screensavers at ");
    const std::string siteName = QUELLMOOR_MAKER_SITE_NAME;
    // The address given here is a placeholder for the button. OnVisitWebsite works out the real
    // one from the current language at the time of the click.
    auto* link = Gtk::make_managed<Gtk::LinkButton>(SiteAddress("en").empty() ? "about:blank" : SiteAddress("en"),
                                                    siteName.empty() ? "Tarnwick" : siteName);
    // Connected ahead of the default handler; as OnVisitWebsite returns true, the button never
    // opens its own address.
    link->signal_activate_link().connect([this, link]() { return OnVisitWebsite(link->get_uri()); }, false);
    linkBox->pack_start(*linkText, Gtk::PACK_SHRINK);
    linkBox->pack_start(*link, Gtk::PACK_SHRINK);
    m_Grid.attach(*linkBox, 1, row, 2, 1);
    m_Controls[IdLink] = link;

    auto* preview = add_button("Preview", Gtk::RESPONSE_APPLY);
    m_Controls[IdPreview] = preview;
    m_Controls[IdOK] = add_button("OK", Gtk::RESPONSE_OK);
    m_Controls[IdCancel] = add_button("Cancel", Gtk::RESPONSE_CANCEL);
    set_default_response(Gtk::RESPONSE_OK);
    show_all_children();
}

// Looks up each text by what the widget shows at the moment. It therefore has to run while the
// controls still carry the texts from BuildLayout, before other values are put in.
void CSettingsDlg::TranslateControls()
{
    // Every text of the dialog that has an entry in the current text block.
    std::function<void(Gtk::Widget&)> translate = [&](Gtk::Widget& widget) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
            // Value labels such as "70%" come through here as well; OnInitDialog sets them anew
            // afterwards.
            label->set_text(TranslateUtf8(label->get_text()));
        } else if (auto* button = dynamic_cast<Gtk::Button*>(&widget);
                   button && !button->get_label().empty() && !dynamic_cast<Gtk::LinkButton*>(&widget)) {
            // Stops here, as the label inside the button is a child of its own and would be looked
            // up a second time in its translated form. A link button or a button without a label
            // goes on to its children instead.
            button->set_label(TranslateUtf8(button->get_label()));
            return;
        }
        if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
            for (Gtk::Widget* child : container->get_children())
                translate(*child);
    };
    set_title(TranslateUtf8(get_title()));
    translate(*get_content_area());
    translate(*get_action_area());
}

// Fills the controls in an order that matters: the language before the texts, the settings before
// the adapter tables built from them, and the model before the controls that show it. m_bFilling
// stays up until the end, so no handler writes a half-filled dialog back into the model.
void CSettingsDlg::OnInitDialog()
{
    m_bFilling = true;
    Localization::SetLanguage(ReadLanguage());
    Localization::SetTextBlock(SettingsProduct::TextBlock);
    TranslateControls();

    m_Model.LoadSettings(m_pD3D, m_VideoMemory());
    // The page view needs the monitors, so it is sent only when the tables were built. The dialog
    // opens either way.
    if (SUCCEEDED(m_Tables.Build(m_pD3D, m_Model.m_Settings)))
        SendSettingsPageView(m_Tables);

    // The setting is stored the other way round: 0 for "disable" ticks the box. Music and sounds
    // below work alike.
    Control<Gtk::CheckButton>(IdExitOnMouseMove)->set_active(m_Model.GetInt("DisableOnMouseActivate") == 0);
    // Kept apart from the setting, which OnHighQualityClicked sets to 0 while high quality is off.
    m_Model.m_iRememberedAntialiasing = m_Model.GetInt("AntialisingLevel");
    Control<Gtk::Scale>(IdAntialiasing)->set_value(m_Model.GetInt("AntialisingLevel"));
    UpdateAntialiasingLabel();
    Control<Gtk::CheckButton>(IdMusic)->set_active(m_Model.GetInt("DisableMusic") == 0);
    Control<Gtk::Scale>(IdMusicVolume)->set_value(m_Model.GetInt("MusicVolumePercentage"));
    Control<Gtk::CheckButton>(IdSounds)->set_active(m_Model.GetInt("DisableSound") == 0);
    Control<Gtk::Scale>(IdSoundsVolume)->set_value(m_Model.GetInt("SoundsVolumePercentage"));
    Control<Gtk::CheckButton>(IdPlayMyMusic)->set_active(m_Model.GetInt("UsePlaylist") == 1);
    // The blocks from here on only switch controls off, so they add up: the playlist button stays
    // usable only when the playlist and the music are both on.
    if (m_Model.GetInt("UsePlaylist") == 0)
        Enable(IdEditPlaylist, false);
    if (m_Model.GetInt("DisableSound") != 0)
        for (int id : {IdSoundsVolume, IdSoundsLabel})
            Enable(id, false);
    if (m_Model.GetInt("DisableMusic") != 0)
        for (int id : {IdMusicVolume, IdMusicLabel, IdPlayMyMusic, IdEditPlaylist})
            Enable(id, false);
    // Done by hand because OnScroll, which updates the labels otherwise, returns early while the
    // dialog is being filled.
    UpdateVolumeLabel(true);
    UpdateVolumeLabel(false);
    Control<Gtk::CheckButton>(IdAutostart)->set_active(Autostart::IsSet());
    // With no command to start at login there is nothing the box could set.
    Enable(IdAutostart, !Autostart::GetCommand().empty());
    Control<Gtk::CheckButton>(IdHighQuality)->set_active(m_Model.GetInt("GraphicsQuality") == 4);
    FillMonitorCombo();
    FillLanguageCombo();
    set_title(ReplaceMarker(ReplaceMarker(TranslateUtf8("%s %s Settings"), "%s", SettingsProduct::Title), "%s",
                            SettingsProduct::Version));
    m_bFilling = false;
    // Called with the flag down so that it takes effect: it brings the model, the slider and its
    // label in line with the quality box. With the box off and a stored level of 2, it remembers 2
    // and sets the level to 0.
    OnHighQualityClicked();
}

void CSettingsDlg::FillMonitorCombo()
{
    const MonitorComboState state = ::FillMonitorCombo(m_Tables, m_Model, TranslateUtf8("Multi-monitor: %s master"));
    auto* combo = Control<Gtk::ComboBoxText>(IdMonitor);
    combo->remove_all();
    // The item's number becomes its text id, which OnMonitorSelected turns back into a number with
    // stoi.
    for (const ComboItem& item : state.Combo.Items)
        combo->append(std::to_string(item.Data), item.Text);
    combo->set_active(state.Combo.Selected);
    combo->set_sensitive(state.Combo.Enabled);
    Control<Gtk::CheckButton>(IdBlankScreens)->set_active(state.BlankScreensChecked);
    Enable(IdBlankScreens, state.BlankScreensEnabled);
    // The display-mode values are read once, as the renderer will read them.
    UpdateDisplayModeControls(m_Tables, m_Model);
}

void CSettingsDlg::FillLanguageCombo()
{
    auto* combo = Control<Gtk::ComboBoxText>(IdLanguage);
    combo->remove_all();
    for (const char* name : {"English", "Deutsch", "Francais", "Русский"})
        combo->append(name);
    const std::string language = ReadLanguage();
    // A language that is not in the list shows as English, the first row; "ru" selects row 3.
    int selected = 0;
    for (int i = 0; i < 4; ++i)
        if (language == Languages[i])
            selected = i;
    combo->set_active(selected);
}

void CSettingsDlg::ShowModal(unsigned long ownerWindow)
{
    OnInitDialog();
    // The window must exist on the display before get_window() below can return it.
    realize();
    if (ownerWindow != 0) {
        GdkDisplay* display = gdk_display_get_default();
        if (GDK_IS_X11_DISPLAY(display)) {
            // The owner belongs to another program and may be gone by now. The trap swallows the X
            // error that would otherwise end this process.
            gdk_x11_display_error_trap_push(display);
            GdkWindow* owner = gdk_x11_window_foreign_new_for_display(display, ownerWindow);
            if (owner) {
                gdk_window_set_transient_for(get_window()->gobj(), owner);
                g_object_unref(owner);
            }
            gdk_x11_display_error_trap_pop_ignored(display);
        }
    }
    // Each round handles one button. Preview and a failed save go back to the dialog, a successful
    // save leaves the loop, and any other answer, such as Cancel or closing the window, leaves
    // without saving.
    for (;;) {
        const int response = run();
        if (response == Gtk::RESPONSE_APPLY) {
            OnPreview();
            continue;
        }
        if (response != Gtk::RESPONSE_OK)
            break;
        if (m_Model.SaveSettings())
            break;
        // The dialog stays open: the user's changes are not lost with it.
        const std::string text = TranslateUtf8("Error writing to the system registry. Please NOTE: You need to have "
                                               "sufficient administrative rights to run this program successfully.");
        if (m_OnSaveError)
            m_OnSaveError(text);
        else
            ShowErrorBox(gobj() ? GTK_WINDOW(gobj()) : nullptr, text, TranslateUtf8("Error!"));
    }
    StopPreview();
    hide();
}

void CSettingsDlg::OnBlankScreensClicked()
{
    if (!m_bFilling)
        m_Model.SetInt("ShowBlackScreens", Control<Gtk::CheckButton>(IdBlankScreens)->get_active() ? 1 : 0);
}

void CSettingsDlg::OnHighQualityClicked()
{
    if (m_bFilling)
        return;
    const bool high = Control<Gtk::CheckButton>(IdHighQuality)->get_active();
    // The box knows two values, 4 and 0.
    m_Model.SetInt("GraphicsQuality", high ? 4 : 0);
    if (high) {
        m_Model.SetInt("AntialisingLevel", m_Model.m_iRememberedAntialiasing);
    } else {
        // The level has to be remembered before the next line clears it. Switching off at level 2
        // keeps the 2, and switching on again brings it back through the branch above.
        m_Model.m_iRememberedAntialiasing = m_Model.GetInt("AntialisingLevel");
        m_Model.SetInt("AntialisingLevel", 0);
    }
    // Moving the slider would call OnScroll, which has nothing to add here: the model already
    // holds the level.
    m_bFilling = true;
    Control<Gtk::Scale>(IdAntialiasing)->set_value(m_Model.GetInt("AntialisingLevel"));
    m_bFilling = false;
    UpdateAntialiasingLabel();
    Enable(IdAntialiasing, high);
    Enable(IdAntialiasingLabel, high);
}

void CSettingsDlg::OnMusicClicked()
{
    if (m_bFilling)
        return;
    m_Model.SetInt("DisableMusic", Control<Gtk::CheckButton>(IdMusic)->get_active() ? 0 : 1);
    const bool on = m_Model.GetInt("DisableMusic") == 0;
    for (int id : {IdMusicVolume, IdMusicLabel, IdPlayMyMusic})
        Enable(id, on);
    // Editing needs both switches: turning the music back on must not free the button while the
    // user's own playlist is off.
    Enable(IdEditPlaylist, on && m_Model.GetInt("UsePlaylist") != 0);
}

void CSettingsDlg::OnSoundsClicked()
{
    if (m_bFilling)
        return;
    m_Model.SetInt("DisableSound", Control<Gtk::CheckButton>(IdSounds)->get_active() ? 0 : 1);
    const bool on = m_Model.GetInt("DisableSound") == 0;
    Enable(IdSoundsVolume, on);
    Enable(IdSoundsLabel, on);
}

void CSettingsDlg::OnPlayMyMusicClicked()
{
    if (m_bFilling)
        return;
    m_Model.SetInt("UsePlaylist", Control<Gtk::CheckButton>(IdPlayMyMusic)->get_active() ? 1 : 0);
    // The music switch need not be tested here, since this box cannot be clicked while the music
    // is off.
    Enable(IdEditPlaylist, m_Model.GetInt("UsePlaylist") != 0);
}

void CSettingsDlg::OnEditPlaylist()
{
    CPlaylistDlg playlist(*this);
    playlist.ShowModal();
}

void CSettingsDlg::OnAutostartClicked()
{
    if (m_bFilling)
        return;
    auto* box = Control<Gtk::CheckButton>(IdAutostart);
    // Takes effect right away and is not part of the model, so Cancel does not take it back.
    if (!Autostart::Set(box->get_active()))
        LogPrintf(&MainLog, "Can't change the wallpaper's autostart entry\n");
    // The box shows what is really there.
    m_bFilling = true;
    box->set_active(Autostart::IsSet());
    m_bFilling = false;
}

void CSettingsDlg::OnExitOnMouseMoveClicked()
{
    if (!m_bFilling)
        m_Model.SetInt("DisableOnMouseActivate", Control<Gtk::CheckButton>(IdExitOnMouseMove)->get_active() ? 0 : 1);
}

void CSettingsDlg::OnLanguageSelected()
{
    const int selected = Control<Gtk::ComboBoxText>(IdLanguage)->get_active_row_number();
    // A box with no selection gives row -1, which must not index the list. The choice goes into
    // the model; the open dialog keeps its present language.
    if (!m_bFilling && selected >= 0 && selected < 4)
        m_Model.m_Settings.Get("Language") = CSettingsValue(std::string(Languages[selected]));
}

void CSettingsDlg::OnMonitorSelected()
{
    const Glib::ustring id = Control<Gtk::ComboBoxText>(IdMonitor)->get_active_id();
    // An empty id means that no row is selected, and stoi would throw on it.
    if (m_bFilling || id.empty())
        return;
    const bool blankEnabled = ::OnMonitorSelected(m_Model, std::stoi(id));
    UpdateDisplayModeControls(m_Tables, m_Model);
    Enable(IdBlankScreens, blankEnabled);
}

void CSettingsDlg::OnScroll(int id)
{
    if (m_bFilling)
        return;
    // Adding 0.5 before the cut rounds to the nearest step: 69.6 becomes 70. The ranges start at
    // 0, so no negative value comes in.
    const int position = static_cast<int>(Control<Gtk::Scale>(id)->get_value() + 0.5);
    if (id == IdSoundsVolume) {
        m_Model.SetInt("SoundsVolumePercentage", position);
        UpdateVolumeLabel(false);
    } else if (id == IdMusicVolume) {
        m_Model.SetInt("MusicVolumePercentage", position);
        UpdateVolumeLabel(true);
    } else if (id == IdAntialiasing) {
        m_Model.SetInt("AntialisingLevel", position);
        UpdateAntialiasingLabel();
    }
}

void CSettingsDlg::UpdateAntialiasingLabel()
{
    const int level = m_Model.GetInt("AntialisingLevel");
    const char* const texts[] = {"2x", "4x", "8x"};
    // Levels 1 to 3 map to texts[0] to texts[2], so level 3 shows "8x". A stored value outside
    // that range reads "Off" instead of running past the array.
    Control<Gtk::Label>(IdAntialiasingLabel)
        ->set_text(level >= 1 && level <= 3 ? texts[level - 1] : TranslateUtf8("Off"));
}

void CSettingsDlg::UpdateVolumeLabel(bool music)
{
    const int value = m_Model.GetInt(music ? "MusicVolumePercentage" : "SoundsVolumePercentage");
    // 70 shows as "70%", while 0 shows as the translated "Off".
    Control<Gtk::Label>(music ? IdMusicLabel : IdSoundsLabel)
        ->set_text(value < 1 ? TranslateUtf8("Off") : std::to_string(value) + "%");
}

bool CSettingsDlg::OnVisitWebsite(const Glib::ustring&)
{
    // Sent before the address is looked up, so a click counts even when no site is configured.
    SendSettingsEvent("VisitWebsiteClicked");
    const std::string site = SiteAddress(Localization::GetLanguageTag());
    if (site.empty()) {
        LogPrintf(&MainLog, "The maker's web site is not configured\n");
        return true;
    }
    const std::string address = site + "?source=quellmoor&url=settings_more";
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(GTK_WINDOW(gobj()), address.c_str(), GDK_CURRENT_TIME, &error) && error)
        g_error_free(error);
    return true;
}

// Opens a window and hands its X id to a renderer process. The order is fixed: the id exists only
// once the window is shown, and the renderer needs it as an argument.
void CSettingsDlg::OnPreview()
{
    // There is one window pointer and one process id, so an earlier preview has to go before they
    // are set again.
    StopPreview();
    const std::string renderer = GetRendererPath(SettingsProduct::RendererFileName);
    if (renderer.empty()) {
        ShowErrorBox(GTK_WINDOW(gobj()), TranslateUtf8("Can't find the main file! Please reinstall screensaver."),
                     TranslateUtf8("Error!"));
        return;
    }
    // The renderer draws into a window of ours, as into a screensaver daemon's.
    m_pPreviewWindow = new Gtk::Window();
    m_pPreviewWindow->set_title(TranslateUtf8("Preview"));
    m_pPreviewWindow->set_default_size(640, 480);
    m_pPreviewWindow->set_transient_for(*this);
    m_pPreviewWindow->signal_key_press_event().connect(sigc::mem_fun(*this, &CSettingsDlg::OnPreviewEscape), false);
    m_pPreviewWindow->show();
    // Handles the waiting events so that the window is really shown before it is given the focus.
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
    // Mapped now: the keyboard goes to the window the user looks at.
    m_pPreviewWindow->get_window()->focus(GDK_CURRENT_TIME);
    const unsigned long window = gdk_x11_window_get_xid(m_pPreviewWindow->get_window()->gobj());
    // A failed start stores -1, which StopPreviewRenderer takes as nothing to stop.
    m_PreviewRenderer =
        StartRenderer(renderer, {"-window-id", std::to_string(window)}, GetRendererWorkingFolder(renderer));
    // Hiding the window, whether by Escape or by StopPreview, ends the renderer too. The window
    // object itself stays until the next StopPreview.
    m_pPreviewWindow->signal_hide().connect([this] { StopPreviewRenderer(); });
}

bool CSettingsDlg::OnPreviewEscape(GdkEventKey* event)
{
    // Returning false passes the key on, so Escape works as usual in the dialog when no preview is
    // visible.
    if (event->keyval != GDK_KEY_Escape || m_pPreviewWindow == nullptr || !m_pPreviewWindow->get_visible())
        return false;
    m_pPreviewWindow->hide();
    present();
    return true;
}

void CSettingsDlg::StopPreviewRenderer()
{
    // The test is vital: kill with -1 would signal every process the user may signal, and with 0
    // this program's own group.
    if (m_PreviewRenderer > 0) {
        kill(m_PreviewRenderer, SIGTERM);
        // Collects the ended child so that it does not remain as a zombie. The call blocks until
        // the renderer has gone.
        waitpid(m_PreviewRenderer, nullptr, 0);
        // The system may give the old number to another process, so it must not be signalled
        // again.
        m_PreviewRenderer = -1;
    }
}

void CSettingsDlg::StopPreview()
{
    // Ends the renderer while the window it draws into still exists.
    StopPreviewRenderer();
    if (m_pPreviewWindow) {
        Gtk::Window* window = m_pPreviewWindow;
        // Cleared first, so that a handler running during hide() finds no preview. The hide
        // handler calls StopPreviewRenderer once more, which does nothing as the id is already -1.
        m_pPreviewWindow = nullptr;
        window->hide();
        delete window;
    }
}
