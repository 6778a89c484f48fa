// The playlist dialog (resource 162): the list of the user's music files, with Add
// (files or .m3u playlists) and Remove (the selected rows); OK writes the list.
#pragma once

#include "Playlist.h"

#include <gtkmm.h>

#include <functional>
#include <string>

class CPlaylistDlg : public Gtk::Dialog {
public:
    explicit CPlaylistDlg(Gtk::Window& owner);

    // Loads the stored list and runs until OK wrote it, or Cancel or the close box.
    void ShowModal();
    // Adds files as the Add button does after the file chooser (tests call it directly).
    void AddFiles(const std::vector<std::string>& paths);
    void OnRemove();
    // The rows shown, in order.
    std::vector<std::string> Rows() const;
    Gtk::TreeView& ListView() { return m_List; }
    Gtk::Button& AddButton() { return m_Add; }
    Gtk::Button& RemoveButton() { return m_Remove; }

    CPlaylist m_Playlist;
    // Called instead of the error box when the write fails (tests).
    std::function<void(const std::string&)> m_OnSaveError;

private:
    void OnAdd();
    void Refresh();

    struct Columns : Gtk::TreeModelColumnRecord {
        Columns() { add(m_Path); }
        Gtk::TreeModelColumn<Glib::ustring> m_Path;
    } m_Columns;
    Glib::RefPtr<Gtk::ListStore> m_pStore;
    Gtk::ScrolledWindow m_Scroll;
    Gtk::TreeView m_List;
    Gtk::Frame m_Group;
    Gtk::Box m_Buttons{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::Button m_Add{"Add..."};
    Gtk::Button m_Remove{"Remove"};
};
