// Loading steps of the world scene that stand alone: texture quality, the
// loading total, the clear colour, the alpha-blending list, and the playlist
// as outside input.
#include "SceneTestSupport.h"

#include "TempFolder.h"

#include "Scene/GeomObject.h"
#include "Scene/Playlist.h"
#include "Scene/WorldLoading.h"
#include "Utils/DiskStorage.h"
#include "Utils/MainStorage.h"
#include "Utils/SettingsTree.h"

#include <filesystem>

namespace {

// A pack of geometry objects with the given names (one triangle each).
std::string PackOf(const std::vector<std::string>& names)
{
    ScenePack::Scene pack;
    PackWriter::AddMaterial(pack, "Plain", D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(0, 0, 0, 1),
                            D3DXCOLOR(0, 0, 0, 1), 0, false);
    // Three positions of three floats, matching D3DFVF_XYZ and the vertex count of 3 passed below;
    // the three have to change together.
    const float vertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (const std::string& name : names) {
        auto* object = PackWriter::AddGeomObject(pack, name, "");
        PackWriter::AddMatrixFrame(*object->mutable_object(), 0, Identity());
        PackWriter::AddMesh(*PackWriter::AddMeshFrame(*object, 0), "Plain", D3DFVF_XYZ, vertices, sizeof(vertices), 3,
                            {0, 1, 2});
    }
    std::string bytes;
    // A failed serialization marks the test as failed but does not stop it, so the caller still
    // gets whatever is in the string.
    EXPECT_TRUE(PackWriter::SerializePack(pack, &bytes));
    return bytes;
}

class WorldLoadingTest : public testing::Test {
protected:
    WorldLoadingTest()
        : m_Folder("world-loading")
        , m_Storage(m_Folder.WindowsPath())
    {
        // The main storage is shared by the whole process and is handed a pointer to a member. The
        // destructor unmounts it in its body, which runs before the members are destroyed.
        Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
    }
    ~WorldLoadingTest() override { Storage::CMainStorage::GetInstance()->Unmount(&m_Storage); }

    // The folder must be declared before the storage, because members are built in this order and
    // the storage takes the folder's path.
    TempFolder m_Folder;
    Storage::CDiskStorage m_Storage;
};

TEST(WorldLoading, QualityIsAnIntegerSettingOrZero)
{
    CSettingsTree settings;
    EXPECT_EQ(CWorldLoading::GraphicsQuality(settings), 0);
    settings.Get("GraphicsQuality") = CSettingsValue(3);
    EXPECT_EQ(CWorldLoading::GraphicsQuality(settings), 3);
    // A string is not converted, even when it holds a number, so the quality falls back to 0.
    settings.Get("GraphicsQuality") = CSettingsValue(std::string("4"));
    EXPECT_EQ(CWorldLoading::GraphicsQuality(settings), 0);
}

TEST(WorldLoading, ClearColourTakesTheLowBitsOfEachChannel)
{
    // Channels are scaled by 255, cut to an integer and reduced to their low eight bits, with no
    // clamping. 0.1635 * 255 = 41.7 gives 41, and 2 * 255 = 510 = 0x1FE keeps 0xFE = 254.
    const struct {
        float r, g, b;
        D3DCOLOR color;
    } cases[] = {{0.1635428369f, 0.1665387899f, 0.2009803653f, D3DCOLOR_ARGB(255, 41, 42, 51)},
                 {0, 0, 0, D3DCOLOR_ARGB(255, 0, 0, 0)},
                 {1, 1, 1, D3DCOLOR_ARGB(255, 255, 255, 255)},
                 {2, 0.5f, 0, D3DCOLOR_ARGB(255, 254, 127, 0)}};
    for (const auto& c : cases)
        EXPECT_EQ(CWorldLoading::ClearColor(c.r, c.g, c.b), c.color) << c.r << " " << c.g << " " << c.b;
}

TEST_F(WorldLoadingTest, TheSoundsShareCountsUnlessSoundIsDisabled)
{
    m_Folder.Write(CWorldLoading::kScenePack, PackOf({"Ground", "House"}));
    m_Folder.Write(CWorldLoading::kBatPack, PackOf({"Bird01"}));
    // Sound adds a fixed 40 steps to the total. A missing setting counts as enabled, and both 1
    // and 2 disable it.
    const struct {
        int disableSound; // -1: missing
        int sounds;
    } cases[] = {{-1, 40}, {0, 40}, {1, 0}, {2, 0}};
    // The packs' share of the total is not written down here: the first case derives it as total -
    // 40, and the later cases must arrive at the same share. The value -1 marks it as not yet
    // known.
    int packs = -1;
    for (const auto& c : cases) {
        CSettingsTree settings;
        if (c.disableSound >= 0)
            settings.Get("DisableSound") = CSettingsValue(c.disableSound);
        Scene scene;
        const int total = CWorldLoading::CountLoadingSteps(scene, settings);
        if (packs < 0)
            packs = total - c.sounds;
        EXPECT_GT(packs, 0);
        EXPECT_EQ(total, packs + c.sounds) << c.disableSound;
    }
    // A missing pack counts nothing and does not stop the count.
    std::filesystem::remove(m_Folder / CWorldLoading::kBatPack);
    // DisableSound is missing here, so the 40 sound steps are still included, and the lower total
    // can only come from the removed pack.
    CSettingsTree settings;
    Scene scene;
    EXPECT_LT(CWorldLoading::CountLoadingSteps(scene, settings), packs + 40);
}

TEST_F(WorldLoadingTest, AlphaBlendingIsSwitchedOffForWholeNameMatches)
{
    m_Folder.Write("Valley.SSS", PackOf({"Tree_leaves01", "Leaves", "House_cover", "Mill_sails03", "Mill_sails031"}));
    Scene scene;
    scene.Load("Valley.SSS", nullptr);
    // Each entry is a regular expression that has to cover the whole name. So "over" does not
    // touch House_cover, and "Mill_sails03" does not touch Mill_sails031. The unclosed bracket is
    // not a valid expression; it must be passed over without stopping the others.
    CWorldLoading::DisableAlphaBlending(scene, {".*[Ll]eaves.*", "Mill_sails03", "over", "[unclosed"});
    const struct {
        const char* name;
        bool off;
    } cases[] = {{"Tree_leaves01", true},
                 {"Leaves", true},
                 {"House_cover", false},
                 {"Mill_sails03", true},
                 {"Mill_sails031", false}};
    for (const auto& c : cases) {
        GeomObject* object = scene.FindGeomObject(c.name);
        ASSERT_NE(object, nullptr) << c.name;
        EXPECT_EQ(object->m_AlphaBlend.bEnabled, c.off) << c.name;
        // The stored value is checked only for the matched objects; for the rest it is enough that
        // the switch was not enabled.
        if (c.off) {
            EXPECT_EQ(object->m_AlphaBlend.dwValue, DWORD(FALSE));
        }
    }
}

TEST(WorldPlaylist, OnlyExistingMusicFilesArePlayed)
{
    TempFolder folder("playlist");
    for (const char* name : {"a.ogg", "b.OGG", "c.mp3", "d.wav", "e.flac", "notes.txt"})
        folder.Write(name, "x");
    // A folder with a music extension: it exists, but it is not a file and must be skipped.
    std::filesystem::create_directory(folder.Path() / "album.ogg");
    const std::string list = "# my music\n" + (folder / "a.ogg") + "\n" + (folder / "b.OGG") + "\n\n" +
                             (folder / "missing.ogg") + "\n" + (folder / "album.ogg") + "\n" + (folder / "notes.txt") +
                             "\n" + (folder / "c.mp3") + "\n" + (folder / "d.wav") + "\n" + (folder / "e.flac");
    // The log keeps growing over the test run, so its length is noted first and only the text
    // added by this call is searched below.
    const size_t start = MainLog.GetText().size();
    const std::vector<CPlaylistTrack> tracks = CollectPlaylistTracks(list);
    // The list names eight paths besides the comment and the blank line; the missing file, the
    // folder and the text file drop out, which leaves five in list order.
    ASSERT_EQ(tracks.size(), 5u);
    // Only the lower-case .ogg gets kind 1. The upper-case b.OGG is accepted as music but gets
    // kind 2, like the other formats.
    const int kinds[] = {1, 2, 2, 2, 2};
    const char* names[] = {"a.ogg", "b.OGG", "c.mp3", "d.wav", "e.flac"};
    for (size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(tracks[i].strFileName, folder / names[i]);
        EXPECT_EQ(tracks[i].nKind, kinds[i]) << names[i];
    }
    const std::string log = MainLog.GetText().substr(start);
    for (const char* skipped : {"missing.ogg", "album.ogg", "notes.txt"})
        EXPECT_NE(log.find(skipped), std::string::npos) << skipped;
    EXPECT_TRUE(CollectPlaylistTracks("").empty());
}

TEST(WorldPlaylist, PlaylistSavedWithCarriageReturnsFindsItsFiles)
{
    TempFolder folder("playlist-crlf");
    for (const char* name : {"a.ogg", "c.mp3"})
        folder.Write(name, "x");
    // Each line ends in \r\n. A carriage return left on the path would name a file that does not
    // exist, and the track would be dropped.
    const std::vector<CPlaylistTrack> tracks =
        CollectPlaylistTracks("# my music\r\n" + (folder / "a.ogg") + "\r\n" + (folder / "c.mp3") + "\r\n");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].strFileName, folder / "a.ogg");
    EXPECT_EQ(tracks[1].strFileName, folder / "c.mp3");
}

} // namespace
