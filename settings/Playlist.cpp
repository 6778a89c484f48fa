/*
 * Keeps the music list in memory and moves it to and from one registry value. Load and Save
 * convert between m_Files and text with one path per line, while AddFile and Remove change only
 * the memory, so edits last only after Save. Playlists being added go through the same check for
 * existing files as the stored list.
 */
#include "Playlist.h"

#include "RendererLauncher.h"
#include "SettingsProduct.h"

#include "Utils/RegistryHelpers.h"
#include "Utils/StringsFile.h"

#include <OutsideFile.h>
#include <windows.h>

#include <algorithm>
#include <strings.h>

// Replaces the current entries, unsaved edits included. Files that are gone are dropped here, so
// the next Save removes them from the stored list too.
void CPlaylist::Load()
{
    std::string text;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, SettingsProduct::ProductKey, "PlayList", text, true);
    m_Files.clear();
    CollectExistingFiles(m_Files, "", text);
}

bool CPlaylist::Save() const
{
    std::string text;
    JoinLines(m_Files, text);
    return SUCCEEDED(
        DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, SettingsProduct::ProductKey, "PlayList", text, true));
}

void CPlaylist::AddFile(const std::string& path)
{
    // The length test keeps the pointer inside the string: for "a.m3u", 5 - 4 = 1 points at
    // ".m3u".
    if (path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".m3u") == 0)
        ReadTextFileLines(m_Files, path);
    else
        m_Files.push_back(path);
}

void CPlaylist::Remove(const std::vector<size_t>& positions)
{
    std::vector<size_t> sorted = positions;
    // Erasing from the highest position down keeps the remaining positions valid: {1, 3, 1}
    // becomes 3, 1. Without removing duplicates, the second 1 would erase the entry that moved up.
    std::sort(sorted.rbegin(), sorted.rend());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (size_t position : sorted)
        if (position < m_Files.size())
            m_Files.erase(m_Files.begin() + static_cast<std::ptrdiff_t>(position));
}

bool ReadTextFileLines(std::vector<std::string>& list, const std::string& path)
{
    std::string bytes;
    if (QmOutsideFile::Read(path, QmOutsideFile::Kind::Playlist, &bytes) != QmOutsideFile::Status::Read)
        return false;
    std::string text;
    // Lines of any length; the carriage return of a CR LF end is dropped.
    for (size_t start = 0; start < bytes.size();) {
        // A last line without a line feed ends at the text's size, because find then returns npos,
        // the largest value. For "a\r\nb" the lines are "a" and "b", and start ends at 5, past the
        // size of 4.
        const size_t end = std::min(bytes.find('\n', start), bytes.size());
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        text += line + "\n";
        start = end + 1;
    }
    std::vector<std::string> found;
    // Entries are gathered separately and then appended, so those already in the list stay in
    // front. An unreadable file returns earlier and leaves the list alone.
    const bool any = CollectExistingFiles(found, GetFolderOfPath(path), text);
    list.insert(list.end(), found.begin(), found.end());
    return any;
}

void JoinLines(const std::vector<std::string>& list, std::string& text)
{
    for (const std::string& line : list)
        text += line + "\n";
}

// The patterns do the matching and the names are only shown, so a new file type must be added to
// both, in the combined first filter as well as in its own.
std::vector<PlaylistFilter> GetPlaylistFilters(std::string (*translate)(const std::string&))
{
    return {
        {translate("All supported files") + " (*.m3u,*.pls;*.mp3;*.wma;*.aac;*.ogg;*.m4a;*.flac;*.wav;*.mid)",
         {"*.m3u", "*.pls", "*.mp3", "*.wma", "*.aac", "*.ogg", "*.m4a", "*.flac", "*.wav", "*.mid"}},
        {translate("Playlist Files") + " (*.m3u,*.pls)", {"*.m3u", "*.pls"}},
        {"MP3 (*.mp3)", {"*.mp3"}},
        {"Windows Media Audio (*.wma)", {"*.wma"}},
        {"Advanced Audio Coding (*.aac)", {"*.aac"}},
        {"Ogg Vorbis (*.ogg)", {"*.ogg"}},
        {"Advanced Audio Coding (*.m4a)", {"*.m4a"}},
        {"FLAC (*.flac)", {"*.flac"}},
        {"Windows Audio File (*.wav)", {"*.wav"}},
        {"MIDI File (*.mid)", {"*.mid"}},
    };
}
