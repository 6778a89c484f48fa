/*
 * Checks the playlist behind the dialog: how chosen files are added, how .m3u files are read and
 * refused, how rows are removed, and how the list is loaded from and saved to the registry. The
 * tests work on real files in a temporary folder, because entries whose files do not exist are
 * dropped. One further test covers the filters for choosing files, which need neither files nor
 * registry.
 */
#include "Playlist.h"

#include "SettingsTestSupport.h"

#include "RefusedFiles.h"
#include "Utils/Log.h"

#include <filesystem>
#include <fstream>

namespace {

using settingstest::RegistryTest;

class PlaylistTest : public RegistryTest {
protected:
    std::string File(const std::string& name, const std::string& text = "x")
    {
        const std::string path = *m_pFolder / name;
        // A name may contain folders, as in "music/song.mp3"; opening the stream would not create
        // them.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(PlaylistTest, AnM3uPlaylistAddsItsExistingEntriesInEitherLetterCase)
{
    const std::string song = File("music/song.mp3");
    const std::string other = File("other/a.ogg");
    // The list mixes a relative entry, an absolute one, a vanished file, comment lines and a blank
    // line, all ending in carriage return and line feed. Two entries survive: song.mp3, looked up
    // in the list's own folder, and the absolute path. A carriage return left on a line would make
    // its file seem missing.
    const std::string text = "#EXTM3U\r\n#EXTINF:123,Song\r\nsong.mp3\r\n" + other + "\r\nmissing.ogg\r\n\r\n";
    for (const char* name : {"music/list.m3u", "music/LIST.M3U"}) {
        CPlaylist playlist;
        playlist.AddFile(File(name, text));
        EXPECT_EQ(playlist.m_Files, (std::vector<std::string>{song, other})) << name;
    }
}

TEST_F(PlaylistTest, OtherFilesAreAddedAsTheyAreAndTwiceWhenChosenTwice)
{
    CPlaylist playlist;
    const std::string pls = File("list.pls", "[playlist]\n");
    const std::string ogg = File("a.ogg");
    playlist.AddFile(pls);
    playlist.AddFile(ogg);
    playlist.AddFile(ogg);
    // The .pls file stays in the list as itself; its content is not expanded as an .m3u's is.
    EXPECT_EQ(playlist.m_Files, (std::vector<std::string>{pls, ogg, ogg}));
}

TEST_F(PlaylistTest, LongLinesAreReadWhole)
{
    // A path of well over 2022 characters, in nested folders.
    std::string name;
    // Twelve parts of 200 letters and a slash give 2412 characters before the temporary folder and
    // file name are counted. Each part stays below the usual limit of 255 bytes for one name, and
    // the whole below Linux's 4096 for a path.
    for (int i = 0; i < 12; ++i)
        name += std::string(200, static_cast<char>('a' + i)) + "/";
    const std::string song = File(name + "song.ogg");
    ASSERT_GT(song.size(), 2400u);
    std::vector<std::string> list;
    EXPECT_TRUE(ReadTextFileLines(list, File("long.m3u", "#EXTM3U\n" + song + "\n")));
    EXPECT_EQ(list, (std::vector<std::string>{song}));
    EXPECT_FALSE(ReadTextFileLines(list, *m_pFolder / "nothing.m3u"));
}

TEST_F(PlaylistTest, APlaylistThatIsNoRegularFileOfAPlaylistsSizeIsRefusedAndLogged)
{
    const std::string path = *m_pFolder / "list.m3u";
    ForEachRefusedFile(path, QmOutsideFile::Kind::Playlist, [&](const std::string& reason) {
        // Taking the log's length first limits the check to what this one refusal writes.
        const size_t logged = MainLog.GetText().size();
        CPlaylist playlist;
        playlist.AddFile(path);
        EXPECT_TRUE(playlist.m_Files.empty());
        const std::string log = MainLog.GetText().substr(logged);
        EXPECT_NE(log.find("Error: the playlist \"" + path + "\" " + reason), std::string::npos) << log;
    });
}

TEST_F(PlaylistTest, RemovingSelectedRowsKeepsTheOthersInOrder)
{
    CPlaylist playlist;
    playlist.m_Files = {"1", "2", "3", "4"};
    // Positions may come in any order and refer to the list as it was before the removal: 2 and 1
    // take out "3" and "2".
    playlist.Remove({2, 1});
    EXPECT_EQ(playlist.m_Files, (std::vector<std::string>{"1", "4"}));
    // Were positions counted anew after each removal, taking out 0 would leave nothing at 1 and
    // "4" would remain. Position 7 lies past the end and is ignored.
    playlist.Remove({0, 1, 7});
    EXPECT_TRUE(playlist.m_Files.empty());
}

TEST_F(PlaylistTest, TheStoredListDropsVanishedFilesAndEveryLineEndsWithALineFeed)
{
    const std::string kept = File("kept.ogg");
    Store("PlayList", kept + "\n" + *m_pFolder / "gone.ogg" + "\n#comment\n\n");
    CPlaylist playlist;
    playlist.Load();
    EXPECT_EQ(playlist.m_Files, (std::vector<std::string>{kept}));
    ASSERT_TRUE(playlist.Save());
    EXPECT_EQ(Stored("PlayList"), kept + "\n");
    playlist.m_Files.clear();
    // Saving an empty list overwrites the stored one with an empty text, so removed songs do not
    // come back at the next load.
    ASSERT_TRUE(playlist.Save());
    EXPECT_EQ(Stored("PlayList"), "");
}

TEST_F(PlaylistTest, AFailedWriteIsReported)
{
    CPlaylist playlist;
    playlist.m_Files = {"a"};
    // No folder can exist beneath the device /dev/null, so the write must fail.
    setenv("QUELLMOOR_REGISTRY_DIR", "/dev/null/registry", 1);
    EXPECT_FALSE(playlist.Save());
}

TEST(PlaylistFilterTest, TheFirstTwoNamesAreTranslated)
{
    const auto filters = GetPlaylistFilters([](const std::string& text) { return "<" + text + ">"; });
    ASSERT_EQ(filters.size(), 10u);
    EXPECT_EQ(filters[0].Name, "<All supported files> (*.m3u,*.pls;*.mp3;*.wma;*.aac;*.ogg;*.m4a;*.flac;*.wav;*.mid)");
    EXPECT_EQ(filters[0].Patterns.size(), 10u);
    EXPECT_EQ(filters[1].Name, "<Playlist Files> (*.m3u,*.pls)");
    EXPECT_EQ(filters[9].Name, "MIDI File (*.mid)");
}

} // namespace
