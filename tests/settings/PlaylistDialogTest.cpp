/*
 * Drives the playlist dialog through its own controls and compares the rows it shows with the list
 * kept in the registry, then checks the icon given to windows by default. ShowModal holds the test
 * until the dialog gets a response, so the actions are handed to WhenShown beforehand and must end
 * the dialog themselves. What was stored is read after ShowModal returns.
 */
#include "PlaylistDialog.h"
#include "ProgramIcon.h"

#include "DialogTestSupport.h"

#include "Utils/Log.h"

#include <filesystem>
#include <fstream>

namespace {

using settingstest::DialogTest;

class PlaylistDialogTest : public DialogTest {
protected:
    std::string File(const std::string& name, const std::string& text = "x")
    {
        const std::string path = *m_pFolder / name;
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(PlaylistDialogTest, AddRemoveAndOkWriteTheList)
{
    const std::string a = File("a.ogg"), b = File("b.mp3"), c = File("c.flac");
    Store("PlayList", a + "\n" + *m_pFolder / "deleted.ogg" + "\n");
    const std::string m3u = File("list.M3U", "#EXTM3U\nb.mp3\nc.flac\n");
    Gtk::Window owner;
    CPlaylistDlg dialog(owner);
    WhenShown([&] {
        // The stored entry whose file does not exist is missing from the rows.
        EXPECT_EQ(dialog.Rows(), (std::vector<std::string>{a}));
        dialog.AddFiles({m3u, a});
        // The playlist is replaced by its entries, found relative to its own folder, and the file
        // already listed is added a second time.
        EXPECT_EQ(dialog.Rows(), (std::vector<std::string>{a, b, c, a}));
        auto selection = dialog.ListView().get_selection();
        // Rows 1 and 2 are b and c. Removing them in one go leaves the old rows 0 and 3, both a.
        selection->select(Gtk::TreeModel::Path("1"));
        selection->select(Gtk::TreeModel::Path("2"));
        dialog.RemoveButton().clicked();
        EXPECT_EQ(dialog.Rows(), (std::vector<std::string>{a, a}));
        dialog.response(Gtk::RESPONSE_OK);
    });
    dialog.ShowModal();
    EXPECT_EQ(Stored("PlayList"), a + "\n" + a + "\n");
}

TEST_F(PlaylistDialogTest, CancelWritesNothingAndAFailedWriteIsShown)
{
    const std::string a = File("a.ogg");
    Store("PlayList", a + "\n");
    Gtk::Window owner;
    {
        CPlaylistDlg dialog(owner);
        WhenShown([&] {
            dialog.ListView().get_selection()->select(Gtk::TreeModel::Path("0"));
            dialog.OnRemove();
            dialog.response(Gtk::RESPONSE_CANCEL);
        });
        dialog.ShowModal();
    }
    // The row was removed in the dialog, yet the stored list still has it, since Cancel does not
    // write.
    EXPECT_EQ(Stored("PlayList"), a + "\n");

    CPlaylistDlg dialog(owner);
    std::string error;
    dialog.m_OnSaveError = [&](const std::string& text) {
        error = text;
        // The response is sent from a later timeout, so this handler returns to the dialog first.
        // Without any response here ShowModal would keep waiting after the failed write.
        Glib::signal_timeout().connect_once([&] { dialog.response(Gtk::RESPONSE_CANCEL); }, 50);
    };
    WhenShown([&] {
        // /dev/null is a device and no folder, so nothing can be created beneath it and the write
        // fails whatever rights the test runs with.
        setenv("QUELLMOOR_REGISTRY_DIR", "/dev/null/registry", 1);
        dialog.response(Gtk::RESPONSE_OK);
    });
    dialog.ShowModal();
    EXPECT_FALSE(error.empty());
}

// The program's icon, carried as the renderer carries its tray icon, becomes
// the icon of every window; bytes that are no picture change nothing.
TEST_F(PlaylistDialogTest, EveryWindowTakesTheProgramsIcon)
{
    const std::string png = ProgramIconResource();
    // A PNG file opens with an eight-byte signature that has the letters PNG at bytes 1 to 3.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.compare(1, 3, "PNG"), 0);
    ASSERT_TRUE(SetProgramIcon(png));
    GList* icons = gtk_window_get_default_icon_list();
    ASSERT_EQ(g_list_length(icons), 1u);
    GdkPixbuf* icon = GDK_PIXBUF(icons->data);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 64);
    EXPECT_EQ(gdk_pixbuf_get_height(icon), 64);
    // The caller owns the list but not the pictures in it, so just the list is freed. The icon
    // pointer is kept for the comparison below.
    g_list_free(icons);

    // The search starts at the log's present length, so an older message cannot satisfy it.
    const size_t mark = MainLog.GetText().size();
    EXPECT_FALSE(SetProgramIcon("not a picture"));
    EXPECT_FALSE(SetProgramIcon(""));
    EXPECT_NE(MainLog.GetText().find("Error: the program's icon is no picture", mark), std::string::npos);
    icons = gtk_window_get_default_icon_list();
    ASSERT_EQ(g_list_length(icons), 1u);
    // Comparing pointers shows that the very same picture is still set, not an equal copy loaded
    // again.
    EXPECT_EQ(GDK_PIXBUF(icons->data), icon) << "the good icon stays";
    g_list_free(icons);

    // A dialog made now shows it: it has none of its own, so the default serves.
    Gtk::Window owner;
    CPlaylistDlg dialog(owner);
    EXPECT_EQ(gtk_window_get_icon(GTK_WINDOW(dialog.gobj())), nullptr);
}

} // namespace
