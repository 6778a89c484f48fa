// The world scene's material rules on the generated valley: after loading, the
// mill sails draw with their blade effect, tinted by the tunables of their
// rule group.
#include "ValleyWorld.h"

#include "Graphics/Material.h"
#include "Scene/Scene.h"

#include <string>

namespace {

class ValleyMaterialsTest : public ValleyWorldTest {
protected:
    ValleyMaterialsTest()
        : ValleyWorldTest(320, 180)
    {
    }
};

TEST_F(ValleyMaterialsTest, TheMillSailsDrawWithTheBladeEffectAndItsTunables)
{
    if (!HasGeneratedValley())
        GTEST_SKIP() << "the renderer's resources hold no generated valley";
    CQuellmoor world("/TESTINGMODE=3,10,5");
    ASSERT_TRUE(Load(world));
    for (const char* name : {"Lightmap_front_sails", "Lightmap_back_sails"}) {
        const auto found = world.m_pMainScene->m_Materials.find(name);
        ASSERT_NE(found, world.m_pMainScene->m_Materials.end()) << name;
        MaterialEffect& effect = found->second->m_Effect;
        EXPECT_EQ(effect.m_Effect.GetName(), "MatDiffMix_MillBlades") << name;
        Technique* technique = effect.GetTechnique();
        ASSERT_NE(technique, nullptr) << name;
        // The shipped "Materials.Lightmap_front." / "...back." values.
        ASSERT_TRUE(technique->HasVariable("BladeHeights")) << name;
        EXPECT_FLOAT_EQ(technique->GetVariable("BladeHeights")->GetVector().x, 13.0f) << name;
        EXPECT_FLOAT_EQ(technique->GetVariable("BladeHeights")->GetVector().y, 17.0f) << name;
        EXPECT_FLOAT_EQ(technique->GetVariable("BottomColor")->GetVector().z, 0.92f) << name;
        EXPECT_FLOAT_EQ(technique->GetVariable("TopColor")->GetVector().x, 1.0f) << name;
    }
    world.ReleaseScene();
}

} // namespace
