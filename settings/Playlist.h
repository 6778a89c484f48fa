// The user's music list: the value "PlayList" of the product key, one file path per
// line, each ended by a line feed. The renderer plays it when "Play my music" is on.
#pragma once

#include <string>
#include <vector>

class CPlaylist {
public:
    // The stored list, keeping only files that still exist.
    void Load();
    // Writes the list; false when the write failed.
    bool Save() const;
    // Appends a file, or the entries of an .m3u playlist (either letter case).
    void AddFile(const std::string& path);
    // Removes the entries at the given positions.
    void Remove(const std::vector<size_t>& positions);

    std::vector<std::string> m_Files;
};

// The entries of a line-based playlist that name existing files, relative to the
// playlist's folder or absolute; appended to the list. False when none was found.
bool ReadTextFileLines(std::vector<std::string>& list, const std::string& path);
// Every entry followed by a line feed, appended to the text.
void JoinLines(const std::vector<std::string>& list, std::string& text);

// The open-file dialog's filters: display text (the first two translated) and patterns.
struct PlaylistFilter {
    std::string Name;
    std::vector<std::string> Patterns;
};
std::vector<PlaylistFilter> GetPlaylistFilters(std::string (*translate)(const std::string&));
