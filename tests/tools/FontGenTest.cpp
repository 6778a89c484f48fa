// The font generator: the same font gives the same files on every run, and
// the files are what the engine's readers take.
#include "TempFolder.h"

#include "Graphics/FntFile.h"
#include "Graphics/TextDescriptorFont.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char* const kFiles[] = {"newfont.fnt",   "NewFont.fnt",        "rusfont.fnt",
                              "SmallFont.fnt", "DescriptorFont.fnt", "DescriptorFont.tga"};

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool RunFontGen(const TempFolder& folder)
{
    const std::string command = std::string("\"") + QUELLMOOR_FONTGEN + "\" \"" + QUELLMOOR_FONT_SOURCE + "\" \"" +
                                folder.Path().string() + "\"";
    return std::system(command.c_str()) == 0;
}

TEST(FontGenTest, TwoRunsWriteTheSameBytes)
{
    TempFolder first("fontgen"), second("fontgen");
    ASSERT_TRUE(RunFontGen(first));
    ASSERT_TRUE(RunFontGen(second));
    for (const char* name : kFiles) {
        const std::vector<unsigned char> a = ReadAll(first / name);
        ASSERT_FALSE(a.empty()) << name;
        EXPECT_TRUE(a == ReadAll(second / name)) << name;
    }
}

TEST(FontGenTest, TheFilesAreWhatTheReadersTake)
{
    TempFolder folder("fontgen");
    ASSERT_TRUE(RunFontGen(folder));
    for (const char* name : {"newfont.fnt", "rusfont.fnt", "SmallFont.fnt"}) {
        const std::vector<unsigned char> data = ReadAll(folder / name);
        FntFile file;
        std::string error;
        ASSERT_TRUE(ParseFntFile(data.data(), data.size(), &file, &error)) << name << ": " << error;
        EXPECT_EQ(file.format, 0) << name;
        EXPECT_GT(file.glyphs.size(), 180u) << name;
        EXPECT_FALSE(file.kerning.empty()) << name;
        // An uncompressed 32-bit TGA page with nothing after it.
        EXPECT_EQ(file.imageSize, 18u + 4u * uint32_t(file.textureWidth) * uint32_t(file.textureHeight)) << name;
        EXPECT_EQ(file.image + file.imageSize, data.data() + data.size()) << name;
    }
    const std::vector<unsigned char> text = ReadAll(folder / "DescriptorFont.fnt");
    CTextDescriptorFont::Metrics metrics;
    std::string error;
    ASSERT_TRUE(
        CTextDescriptorFont::ParseDescriptor(reinterpret_cast<const char*>(text.data()), text.size(), &metrics, &error))
        << error;
    EXPECT_EQ(metrics.pageWidth, 256u);
    EXPECT_GT(metrics.glyphs['A'].advance, 0);
}

} // namespace
