// The clouds' fixed draw order (a name listed twice is drawn twice) and the
// material rules' name test.
#include "Atmosphere/CloudOrder.h"
#include "Atmosphere/MaterialRules.h"

#include "MemoryStorage.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/MainStorage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A cloud with one part that records its draws.
class RecordingPart : public RenderQueueObjectPart {
public:
    // Keeps only a pointer to the shared draw log, so the vector must exist for as long as the
    // part may be rendered.
    RecordingPart(std::string name, std::vector<std::string>* draws)
        : m_sName(std::move(name))
        , m_pDraws(draws)
    {
    }
    void Render() override { m_pDraws->push_back(m_sName); }
    void UpdateSortKey() override { }
    std::string m_sName;
    std::vector<std::string>* m_pDraws;
};

class Cloud : public GeomObject {
public:
    Cloud(const std::string& name, std::vector<std::string>* draws)
        : GeomObject(name)
        , m_Part(name, draws)
    {
    }
    unsigned GetPartCount() override { return 1; }
    // Ignores the index, because GetPartCount reports one part. The address returned here is also
    // what InSceneQueue searches for.
    RenderQueueObjectPart* GetPart(unsigned) override { return &m_Part; }
    RecordingPart m_Part;
};

class CloudOrderTest : public testing::Test {
protected:
    // Mounts the in-memory storage so that files put into m_Files can be found by name. The
    // destructor unmounts it in its body, before the members are destroyed, so the main storage is
    // not left with a dangling pointer.
    CloudOrderTest() { Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true); }
    ~CloudOrderTest() override { Storage::CMainStorage::GetInstance()->Unmount(&m_Storage); }

    // Puts the new cloud both in the scene and in its render queue, as the tests need clouds that
    // the scene would draw by itself. All clouds log into the one m_Draws, which is what makes the
    // order between them visible.
    Cloud* AddCloud(const std::string& name)
    {
        auto* cloud = new Cloud(name, &m_Draws);
        m_Scene.AddObject(cloud);
        RenderQueueAdd(m_Scene.m_RenderQueue, cloud);
        return cloud;
    }
    // Counts by the part's address, since the queue holds parts and not objects. The result tells
    // a cloud that was taken out (0) from one still queued (1) or queued twice (2).
    size_t InSceneQueue(Cloud* cloud) const
    {
        return size_t(std::count(m_Scene.m_RenderQueue.begin(), m_Scene.m_RenderQueue.end(), &cloud->m_Part));
    }

    CMemoryStorage m_Storage;
    Scene m_Scene;
    std::vector<std::string> m_Draws;
};

TEST_F(CloudOrderTest, CloudsAreDrawnInListOrderAndTwiceWhenListedTwice)
{
    Cloud* a = AddCloud("Cumulus_1_plane");
    Cloud* b = AddCloud("Cumulus_2_plane");
    Cloud* c = AddCloud("cirrostratus_10_plane");
    // This cloud is absent from the list below, so it must stay in the scene queue.
    Cloud* other = AddCloud("Kept");
    // No final line break; unknown and empty lines are skipped; CR LF ends lines too.
    m_Storage.m_Files["Clouds_Render_Order.txt"] =
        "cirrostratus_10_plane\r\nCumulus_2_plane\n\nNoSuchCloud\nCumulus_2_plane\nCumulus_1_plane";
    CloudOrder clouds;
    clouds.Setup(m_Scene);
    clouds.Render();
    // Six lines give four draws: the empty line and NoSuchCloud drop out, and Cumulus_2_plane
    // counts twice. The expected order follows the file and differs from the order in which the
    // clouds were added.
    EXPECT_EQ(m_Draws, (std::vector<std::string>{"cirrostratus_10_plane", "Cumulus_2_plane", "Cumulus_2_plane",
                                                 "Cumulus_1_plane"}));
    // A listed cloud must leave the scene queue, or it would be drawn there again on top of its
    // draw in the list.
    for (Cloud* cloud : {a, b, c})
        EXPECT_EQ(InSceneQueue(cloud), 0u) << cloud->m_sName;
    EXPECT_EQ(InSceneQueue(other), 1u);
}

TEST_F(CloudOrderTest, AMissingListLeavesTheCloudsInTheSceneQueue)
{
    Cloud* a = AddCloud("Cumulus_1_plane");
    // No file was put into m_Storage here, so Setup finds no list and must not take anything out
    // of the scene queue.
    CloudOrder clouds;
    clouds.Setup(m_Scene);
    EXPECT_TRUE(clouds.m_Queue.empty());
    EXPECT_EQ(InSceneQueue(a), 1u);
}

TEST(MaterialRuleNames, TheKeyMustStartTheNameAndAppearOnce)
{
    struct Case {
        const char* name;
        const char* key;
        bool matches;
    };
    // A plain prefix test would wrongly accept "Window_Window", and a plain substring test
    // "House_Window". The last case shows that upper and lower case differ.
    const Case cases[] = {
        {"Window", "Window", true},
        {"Window_glass02", "Window", true},
        {"House_Window", "Window", false},
        {"Window_Window", "Window", false},
        {"Lightmap_front_blade", "Lightmap_front", true},
        {"lightmap_front", "Lightmap_front", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaterialRuleMatches(c.name, c.key), c.matches) << c.name;
}

} // namespace
