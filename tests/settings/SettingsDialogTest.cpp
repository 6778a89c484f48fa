/*
 * Drives the real settings dialog through its GTK controls, with a fake Direct3D behind it, and
 * checks what ends up in the store. A test first stores its starting values, makes the dialog and
 * queues its steps with WhenShown; ShowModal then runs the main loop in which those steps happen.
 * The steps, or a timer they start, must send a response, because ShowModal returns only when the
 * dialog ends. Results are therefore checked partly inside the callback, while the controls are
 * alive, and partly after ShowModal, when saving is over. Small shell scripts take the renderer's
 * place in most of the preview and autostart tests.
 */
#include "SettingsDialog.h"

#include "DialogTestSupport.h"

#include "../D3DApplication/FakeDirect3D9.h"

#include <gdk/gdkkeysyms.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <fstream>
#include <sys/stat.h>

namespace {

using settingstest::DialogTest;

// 512 MiB, written as a 64-bit number of bytes.
constexpr std::uint64_t PlentyOfMemory = 512ull << 20;
// The autostart entry lives under this key, apart from the program's own settings, so ValueCount
// does not include it.
constexpr char RunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class SettingsDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Two adapters give the monitor list a second entry to choose, and the control is expected
        // to be enabled.
        d3d.adapters.resize(2);
        d3d.adapters[0].modes =
            d3d.adapters[1].modes = {{1280, 1024, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
    }

    std::unique_ptr<CSettingsDlg> Dialog()
    {
        // The dialog gets a pointer to the fixture's d3d, which outlives it because the dialog is
        // local to the test body.
        auto dialog = std::make_unique<CSettingsDlg>(&d3d);
        // Replaced before the dialog is shown, so that the default quality does not depend on the
        // machine running the test.
        dialog->m_VideoMemory = [] { return PlentyOfMemory; };
        return dialog;
    }

    template <class T>
    static T& Get(CSettingsDlg& dialog, int id)
    {
        // The cast checks two things at once: that the id has a control and that the control is of
        // the kind the test expects.
        T* control = dynamic_cast<T*>(dialog.GetControl(id));
        EXPECT_NE(control, nullptr) << id;
        return *control;
    }

    static std::string Text(CSettingsDlg& dialog, int id) { return Get<Gtk::Label>(dialog, id).get_text(); }

    // Every visible label and button is given at least its natural width.
    static void ExpectNothingCut(Gtk::Widget& widget, const std::string& language)
    {
        // Hidden widgets get no room in the layout, so they and their children are left out of the
        // comparison.
        if (!widget.get_visible())
            return;
        if (dynamic_cast<Gtk::Label*>(&widget) || dynamic_cast<Gtk::Button*>(&widget) ||
            dynamic_cast<Gtk::ComboBox*>(&widget)) {
            int minimum = 0, natural = 0;
            // The natural width is what the widget needs for its whole text, the minimum what it
            // can be squeezed to. Comparing with the natural width catches a translation that is
            // longer than the space the dialog gives it.
            widget.get_preferred_width(minimum, natural);
            EXPECT_GE(widget.get_allocated_width(), natural)
                << language << ": " << G_OBJECT_TYPE_NAME(widget.gobj()) << " "
                << (dynamic_cast<Gtk::Label*>(&widget) ? dynamic_cast<Gtk::Label*>(&widget)->get_text() : "");
        }
        // Buttons are containers too, so the label inside a button is measured as well as the
        // button itself.
        if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
            for (Gtk::Widget* child : container->get_children())
                ExpectNothingCut(*child, language);
    }

    // Builds a key press by hand and gives it straight to GTK, so it reaches this window whichever
    // one has the keyboard focus.
    static void PressEscape(Gtk::Window& window)
    {
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        // gdk_event_free drops a reference to the window, so the event needs one of its own;
        // without it the dialog's window would lose a reference it still relies on.
        event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = GDK_KEY_Escape;
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        // Looks up which physical key produces Escape in the current keymap, so that the event
        // carries a matching keycode as well as the key value.
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), GDK_KEY_Escape,
                                              &keys, &count) &&
            count > 0) {
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            g_free(keys);
        }
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        // An event built by hand has no device; a real key press carries the seat's keyboard.
        gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }

    // A renderer the autostart entry can name.
    std::string InstalledFolder()
    {
        const std::string folder = *m_pFolder / "installed";
        std::filesystem::create_directories(folder);
        const std::string renderer = folder + "/Quellmoor 3D Screensaver.exe";
        std::ofstream(renderer) << "#!/bin/sh\n";
        // ofstream creates the file without execute permission. Tests that later overwrite the
        // script keep the mode set here, since truncating a file does not change it.
        chmod(renderer.c_str(), 0755);
        return folder;
    }

    d3dapptest::FakeDirect3D9 d3d;
};

// One language and the texts expected in it. The tag is both the stored language code and the
// suffix of the test's name.
struct LanguageCase {
    const char* tag;
    const char* monitorLabel;
    const char* cancel;
    const char* blankScreens;
    const char* autostart;
};

class SettingsDialogLanguageTest : public SettingsDialogTest, public ::testing::WithParamInterface<LanguageCase> { };

TEST_P(SettingsDialogLanguageTest, OpensTranslatedWithNothingCutAndCancelChangesNothing)
{
    // Stored before the dialog is made, in the typed form the settings use, for example "3: de".
    Store("Language", std::string("3: ") + GetParam().tag);
    auto dialog = Dialog();
    bool checked = false;
    WhenShown([&] {
        Settle();
        std::vector<std::string> labels;
        // A std::function rather than auto, because the lambda calls itself to walk down the
        // widget tree.
        std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& widget) {
            if (auto* label = dynamic_cast<Gtk::Label*>(&widget))
                labels.push_back(label->get_text());
            if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
                for (Gtk::Widget* child : container->get_children())
                    collect(*child);
        };
        collect(*dialog);
        // The caption is searched among all labels of the dialog, not fetched by an id like the
        // controls below.
        EXPECT_NE(std::find(labels.begin(), labels.end(), GetParam().monitorLabel), labels.end()) << GetParam().tag;
        EXPECT_EQ(Get<Gtk::Button>(*dialog, CSettingsDlg::IdCancel).get_label(), GetParam().cancel);
        EXPECT_EQ(Get<Gtk::CheckButton>(*dialog, CSettingsDlg::IdBlankScreens).get_label(), GetParam().blankScreens);
        EXPECT_EQ(Get<Gtk::CheckButton>(*dialog, CSettingsDlg::IdAutostart).get_label(), GetParam().autostart);
        // This has no entry and stays as it is.
        EXPECT_EQ(dialog->get_title(), "Quellmoor 3D Screensaver 1.0 Settings");
        ExpectNothingCut(*dialog, GetParam().tag);
        // QUELLMOOR_SETTINGS_PICTURES=<folder> keeps a picture of the dialog per language.
        if (const char* pictures = std::getenv("QUELLMOOR_SETTINGS_PICTURES")) {
            Glib::RefPtr<Gdk::Window> window = dialog->get_window();
            auto picture = Gdk::Pixbuf::create(window, 0, 0, window->get_width(), window->get_height());
            picture->save(std::string(pictures) + "/settings-" + GetParam().tag + ".png", "png");
        }
        checked = true;
        // A change made just before Cancel: if Cancel saved anything, the value count below would
        // be higher than 1.
        Get<Gtk::CheckButton>(*dialog, CSettingsDlg::IdSounds).set_active(false);
        dialog->response(Gtk::RESPONSE_CANCEL);
    });
    dialog->ShowModal(0);
    // Shows that the callback really ran; otherwise its checks could be skipped without a failure.
    EXPECT_TRUE(checked);
    EXPECT_EQ(ValueCount(), 1u); // only the stored language
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SettingsDialogLanguageTest,
    ::testing::Values(LanguageCase{"en", "Monitor selection:", "Cancel", "Black screen on other monitors",
                                   "Set as Animated Wallpaper when I log in"},
                      LanguageCase{"de", "Monitor-Auswahl:", "Abbrechen", "Schwarzer Bildschirm auf anderen Monitoren",
                                   "Bei der Anmeldung als animiertes Hintergrundbild starten"},
                      LanguageCase{"fr", "Sélection du moniteur :", "Annuler", "Écran noir sur les autres moniteurs",
                                   "Lancer le fond d'écran animé à l'ouverture de session"},
                      LanguageCase{"ru", "Выбор монитора:", "Отмена", "Чёрный экран на других мониторах",
                                   "Включать анимированные обои при входе в систему"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.tag); });

// Walks through the controls as a user would, checking after each change how labels and dependent
// controls follow, and compares the stored values after OK.
TEST_F(SettingsDialogTest, EveryControlChangesItsSettingAndOkStoresThem)
{
    // The autostart entry needs an installed renderer to name, so its folder is stored before the
    // dialog opens.
    Store("AppPath", InstalledFolder());
    auto dialog = Dialog();
    WhenShown([&] {
        CSettingsDlg& d = *dialog;
        // Defaults on strong hardware: high quality with 4x antialiasing.
        EXPECT_TRUE(Get<Gtk::CheckButton>(d, CSettingsDlg::IdHighQuality).get_active());
        EXPECT_EQ(Text(d, CSettingsDlg::IdAntialiasingLabel), "4x");
        EXPECT_EQ(Text(d, CSettingsDlg::IdMusicLabel), "50%");

        auto& monitor = Get<Gtk::ComboBoxText>(d, CSettingsDlg::IdMonitor);
        EXPECT_TRUE(monitor.get_sensitive());
        monitor.set_active(1);
        Get<Gtk::CheckButton>(d, CSettingsDlg::IdBlankScreens).set_active(false);

        // Without high quality there is no antialiasing: the label says Off and the slider is
        // disabled. Checking the box again must bring back the earlier 4x.
        Get<Gtk::CheckButton>(d, CSettingsDlg::IdHighQuality).set_active(false);
        EXPECT_EQ(Text(d, CSettingsDlg::IdAntialiasingLabel), "Off");
        EXPECT_FALSE(Get<Gtk::Scale>(d, CSettingsDlg::IdAntialiasing).get_sensitive());
        Get<Gtk::CheckButton>(d, CSettingsDlg::IdHighQuality).set_active(true);
        EXPECT_EQ(Text(d, CSettingsDlg::IdAntialiasingLabel), "4x");
        // The slider holds the power of two, not the factor: 2 shows as 4x and 3 as 8x. The stored
        // value is the slider's, so 3 is expected below.
        Get<Gtk::Scale>(d, CSettingsDlg::IdAntialiasing).set_value(3);
        EXPECT_EQ(Text(d, CSettingsDlg::IdAntialiasingLabel), "8x");

        Get<Gtk::Scale>(d, CSettingsDlg::IdMusicVolume).set_value(30);
        EXPECT_EQ(Text(d, CSettingsDlg::IdMusicLabel), "30%");
        // Zero is worded as Off instead of 0%.
        Get<Gtk::Scale>(d, CSettingsDlg::IdSoundsVolume).set_value(0);
        EXPECT_EQ(Text(d, CSettingsDlg::IdSoundsLabel), "Off");

        EXPECT_FALSE(Get<Gtk::Button>(d, CSettingsDlg::IdEditPlaylist).get_sensitive());
        Get<Gtk::CheckButton>(d, CSettingsDlg::IdPlayMyMusic).set_active(true);
        EXPECT_TRUE(Get<Gtk::Button>(d, CSettingsDlg::IdEditPlaylist).get_sensitive());
        // Music off disables everything that depends on it, even the playlist button that the
        // checked box above had just enabled.
        Get<Gtk::CheckButton>(d, CSettingsDlg::IdMusic).set_active(false);
        for (int id : {CSettingsDlg::IdMusicVolume, CSettingsDlg::IdMusicLabel, CSettingsDlg::IdPlayMyMusic,
                       CSettingsDlg::IdEditPlaylist})
            EXPECT_FALSE(d.GetControl(id)->get_sensitive()) << id;
        Get<Gtk::CheckButton>(d, CSettingsDlg::IdSounds).set_active(false);
        EXPECT_FALSE(Get<Gtk::Scale>(d, CSettingsDlg::IdSoundsVolume).get_sensitive());

        // The autostart entry is written at once, not at OK.
        Get<Gtk::CheckButton>(d, CSettingsDlg::IdAutostart).set_active(true);
        // Looked up while the dialog is still open, before any response has been sent.
        EXPECT_NE(Stored("TarnwickAnimatedWallpaper", RunKey, HKEY_CURRENT_USER), "<missing>");
        Get<Gtk::CheckButton>(d, CSettingsDlg::IdExitOnMouseMove).set_active(true);
        Get<Gtk::ComboBoxText>(d, CSettingsDlg::IdLanguage).set_active(2);
        d.response(Gtk::RESPONSE_OK);
    });
    dialog->ShowModal(0);

    // Stored texts begin with a type, 2 for numbers and 3 for text. Several settings are the
    // reverse of their box: music and sounds unchecked store DisableMusic and DisableSound as 1,
    // and exit on mouse move checked stores DisableOnMouseActivate as 0. Choosing the second
    // monitor gives CurMonitor 1 and also turns EnableMultiMonitorMode to 0. UsePlaylist stays 1
    // although music is off.
    const std::pair<const char*, const char*> expected[] = {
        {"CurMonitor", "2: 1"},
        {"EnableMultiMonitorMode", "2: 0"},
        {"ShowBlackScreens", "2: 0"},
        {"GraphicsQuality", "2: 4"},
        {"AntialisingLevel", "2: 3"},
        {"MusicVolumePercentage", "2: 30"},
        {"SoundsVolumePercentage", "2: 0"},
        {"UsePlaylist", "2: 1"},
        {"DisableMusic", "2: 1"},
        {"DisableSound", "2: 1"},
        {"DisableOnMouseActivate", "2: 0"},
        {"Language", "3: fr"},
    };
    for (const auto& [name, text] : expected)
        EXPECT_EQ(Stored(name), text) << name;
}

TEST_F(SettingsDialogTest, EscapeEndsWithoutSavingButAutostartStaysWritten)
{
    Store("AppPath", InstalledFolder());
    auto dialog = Dialog();
    sigc::connection fallback;
    bool escapeIgnored = false;
    WhenShown([&] {
        Get<Gtk::CheckButton>(*dialog, CSettingsDlg::IdAutostart).set_active(true);
        // This change must be lost with Escape, unlike the autostart entry written the moment its
        // box was checked.
        Get<Gtk::Scale>(*dialog, CSettingsDlg::IdMusicVolume).set_value(10);
        PressEscape(*dialog);
        // Should Escape not end it, the test must not hang.
        fallback = Glib::signal_timeout().connect(
            [&] {
                escapeIgnored = true;
                dialog->response(Gtk::RESPONSE_NONE);
                return false;
            },
            2000);
    });
    dialog->ShowModal(0);
    // The timer's lambda refers to local variables, so it must not fire after the test has left
    // them.
    fallback.disconnect();
    EXPECT_FALSE(escapeIgnored);
    // The autostart entry is under another key and does not count here; a saved music volume would
    // make it 2.
    EXPECT_EQ(ValueCount(), 1u); // AppPath only
    EXPECT_NE(Stored("TarnwickAnimatedWallpaper", RunKey, HKEY_CURRENT_USER), "<missing>");
}

// Makes the first OK fail by moving the store to an impossible place, then puts the place right
// and presses OK again in the same dialog.
TEST_F(SettingsDialogTest, AFailedSaveIsShownAndKeepsTheDialogOpen)
{
    auto dialog = Dialog();
    std::string error;
    // 0 means the dialog was not looked at after the error, 1 that it was still visible, -1 that
    // it had closed.
    int shownAfterError = 0;
    dialog->m_OnSaveError = [&](const std::string& text) {
        error = text;
        // The check is put off so that the error handler can return and the failed OK can finish;
        // only then does it show whether the dialog stayed open.
        Glib::signal_timeout().connect_once(
            [&] {
                shownAfterError = dialog->get_visible() ? 1 : -1;
                setenv("QUELLMOOR_REGISTRY_DIR", (*m_pFolder / "registry").c_str(), 1);
                dialog->response(Gtk::RESPONSE_OK);
            },
            50);
    };
    WhenShown([&] {
        Get<Gtk::Scale>(*dialog, CSettingsDlg::IdMusicVolume).set_value(70);
        // /dev/null is not a folder, so nothing can be created below it, whatever rights the test
        // runs with.
        setenv("QUELLMOOR_REGISTRY_DIR", "/dev/null/registry", 1);
        dialog->response(Gtk::RESPONSE_OK);
    });
    dialog->ShowModal(0);
    EXPECT_NE(error.find("Error writing to the system registry"), std::string::npos);
    EXPECT_EQ(shownAfterError, 1);
    // The second OK saved what the user had chosen.
    EXPECT_EQ(Stored("MusicVolumePercentage"), "2: 70");
}

TEST_F(SettingsDialogTest, StoredValuesShowInTheControls)
{
    // A quality of 2 is neither the normal 0 nor the high 4. The dialog shows it as not high, and
    // OK writes it back as 0.
    Store("GraphicsQuality", "2: 2");
    Store("DisableOnMouseActivate", "2: 0");
    Store("AntialisingLevel", "2: 3");
    Store("Language", "3: fr");
    auto dialog = Dialog();
    WhenShown([&] {
        EXPECT_FALSE(Get<Gtk::CheckButton>(*dialog, CSettingsDlg::IdHighQuality).get_active());
        EXPECT_TRUE(Get<Gtk::CheckButton>(*dialog, CSettingsDlg::IdExitOnMouseMove).get_active());
        EXPECT_EQ(Get<Gtk::ComboBoxText>(*dialog, CSettingsDlg::IdLanguage).get_active_text(), "Francais");
        // Level 3 is stored, but with the quality box unchecked the label reads Off, here in
        // French.
        EXPECT_EQ(Text(*dialog, CSettingsDlg::IdAntialiasingLabel), "Désactivé");
        // Checking the box again brings back the level read.
        Get<Gtk::CheckButton>(*dialog, CSettingsDlg::IdHighQuality).set_active(true);
        EXPECT_EQ(Text(*dialog, CSettingsDlg::IdAntialiasingLabel), "8x");
        Get<Gtk::CheckButton>(*dialog, CSettingsDlg::IdHighQuality).set_active(false);
        dialog->response(Gtk::RESPONSE_OK);
    });
    dialog->ShowModal(0);
    // The box is unchecked again at OK, so the normal quality is saved together with level 0; the
    // 3 that was read does not survive.
    EXPECT_EQ(Stored("GraphicsQuality"), "2: 0");
    EXPECT_EQ(Stored("AntialisingLevel"), "2: 0");
}

TEST_F(SettingsDialogTest, ThePreviewButtonRunsTheRendererInAWindowUntilTheDialogEnds)
{
    // A stand-in renderer that notes the window it was given and runs until ended.
    const std::string folder = InstalledFolder();
    const std::string renderer = folder + "/Quellmoor 3D Screensaver.exe";
    // exec puts sleep in place of the shell, so the process the dialog started is the one that
    // keeps running, and ending it leaves no child behind. The arguments are written to a file
    // first, for the check below.
    std::ofstream(renderer) << "#!/bin/sh\necho \"$@\" > \"$0.args\"\nexec sleep 60\n";
    Store("AppPath", folder);
    auto dialog = Dialog();
    pid_t started = -1;
    WhenShown([&] {
        Get<Gtk::Button>(*dialog, CSettingsDlg::IdPreview).clicked();
        // Half a second lets the script start and write its arguments before the dialog is ended.
        Glib::signal_timeout().connect_once(
            [&] {
                // Taken while the dialog runs, because the member is back to -1 afterwards.
                started = dialog->m_PreviewRenderer;
                dialog->response(Gtk::RESPONSE_CANCEL);
            },
            500);
    });
    dialog->ShowModal(0);
    ASSERT_GT(started, 0);
    std::ifstream args(renderer + ".args");
    std::string line;
    std::getline(args, line);
    // rfind with position 0 tests for a prefix. It is 11 characters long, so the number begins at
    // offset 11; base 0 accepts it in decimal or hexadecimal.
    EXPECT_EQ(line.rfind("-window-id ", 0), 0u) << line;
    EXPECT_GT(std::strtoul(line.c_str() + 11, nullptr, 0), 0ul) << line;
    // Ended and reaped with the dialog.
    EXPECT_EQ(dialog->m_PreviewRenderer, -1);
    // Signal 0 sends nothing and only asks whether the process exists. A zombie would still be
    // found, so a failure here shows that it was reaped too.
    EXPECT_NE(kill(started, 0), 0);
}

// Two timers share the work: the first presses Escape after half a second, the second looks at the
// result after two, which leaves the preview about a second and a half to end.
TEST_F(SettingsDialogTest, EscapeInThePreviewEndsThePreviewOnly)
{
    const std::string folder = InstalledFolder();
    std::ofstream(folder + "/Quellmoor 3D Screensaver.exe") << "#!/bin/sh\nexec sleep 60\n";
    Store("AppPath", folder);
    auto dialog = Dialog();
    pid_t started = -1;
    bool previewEnded = false;
    bool dialogStayed = false;
    sigc::connection press, look;
    WhenShown([&] {
        Get<Gtk::Button>(*dialog, CSettingsDlg::IdPreview).clicked();
        // Escape as the user types it: to whichever window has the keyboard.
        press = Glib::signal_timeout().connect(
            [&] {
                started = dialog->m_PreviewRenderer;
                // xdotool sends the key through the X server, so the keyboard focus decides who
                // gets it; PressEscape would name the window itself.
                EXPECT_EQ(std::system("xdotool key Escape"), 0);
                return false;
            },
            500);
        look = Glib::signal_timeout().connect(
            [&] {
                previewEnded = dialog->m_PreviewRenderer == -1;
                // Reached only while the main loop still runs. Had Escape ended the dialog,
                // ShowModal would have returned early and the disconnect below would have kept
                // this false.
                dialogStayed = true;
                dialog->response(Gtk::RESPONSE_CANCEL);
                return false;
            },
            2000);
    });
    dialog->ShowModal(0);
    press.disconnect();
    look.disconnect();
    ASSERT_GT(started, 0);
    EXPECT_TRUE(dialogStayed) << "Escape in the preview ended the dialog";
    EXPECT_TRUE(previewEnded);
    EXPECT_NE(kill(started, 0), 0);
}

TEST_F(SettingsDialogTest, TheRealRendererDrawsThePreviewWindowedAndEndsWithTheDialog)
{
    // Makes Mesa draw in software, so the test needs no graphics card.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("QUELLMOOR_SYSTEM_DIR", m_pFolder->Path().c_str(), 1); // its log goes here
    // Its own instance lock: a renderer of another test running at the same time must not end it.
    setenv("XDG_RUNTIME_DIR", m_pFolder->Path().c_str(), 1);
    Store("AppPath", QUELLMOOR_RENDERER_DIR);
    auto dialog = Dialog();
    pid_t started = -1;
    size_t colours = 0;
    // A deadline for the looks below, so that a renderer that draws nothing fails the test instead
    // of hanging it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Looks at the preview window now and then while the dialog runs.
    auto look = [&] {
        started = dialog->m_PreviewRenderer;
        Gtk::Window* preview = nullptr;
        // The preview window is recognised by its relation to the dialog: visible, another
        // toplevel, and transient for it.
        for (Gtk::Window* window : Gtk::Window::list_toplevels())
            if (window != dialog.get() && window->get_visible() && window->get_transient_for() == dialog.get())
                preview = window;
        if (preview) {
            auto picture = Gdk::Pixbuf::create(preview->get_window(), 0, 0, preview->get_window()->get_width(),
                                               preview->get_window()->get_height());
            std::set<unsigned> seen;
            const guint8* pixels = picture->get_pixels();
            // Every eighth pixel in both directions is enough to tell a drawn scene from a blank
            // window, which would give a single colour.
            for (int y = 0; y < picture->get_height(); y += 8)
                for (int x = 0; x < picture->get_width(); x += 8) {
                    // Rows may be padded, so a pixel is found by the row stride and not by width
                    // times channels.
                    const guint8* p = pixels + y * picture->get_rowstride() + x * picture->get_n_channels();
                    // Packs the three channels into one number so the set can count distinct
                    // colours: 16, 32 and 48 become 0x102030.
                    seen.insert(p[0] << 16 | p[1] << 8 | p[2]);
                }
            colours = seen.size();
            if (const char* pictures = std::getenv("QUELLMOOR_SETTINGS_PICTURES"); pictures && colours >= 8)
                picture->save(std::string(pictures) + "/preview-window.png", "png");
        }
        // Eight different colours count as a drawn frame. Returning false after the response
        // removes the timer; true has it look again in 250 ms.
        if (colours >= 8 || std::chrono::steady_clock::now() > end) {
            dialog->response(Gtk::RESPONSE_CANCEL);
            return false;
        }
        return true;
    };
    WhenShown([&] {
        Get<Gtk::Button>(*dialog, CSettingsDlg::IdPreview).clicked();
        Glib::signal_timeout().connect(look, 250);
    });
    dialog->ShowModal(0);
    ASSERT_GT(started, 0);
    EXPECT_GE(colours, 8u) << "the renderer drew no frames into the preview window";
    EXPECT_EQ(dialog->m_PreviewRenderer, -1);
    EXPECT_NE(kill(started, 0), 0);
}

} // namespace
