#include "PlaylistDialog.h"

#include "DialogTestSupport.h"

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
        EXPECT_EQ(dialog.Rows(), (std::vector<std::string>{a}));
        dialog.AddFiles({m3u, a});
        EXPECT_EQ(dialog.Rows(), (std::vector<std::string>{a, b, c, a}));
        auto selection = dialog.ListView().get_selection();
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
    EXPECT_EQ(Stored("PlayList"), a + "\n");

    CPlaylistDlg dialog(owner);
    std::string error;
    dialog.m_OnSaveError = [&](const std::string& text) {
        error = text;
        Glib::signal_timeout().connect_once([&] { dialog.response(Gtk::RESPONSE_CANCEL); }, 50);
    };
    WhenShown([&] {
        setenv("QUELLMOOR_REGISTRY_DIR", "/dev/null/registry", 1);
        dialog.response(Gtk::RESPONSE_OK);
    });
    dialog.ShowModal();
    EXPECT_FALSE(error.empty());
}

} // namespace
