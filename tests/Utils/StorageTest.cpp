#include "TempFolder.h"

#include "Utils/DiskStorage.h"
#include "Utils/MainStorage.h"
#include "Utils/ResourceFile.h"
#include "Utils/ResourceStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace Storage;

namespace {

std::string ReadAll(IStorageFile* file)
{
    std::string text(file->GetSize(), '\0');
    EXPECT_EQ(file->Read(text.data(), static_cast<uint32_t>(text.size())), 1);
    return text;
}

// Opens a name through a storage, reads it whole and closes it.
std::string OpenAndRead(IStorage& storage, const std::string& name)
{
    IStorageFile* file = storage.Open(name);
    if (!file)
        return "<none>";
    const std::string text = ReadAll(file);
    storage.Close(file);
    return text;
}

// A storage whose files count themselves, to see who closes what.
class CountingStorage : public IStorage {
public:
    struct File : IStorageFile {
        explicit File(int* alive)
            : m_pAlive(alive)
        {
            ++*m_pAlive;
        }
        ~File() override { --*m_pAlive; }
        uint32_t GetSize() override { return 0; }
        int Read(void*, uint32_t count) override { return count == 0; }
        uint32_t Tell() override { return 0; }
        bool Seek(uint32_t position) override { return position == 0; }
        const void* GetData(uint32_t) override { return nullptr; }
        void ReleaseData() override { }
        int* m_pAlive;
    };

    IStorageFile* Open(const std::string& name) override { return name == m_sName ? new File(&m_iAlive) : nullptr; }
    void Close(IStorageFile* file) override
    {
        ++m_iClosed;
        delete file;
    }
    bool Find(const std::string&, std::vector<std::string>*) override { return false; }

    std::string m_sName = "counted.bin";
    int m_iAlive = 0;
    int m_iClosed = 0;
};

TEST(CDiskStorage, RootGetsOneFinalBackslash)
{
    CDiskStorage storage;
    storage.SetRoot("Tangents");
    EXPECT_EQ(storage.GetRoot(), "Tangents\\");
    storage.SetRoot("Tangents\\");
    EXPECT_EQ(storage.GetRoot(), "Tangents\\");
}

TEST(CDiskStorage, OpensListsAndDatesFilesOfItsFolder)
{
    TempFolder folder("disk");
    folder.Write("a.txt", "alpha");
    folder.Write("B.XML", "<b/>");
    CDiskStorage storage(folder.WindowsPath());

    EXPECT_EQ(OpenAndRead(storage, "a.txt"), "alpha");
    EXPECT_EQ(storage.Open("missing.txt"), nullptr);

    std::vector<std::string> names;
    EXPECT_TRUE(storage.Find(".*\\.xml", &names));
    EXPECT_EQ(names, std::vector<std::string>{"B.XML"});
    names.clear();
    EXPECT_TRUE(storage.Find("nothing.*", &names));
    EXPECT_TRUE(names.empty());
    // Every entry counts, "." and ".." included.
    EXPECT_TRUE(storage.Find(".*", &names));
    EXPECT_NE(std::find(names.begin(), names.end(), ".."), names.end());
    EXPECT_TRUE(storage.Find("nothing", nullptr));
    // A pattern that does not compile matches nothing.
    names.clear();
    EXPECT_TRUE(storage.Find("(", &names));
    EXPECT_TRUE(names.empty());

    // The time is looked up for the name as given, not below the root.
    EXPECT_GT(storage.GetFileTime(folder.WindowsPath() + "a.txt"), 0);
    EXPECT_EQ(storage.GetFileTime("a.txt"), 0);

    CDiskStorage missing(folder.WindowsPath() + "missing\\");
    EXPECT_FALSE(missing.Find(".*", &names));
    EXPECT_EQ(missing.Open("a.txt"), nullptr);
}

TEST(CDiskStorage, GetDataCopiesWithoutMovingAndStopsAtTheEnd)
{
    TempFolder folder("diskdata");
    folder.Write("data.bin", "0123456789");
    CDiskStorage storage(folder.WindowsPath());
    IStorageFile* file = storage.Open("data.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), 10u);
    ASSERT_TRUE(file->Seek(2));
    const char* first = static_cast<const char*>(file->GetData(3));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first, 3), "234");
    EXPECT_EQ(file->Tell(), 2u);
    const char* second = static_cast<const char*>(file->GetData(8));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(second, 8), "23456789");
    EXPECT_EQ(file->GetData(9), nullptr);
    EXPECT_EQ(file->Tell(), 2u);

    char buffer[16] = {};
    EXPECT_EQ(file->Read(buffer, 4), 1);
    EXPECT_EQ(std::string(buffer, 4), "2345");
    EXPECT_EQ(file->Read(buffer, 10), 0);
    storage.Close(file);
}

TEST(CResourceFile, ReadsSeeksAndPointsOnlyWithinItsBytes)
{
    const unsigned char bytes[] = {'a', 'b', 'c', 'd', 'e'};
    CResourceFile file(bytes, sizeof bytes, nullptr);
    char buffer[8] = {};

    struct Step {
        uint32_t seek;
        bool seekOk;
        uint32_t read;
        int readResult;
        const char* got;
        uint32_t tellAfter;
    };
    const Step steps[] = {
        {0, true, 2, 1, "ab", 2}, {3, true, 2, 1, "de", 5}, {4, true, 3, 0, "e", 5},
        {5, true, 1, 0, "", 5},   {6, false, 1, 0, "", 5},  {1, true, 0, 1, "", 1},
    };
    for (const Step& step : steps) {
        std::memset(buffer, 0, sizeof buffer);
        EXPECT_EQ(file.Seek(step.seek), step.seekOk) << step.seek;
        EXPECT_EQ(file.Read(buffer, step.read), step.readResult) << step.seek;
        EXPECT_STREQ(buffer, step.got) << step.seek;
        EXPECT_EQ(file.Tell(), step.tellAfter) << step.seek;
    }

    ASSERT_TRUE(file.Seek(1));
    EXPECT_EQ(file.GetData(4), bytes + 1);
    EXPECT_EQ(file.GetData(5), nullptr);
    EXPECT_EQ(file.Tell(), 1u);
}

TEST(CResourceStorage, OpensRcdataByNameWithoutRegardToCase)
{
    CResourceStorage resources;
    EXPECT_EQ(OpenAndRead(resources, "stars.bin"), "stars from the resources");
    EXPECT_EQ(OpenAndRead(resources, "STARS.BIN"), "stars from the resources");
    IStorageFile* empty = resources.Open("empty.txt");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetSize(), 0u);
    resources.Close(empty);
    // The icon is listed but is no RCDATA, so it does not open.
    EXPECT_EQ(resources.Open("1"), nullptr);
    EXPECT_EQ(resources.Open("nothing"), nullptr);
}

TEST(CResourceStorage, ListsNamesOfEveryType)
{
    CResourceStorage resources;
    std::vector<std::string> names;
    EXPECT_TRUE(resources.Find(".*\\.xml", &names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DIFFUSE.XML", "WATER.XML"}));

    names.clear();
    EXPECT_TRUE(resources.Find(".*", &names));
    for (const char* name : {"1", "108", "111", "STARS.BIN", "EMPTY.TXT"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    EXPECT_TRUE(resources.Find("stars\\.BIN", nullptr));
    names.clear();
    EXPECT_FALSE(resources.Find("stars", &names));
    EXPECT_TRUE(names.empty());
}

class MainStorageTest : public ::testing::Test {
protected:
    MainStorageTest()
        : m_Front("front")
        , m_Back("back")
    {
        m_Front.Write("shared.txt", "shared from the front folder");
        m_Back.Write("shared.txt", "shared from the back folder");
        m_Back.Write("only-back.txt", "only in the back folder");
        m_Back.Write("stars.bin", "stars from the back folder");
        m_FrontStorage.SetRoot(m_Front.WindowsPath());
        m_BackStorage.SetRoot(m_Back.WindowsPath());
    }

    CMainStorage& m_Main = *CMainStorage::GetInstance();
    TempFolder m_Front;
    TempFolder m_Back;
    CDiskStorage m_FrontStorage;
    CDiskStorage m_BackStorage;
};

TEST_F(MainStorageTest, FirstStorageThatHasTheNameWins)
{
    EXPECT_EQ(CMainStorage::GetInstance(), &m_Main);
    EXPECT_EQ(OpenAndRead(m_Main, "shared.txt"), "shared from the resources");

    m_Main.Mount(&m_BackStorage, false);
    m_Main.Mount(&m_FrontStorage, true);
    EXPECT_EQ(OpenAndRead(m_Main, "shared.txt"), "shared from the front folder");
    EXPECT_EQ(OpenAndRead(m_Main, "stars.bin"), "stars from the resources");
    EXPECT_EQ(OpenAndRead(m_Main, "only-back.txt"), "only in the back folder");
    EXPECT_EQ(OpenAndRead(m_Main, "nowhere.txt"), "<none>");

    std::vector<std::string> names;
    EXPECT_TRUE(m_Main.Find("shared\\.txt", &names));
    EXPECT_EQ(names, (std::vector<std::string>{"shared.txt", "SHARED.TXT", "shared.txt"}));
    EXPECT_GT(m_Main.GetFileTime(m_Back.WindowsPath() + "only-back.txt"), 0);

    m_Main.Unmount(&m_FrontStorage);
    m_Main.Unmount(&m_BackStorage);
    EXPECT_EQ(OpenAndRead(m_Main, "shared.txt"), "shared from the resources");
    EXPECT_EQ(OpenAndRead(m_Main, "only-back.txt"), "<none>");
}

TEST(CMetaStorage, UnmountLeavesHeldFilesOpenUntilTheirOwnersCloseThem)
{
    CMetaStorage meta;
    CountingStorage first;
    CountingStorage second;
    second.m_sName = "other.bin";
    meta.Mount(&first, false);
    meta.Mount(&second, false);

    std::vector<IStorageFile*> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(meta.Open("counted.bin"));
    IStorageFile* other = meta.Open("other.bin");
    EXPECT_EQ(first.m_iAlive, 3);

    // A reader on another thread may still be using them.
    meta.Unmount(&first);
    EXPECT_EQ(first.m_iAlive, 3);
    EXPECT_EQ(first.m_iClosed, 0);
    EXPECT_EQ(meta.Open("counted.bin"), nullptr);
    for (IStorageFile* file : held)
        meta.Close(file);
    EXPECT_EQ(first.m_iAlive, 0);
    EXPECT_EQ(first.m_iClosed, 3);

    EXPECT_EQ(second.m_iAlive, 1);
    meta.Close(other);
    EXPECT_EQ(second.m_iAlive, 0);
    // Closing twice, or closing what it did not open, does nothing.
    meta.Close(other);
    IStorageFile* direct = second.Open("other.bin");
    meta.Close(direct);
    EXPECT_EQ(second.m_iAlive, 1);
    EXPECT_EQ(second.m_iClosed, 1);
    second.Close(direct);
}

} // namespace
