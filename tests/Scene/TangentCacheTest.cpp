// Tangent-cache files: safe names, the file layout, reading back instead of
// computing, refusing files that do not fit, and the switch.
#include "MeshTestSupport.h"

#include "TempFolder.h"
#include "WorkingFolder.h"

#include "Scene/Mesh.h"
#include "Scene/TangentCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

class TangentCacheTest : public ::testing::Test {
protected:
    TangentCacheTest()
        : m_Folder("quellmoor-tangents")
        , m_InFolder(m_Folder.Path())
    {
    }
    ~TangentCacheTest() override { SetUseTangentCache(false); }

    static uintmax_t SizeOf(const std::string& name) { return std::filesystem::file_size("Tangents/" + name); }

    static void Overwrite(const std::string& name, const std::vector<uint32_t>& words)
    {
        std::ofstream("Tangents/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 4));
    }

    TempFolder m_Folder;
    WorkingFolder m_InFolder;
};

TEST_F(TangentCacheTest, NamesAreSafeFileNames)
{
    EXPECT_EQ(TangentCacheFileName("Tree", 3, ".mends"), "Tree3.mends");
    EXPECT_EQ(TangentCacheFileName("Tree", 3, ".tbns"), "Tree3.tbns");
    EXPECT_EQ(TangentCacheFileName("../Old Oak\\x", 0, ".mend"), "_._Old Oak_x0.mend");
}

TEST_F(TangentCacheTest, SavedFramesAreReadBackInsteadOfComputed)
{
    Mesh computed(MakeQuadMesh(), "Quad", 0, false, false);
    computed.UpdateTangentSpace();
    computed.SaveTangentCache(false);
    EXPECT_EQ(SizeOf("Quad0.mend"), 48u); // V = 4, I = 6
    EXPECT_EQ(SizeOf("Quad0.tbn"), 128u);

    // Change the stored frames so that reading them shows.
    std::vector<uint32_t> words(32, 0);
    const float marker = 0.25f;
    std::memcpy(&words[0], &marker, 4);
    Overwrite("Quad0.tbn", words);

    SetUseTangentCache(true);
    Mesh cached(MakeQuadMesh(), "Quad", 0, false, false);
    cached.UpdateTangentSpace();
    ASSERT_NE(cached.GetTangents(), nullptr);
    EXPECT_EQ(cached.GetTangents()->at(0).tangent[0], 0.25f);
    EXPECT_EQ(*cached.m_pIndexData, *computed.m_pIndexData);
    EXPECT_EQ(cached.m_VertexMap, computed.m_VertexMap);

    // With the switch off the files are not read.
    SetUseTangentCache(false);
    Mesh fresh(MakeQuadMesh(), "Quad", 0, false, false);
    fresh.UpdateTangentSpace();
    EXPECT_EQ(fresh.GetTangents()->at(0).tangent[0], 1.0f);
}

TEST_F(TangentCacheTest, FilesThatDoNotFitTheMeshAreIgnored)
{
    Mesh computed(MakeQuadMesh(), "Quad", 0, false, false);
    computed.UpdateTangentSpace();
    computed.SaveTangentCache(false);
    const struct {
        const char* name;
        const char* file;
        std::vector<uint32_t> words;
    } cases[] = {
        {"map entry past the vertices", "Quad0.mend", {4, 0, 1, 2, 9, 6, 0, 1, 2, 0, 2, 3}},
        {"index past the map", "Quad0.mend", {4, 0, 1, 2, 3, 6, 0, 1, 2, 0, 2, 4}},
        {"index count not whole triangles", "Quad0.mend", {4, 0, 1, 2, 3, 5, 0, 1, 2, 0, 2}},
        {"counts past the end", "Quad0.mend", {4000000000u, 0}},
        {"trailing bytes", "Quad0.mend", {4, 0, 1, 2, 3, 3, 0, 1, 2, 7}},
        {"short tangent file", "Quad0.tbn", std::vector<uint32_t>(31, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        computed.SaveTangentCache(false);
        Overwrite(c.file, c.words);
        SetUseTangentCache(true);
        Mesh mesh(MakeQuadMesh(), "Quad", 0, false, false);
        mesh.UpdateTangentSpace();
        ASSERT_NE(mesh.GetTangents(), nullptr);
        EXPECT_FALSE(mesh.m_bTangentFailure);
        EXPECT_EQ(mesh.m_dwVertexCount, 4u);
        EXPECT_EQ(*mesh.m_pIndexData, *computed.m_pIndexData);
        EXPECT_EQ(mesh.GetTangents()->at(0).tangent[0], 1.0f);
    }
}

} // namespace
