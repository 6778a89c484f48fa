/*
 * Shows the playlist in a list and lets the user edit it. m_Playlist holds the data and the list
 * store is only a copy for display: each edit changes m_Playlist and then calls Refresh, which
 * rebuilds the rows. Row numbers therefore equal positions in m_Files, which OnRemove depends on.
 */
#include "PlaylistDialog.h"

#include "DialogText.h"
#include "ErrorBox.h"

CPlaylistDlg::CPlaylistDlg(Gtk::Window& owner)
    : Gtk::Dialog(TranslateUtf8("Playlist"), owner, true)
{
    m_pStore = Gtk::ListStore::create(m_Columns);
    m_List.set_model(m_pStore);
    m_List.append_column("", m_Columns.m_Path);
    m_List.set_headers_visible(false);
    m_List.get_selection()->set_mode(Gtk::SELECTION_MULTIPLE);
    m_Scroll.add(m_List);
    m_Scroll.set_shadow_type(Gtk::SHADOW_IN);
    m_Scroll.set_size_request(420, 280);
    m_Buttons.pack_start(m_Add, Gtk::PACK_SHRINK);
    m_Buttons.pack_start(m_Remove, Gtk::PACK_SHRINK);
    auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    inside->set_border_width(6);
    inside->pack_start(m_Scroll, Gtk::PACK_EXPAND_WIDGET);
    inside->pack_start(m_Buttons, Gtk::PACK_SHRINK);
    m_Group.add(*inside);
    get_content_area()->pack_start(m_Group, Gtk::PACK_EXPAND_WIDGET);
    m_Add.set_label(TranslateUtf8("Add..."));
    m_Remove.set_label(TranslateUtf8("Remove"));
    m_Add.signal_clicked().connect([this] { OnAdd(); });
    m_Remove.signal_clicked().connect([this] { OnRemove(); });
    add_button(TranslateUtf8("OK"), Gtk::RESPONSE_OK);
    add_button(TranslateUtf8("Cancel"), Gtk::RESPONSE_CANCEL);
    // GTK widgets start hidden, so the ones packed above must be shown explicitly.
    show_all_children();
}

// Clearing the store also drops the selection, so no row stays selected after an edit.
void CPlaylistDlg::Refresh()
{
    m_pStore->clear();
    for (const std::string& path : m_Playlist.m_Files)
        (*m_pStore->append())[m_Columns.m_Path] = path;
}

std::vector<std::string> CPlaylistDlg::Rows() const
{
    std::vector<std::string> rows;
    for (const Gtk::TreeRow& row : m_pStore->children())
        rows.push_back(Glib::ustring(row[m_Columns.m_Path]));
    return rows;
}

// A failed save reports the error and runs the dialog again with the edits still in place. Any
// response other than OK ends the loop without saving, and the next call's Load discards those
// edits.
void CPlaylistDlg::ShowModal()
{
    m_Playlist.Load();
    Refresh();
    while (run() == Gtk::RESPONSE_OK) {
        if (m_Playlist.Save())
            break;
        const std::string text = TranslateUtf8("Can't save the playlist.");
        if (m_OnSaveError)
            m_OnSaveError(text);
        else
            ShowErrorBox(GTK_WINDOW(gobj()), text, TranslateUtf8("Error!"));
    }
    // run() leaves the window visible when it returns.
    hide();
}

void CPlaylistDlg::AddFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        m_Playlist.AddFile(path);
    Refresh();
}

void CPlaylistDlg::OnAdd()
{
    Gtk::FileChooserDialog chooser(*this, TranslateUtf8("Add..."), Gtk::FILE_CHOOSER_ACTION_OPEN);
    chooser.set_select_multiple(true);
    chooser.add_button(TranslateUtf8("Cancel"), Gtk::RESPONSE_CANCEL);
    chooser.add_button(TranslateUtf8("OK"), Gtk::RESPONSE_OK);
    for (const PlaylistFilter& filter : GetPlaylistFilters(&TranslateUtf8)) {
        auto fileFilter = Gtk::FileFilter::create();
        fileFilter->set_name(filter.Name);
        for (const std::string& pattern : filter.Patterns) {
            fileFilter->add_pattern(pattern);
            // Either letter case: files from other systems often have upper-case extensions.
            std::string upper = pattern;
            // "*.mp3" also gets "*.MP3"; mixed case such as "*.Mp3" matches neither. The unsigned
            // char cast is needed because toupper is undefined for negative values other than EOF.
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            fileFilter->add_pattern(upper);
        }
        chooser.add_filter(fileFilter);
    }
    if (chooser.run() != Gtk::RESPONSE_OK)
        return;
    std::vector<std::string> paths;
    for (const std::string& file : chooser.get_filenames())
        paths.push_back(file);
    AddFiles(paths);
}

void CPlaylistDlg::OnRemove()
{
    std::vector<size_t> positions;
    // The list is flat, so the first number of a row's path is its position. All positions are
    // collected before anything is removed, since Refresh replaces the rows they refer to.
    for (const Gtk::TreeModel::Path& path : m_List.get_selection()->get_selected_rows())
        positions.push_back(static_cast<size_t>(path[0]));
    m_Playlist.Remove(positions);
    Refresh();
}
