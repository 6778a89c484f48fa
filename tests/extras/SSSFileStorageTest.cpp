// The pack-file storage: keys by name and kind, reading entries, finding by
// pattern, and damaged packs refused with a logged error.
#include "PackWriter.h"
#include "SSSFileStorage.h"

#include "MemoryStorage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class SSSFileStorageTest : public ::testing::Test {
protected:
    // Opens bytes as "test.pak" through an in-memory source storage.
    bool OpenPack(const std::string& bytes)
    {
        m_Source.m_Files["test.pak"] = bytes;
        m_pStorage = std::make_unique<Storage::CSSSFileStorage>();
        return m_pStorage->OpenPack(&m_Source, "test.pak");
    }
    std::string ReadEntry(const std::string& key)
    {
        Storage::IStorageFile* file = m_pStorage->Open(key);
        if (!file)
            return "<none>";
        std::string data(file->GetSize(), '\0');
        EXPECT_EQ(1, file->Read(data.data(), file->GetSize()));
        m_pStorage->Close(file);
        return data;
    }

    CMemoryStorage m_Source;
    std::unique_ptr<Storage::CSSSFileStorage> m_pStorage;
};

TEST_F(SSSFileStorageTest, KeysJoinTheNameAndTheKindWord)
{
    ASSERT_TRUE(OpenPack(WritePack({{"Box01", "GO", "geometry"},
                                    {"Box01", "M", "material"},
                                    {"Cam", "C", "camera"},
                                    {"Sun", "L", "light"},
                                    {"World", "Env", "environment"},
                                    {"Lower", "go", "lower-case kind"},
                                    {"Long", "Environment", "whole word"},
                                    {"Twice", "GO", "first"},
                                    {"Twice", "GO", "second"}})));
    const struct {
        const char* key;
        const char* data;
    } cases[] = {
        {"Box01+object", "geometry"}, {"Box01+material", "material"},       {"Cam+camera", "camera"},
        {"Sun+light", "light"},       {"World+environment", "environment"}, {"Lower", "lower-case kind"},
        {"Long", "whole word"},       {"Twice+object", "second"},           {"box01+object", "<none>"},
        {"Box01", "<none>"},          {"Lower+object", "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.data, ReadEntry(c.key)) << c.key;
}

TEST_F(SSSFileStorageTest, FindMatchesWholeKeysWithoutRegardToCase)
{
    ASSERT_TRUE(OpenPack(WritePack({{"Box01", "GO", "a"}, {"Box02", "GO", "b"}, {"Box01", "M", "c"}})));
    std::vector<std::string> names = {"kept"};
    EXPECT_TRUE(m_pStorage->Find("box01\\+object", &names));
    EXPECT_EQ((std::vector<std::string>{"kept", "Box01+object"}), names);
    names.clear();
    EXPECT_TRUE(m_pStorage->Find("Box0.\\+.*", &names));
    EXPECT_EQ((std::vector<std::string>{"Box01+material", "Box01+object", "Box02+object"}), names);
    EXPECT_TRUE(m_pStorage->Find("Box02.*", nullptr));
    EXPECT_FALSE(m_pStorage->Find("Box0", nullptr));
}

TEST_F(SSSFileStorageTest, AnEmptyDirectoryGivesAnEmptyStorage)
{
    ASSERT_TRUE(OpenPack(WritePack({})));
    std::vector<std::string> names;
    EXPECT_FALSE(m_pStorage->Find(".*", &names));
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(nullptr, m_pStorage->Open("anything"));
}

TEST_F(SSSFileStorageTest, EntryFilesReadSeekAndPointIntoTheirOwnCopy)
{
    std::string data(200, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i);
    ASSERT_TRUE(OpenPack(WritePack({{"Data", "GO", data}, {"Empty", "GO", ""}})));

    Storage::IStorageFile* empty = m_pStorage->Open("Empty+object");
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, empty->GetSize());
    m_pStorage->Close(empty);

    Storage::IStorageFile* file = m_pStorage->Open("Data+object");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(200u, file->GetSize());
    ASSERT_TRUE(file->Seek(10));
    const auto* bytes = static_cast<const uint8_t*>(file->GetData(100));
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(10, bytes[0]);
    EXPECT_EQ(10u, file->Tell());
    // Asking past the end copies what is there and reports it.
    uint8_t buffer[200] = {};
    ASSERT_TRUE(file->Seek(190));
    EXPECT_EQ(0, file->Read(buffer, 20));
    EXPECT_EQ(199, buffer[9]);
    EXPECT_EQ(200u, file->Tell());
    EXPECT_FALSE(file->Seek(201));
    m_pStorage->Close(file);
    m_pStorage->Close(nullptr);
}

TEST_F(SSSFileStorageTest, TheSourceClosesThePackWithTheStorage)
{
    ASSERT_TRUE(OpenPack(WritePack({{"A", "GO", "x"}})));
    m_pStorage.reset();
    EXPECT_EQ(std::vector<std::string>{"test.pak"}, m_Source.m_Opened);
}

TEST_F(SSSFileStorageTest, AMissingPackOpensNothing)
{
    Storage::CSSSFileStorage storage;
    EXPECT_FALSE(storage.OpenPack(&m_Source, "missing.pak"));
    EXPECT_EQ(nullptr, storage.Open("A+object"));
    EXPECT_FALSE(storage.Find(".*", nullptr));
}

// Every count, length and offset is checked against the file before it is
// used; a damaged pack is refused whole with an error in the log.
TEST_F(SSSFileStorageTest, DamagedPacksAreRefusedWithALoggedError)
{
    const std::string good = WritePack({{"Box01", "GO", "geometry"}});
    std::string hugeOffset, offsetPast4GiB, recordTooLong, countTooLarge;
    {
        std::string directory;
        AppendUInt16(&directory, 1);
        AppendUInt16(&directory, 1);
        directory += "A";
        AppendUInt16(&directory, 2);
        directory += "GO";
        std::string header;
        AppendUInt32(&header, uint32_t(directory.size() + 8));
        hugeOffset = header + directory;
        AppendUInt64(&hugeOffset, 0xFFFFFFFFFFFFFFF0ull);
        offsetPast4GiB = header + directory;
        // Its low 32 bits point at a good record: the offset must not be cut to them.
        AppendUInt64(&offsetPast4GiB, 0x100000000ull + 4 + directory.size() + 8);
        AppendUInt32(&offsetPast4GiB, 1);
        offsetPast4GiB += "x";
        recordTooLong = header + directory;
        AppendUInt64(&recordTooLong, 4 + directory.size() + 8);
        AppendUInt32(&recordTooLong, 1000);
        recordTooLong += "short";
    }
    countTooLarge = good;
    countTooLarge[4] = 5;
    std::string sizeTooLarge = good;
    sizeTooLarge[3] = char(0x7F);

    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"three bytes", "abc"},
        {"directory size past the end", sizeTooLarge},
        {"directory without a count", std::string("\0\0\0\0", 4)},
        {"count larger than the directory", countTooLarge},
        {"offset near 2^64", hugeOffset},
        {"offset past 4 GiB", offsetPast4GiB},
        {"record longer than the file", recordTooLong},
        {"cut inside a record", good.substr(0, good.size() - 1)},
    };
    for (const auto& c : cases) {
        CLogMark mark;
        EXPECT_FALSE(OpenPack(c.bytes)) << c.what;
        EXPECT_NE(std::string::npos, mark.Text().find("ERROR: pack file \"test.pak\" refused")) << c.what;
        EXPECT_EQ(nullptr, m_pStorage->Open("A+object")) << c.what;
        EXPECT_FALSE(m_pStorage->Find(".*", nullptr)) << c.what;
    }
}

} // namespace
