/*
 * Turns the playlist text into tracks, in list order: an entry must name an existing file, which
 * must be a regular one and carry a known extension. An entry that fails a check is logged and
 * skipped, so the result can be empty.
 */
#include "Scene/Playlist.h"

#include "Utils/Log.h"
#include "Utils/NativePath.h"
#include "Utils/StringsFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The kinds the music player's decoders read.
bool IsSupportedKind(std::string name)
{
    // std::tolower is undefined for negative values, which a plain char may hold, hence the
    // unsigned char parameter.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* extension : {".ogg", ".wav", ".mp3", ".flac"}) {
        if (EndsWith(name, extension))
            return true;
    }
    return false;
}

} // namespace

std::vector<CPlaylistTrack> CollectPlaylistTracks(const std::string& list)
{
    std::vector<CPlaylistTrack> tracks;
    for (const std::string& line : ListEntries(list)) {
        std::vector<std::string> found;
        if (!CollectExistingFiles(found, "", line)) {
            LogPrintf(&MainLog, "Playlist: skipping \"%s\": no such file\n", line.c_str());
            continue;
        }
        const std::string& name = found.front();
        std::error_code error;
        if (!std::filesystem::is_regular_file(NativePath(name), error)) {
            LogPrintf(&MainLog, "Playlist: skipping \"%s\": not a regular file\n", name.c_str());
            continue;
        }
        if (!IsSupportedKind(name)) {
            LogPrintf(&MainLog, "Playlist: skipping \"%s\": not a kind of music the player reads\n", name.c_str());
            continue;
        }
        // IsSupportedKind lowers only its own copy, so the case still counts here: "a.ogg" gets 1,
        // "a.OGG" gets 2.
        tracks.push_back({name, EndsWith(name, "ogg") ? 1 : 2});
    }
    return tracks;
}
