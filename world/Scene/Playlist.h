// The user's music playlist (the "PlayList" setting, one file name a line):
// the tracks the music player may play. The list comes from outside, so only
// existing regular files of the kinds the player decodes are kept; every other
// entry is logged and skipped.
#pragma once

#include <string>
#include <vector>

struct CPlaylistTrack {
    std::string strFileName;
    int nKind; // 1 Ogg stream (the name ends in lower-case "ogg"), 2 the media graph
};

std::vector<CPlaylistTrack> CollectPlaylistTracks(const std::string& list);
