// The scene's tunable parameters: light keys below "Scene." under sanitised
// names, the on/off switch and renumbering, values from a tuning file taking
// effect at binding, material values of the authored mix effect (bump
// materials renamed to "BumpMaterials."), and re-binding after a reload.
#include "AuthoredEffectsFixture.h"
#include "FoundTextures.h"
#include "Graphics/Material.h"
#include "Scene/Light.h"
#include "Scene/LightList.h"
#include "Scene/Scene.h"
#include "Scene/Scene.pb.h"
#include "Utils/TuningControl/Leaf.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/TuningControl.h"

#include "PackWriter.h"

#include <functional>

namespace {

// Counts the reload notifications that reach it.
class CountingScene : public Scene {
public:
    void OnEffectsUpdated(std::shared_ptr<Effect>& effect) override
    {
        ++m_iNotified;
        Scene::OnEffectsUpdated(effect);
    }
    int m_iNotified = 0;
};

class SceneTuningTest : public AuthoredEffectsFixture {
protected:
    void SetUp() override
    {
        AuthoredEffectsFixture::SetUp();
        m_pScene = std::make_unique<CountingScene>();
    }
    void TearDown() override
    {
        m_pScene.reset();
        AuthoredEffectsFixture::TearDown();
    }

    // A point light as the pack gives it, added to the scene (which enables it).
    Light* AddLight(const std::string& name)
    {
        ScenePack::Scene pack;
        ScenePack::Light* message =
            PackWriter::AddLight(pack, name, ScenePack::Light::POINT, D3DXCOLOR(1, 0.5f, 0.25f, 1),
                                 D3DXCOLOR(0.1f, 0.2f, 0.3f, 1), D3DXCOLOR(0, 0, 0, 1));
        message->set_range(1600);
        message->set_attenconst(0.01f);
        message->set_attenlinear(0.002f);
        message->set_attenquad(0.0003f);
        auto* light = new Light(*message);
        EXPECT_TRUE(m_pScene->AddObject(light));
        return light;
    }

    // A material with two diffuse maps and a mix mode: the authored mix
    // effect, whose "MixAmount" parameter feeds MixParams.
    std::shared_ptr<Material> AddMixMaterial(const std::string& name)
    {
        ScenePack::Material pack;
        pack.set_name(name);
        for (const char* kind : {"Diffuse", "Diffuse2"}) {
            ScenePack::TextureMap* map = pack.add_texturemap();
            map->set_typename_(kind);
            map->set_texcoordchannel(0);
            map->add_texture(std::string(kind) + ".png");
        }
        pack.set_metadata(R"({"diffuseMixMode": "ADD"})");
        auto material = std::make_shared<Material>(pack, TextureImages{}, m_Textures);
        m_pScene->m_Materials[name] = material;
        return material;
    }

    static EffectVector4 MixParams(Material& material)
    {
        Technique* technique = material.m_Effect.GetTechnique();
        EXPECT_NE(technique, nullptr);
        return technique ? technique->GetVariable("MixParams")->GetVector() : EffectVector4{};
    }

    float Value(const std::string& name) { return m_Tuning.GetPath().GetLeaf(name)->GetFirstValue().m_fCurrent; }
    // What the panel does: store the value, then announce it.
    void Set(const std::string& name, float value)
    {
        m_Tuning.GetPath().GetLeaf(name)->GetFirstValue().m_fCurrent = value;
        m_Tuning.SetValue(name, value);
    }

    FoundTextures m_Textures;
    TuningControl m_Tuning;
    std::unique_ptr<CountingScene> m_pScene;
};

TEST_F(SceneTuningTest, LightParametersStartFromThePackUnderSanitisedNames)
{
    AddLight("Lamp Post.01");
    m_pScene->InitTuning(&m_Tuning, "Scene.");

    const struct {
        const char* key;
        float value;
    } cases[] = {
        {"AttenuationConst", 0.01f},
        {"AttenuationLinear", 0.002f},
        {"AttenuationQuadratic", 0.0003f},
        {"Range", 1600},
        {"Enable", 1},
        {"ShaderAttenuationSmooth", 0},
        {"Color.r", 1},
        {"Color.g", 0.5f},
        {"Color.b", 0.25f},
    };
    for (const auto& c : cases) {
        const std::string name = std::string("Scene.Lamp_Post_01.") + c.key;
        ASSERT_TRUE(m_Tuning.Exists(name)) << name;
        TuningControl::CLeaf* leaf = m_Tuning.GetPath().GetLeaf(name);
        EXPECT_EQ(leaf->GetFirstValue().m_fCurrent, c.value) << name;
        EXPECT_FALSE(leaf->IsHidden()) << name;
        EXPECT_TRUE(leaf->GetFirstValue().m_bUsed) << name;
    }
    EXPECT_FALSE(m_Tuning.Exists("Scene.Lamp Post.01.Range"));
    EXPECT_FALSE(m_Tuning.Exists("Scene.Lamp_Post.01.Range"));
}

TEST_F(SceneTuningTest, ChangedParametersReachTheLight)
{
    Light* light = AddLight("Lamp Post.01");
    m_pScene->InitTuning(&m_Tuning, "Scene.");

    const struct {
        const char* key;
        float value;
        std::function<float(const Light&)> read;
    } cases[] = {
        {"AttenuationConst", 0.5f, [](const Light& l) { return l.m_Light.Attenuation0; }},
        {"AttenuationLinear", 0.25f, [](const Light& l) { return l.m_Light.Attenuation1; }},
        {"AttenuationQuadratic", 0.125f, [](const Light& l) { return l.m_Light.Attenuation2; }},
        {"Range", 40, [](const Light& l) { return l.m_fLoadedRange; }},
        {"ShaderAttenuationSmooth", 3, [](const Light& l) { return l.m_fShaderAttenuationSmooth; }},
    };
    for (const auto& c : cases) {
        Set(std::string("Scene.Lamp_Post_01.") + c.key, c.value);
        EXPECT_EQ(c.read(*light), c.value) << c.key;
    }

    // One colour drives diffuse and specular alike, opaque.
    const struct {
        const char* key;
        float D3DCOLORVALUE::*channel;
    } channels[] = {{"Color.r", &D3DCOLORVALUE::r}, {"Color.g", &D3DCOLORVALUE::g}, {"Color.b", &D3DCOLORVALUE::b}};
    for (const auto& c : channels) {
        Set(std::string("Scene.Lamp_Post_01.") + c.key, 0.75f);
        EXPECT_EQ(light->m_Light.Diffuse.*c.channel, 0.75f) << c.key;
        EXPECT_EQ(light->m_Light.Specular.*c.channel, 0.75f) << c.key;
    }
    EXPECT_EQ(light->m_Light.Specular.a, 1.0f);
    EXPECT_EQ(light->m_Light.Diffuse.a, 1.0f);
}

TEST_F(SceneTuningTest, EnableSwitchesTheLightAndRenumberingFollows)
{
    Light* lights[] = {AddLight("A"), AddLight("B"), AddLight("C")};
    m_pScene->InitTuning(&m_Tuning, "Scene.");
    auto indices = [&] { return std::vector<int>{lights[0]->m_nIndex, lights[1]->m_nIndex, lights[2]->m_nIndex}; };

    Set("Scene.B.Enable", 0);
    EXPECT_FALSE(lights[1]->m_bEnabled);
    m_pScene->RenumberLights();
    EXPECT_EQ(indices(), (std::vector<int>{0, -1, 1}));

    Set("Scene.B.Enable", 1);
    EXPECT_TRUE(lights[1]->m_bEnabled);
    EXPECT_EQ(indices(), (std::vector<int>{0, -1, 1})) << "numbers change only when the lights are renumbered";
    m_pScene->RenumberLights();
    EXPECT_EQ(indices(), (std::vector<int>{0, 1, 2}));

    Set("Scene.C.Enable", 0.4f); // not above one half: off
    EXPECT_FALSE(lights[2]->m_bEnabled);
}

TEST_F(SceneTuningTest, ValuesFromTheTuningFileTakeEffectAtBinding)
{
    Light* light = AddLight("Lamp");
    std::shared_ptr<Material> rock = AddMixMaterial("Bump_Rock_01");
    ASSERT_TRUE(m_Tuning.LoadFromText("Scene.Lamp.Range 250\n"
                                      "Scene.Lamp.Enable 0\n"
                                      "Scene.Lamp.Color.g 0.2\n"
                                      "Scene.Lamp.ShaderAttenuationSmooth 6\n"
                                      "BumpMaterials.Rock.MixAmount 0.4\n"));
    m_pScene->InitTuning(&m_Tuning, "Scene.");

    EXPECT_EQ(light->m_fLoadedRange, 250.0f);
    EXPECT_FALSE(light->m_bEnabled);
    EXPECT_EQ(light->m_fShaderAttenuationSmooth, 6.0f);
    EXPECT_EQ(light->m_Light.Diffuse.g, 0.2f);
    EXPECT_EQ(light->m_Light.Specular.g, 0.2f);
    EXPECT_EQ(light->m_Light.Diffuse.r, 1.0f); // not in the file: from the pack
    EXPECT_EQ(light->m_Light.Attenuation0, 0.01f); // likewise
    EXPECT_EQ(Value("Scene.Lamp.AttenuationConst"), 0.01f);
    EXPECT_EQ(MixParams(*rock).x, 0.4f);
    EXPECT_EQ(MixParams(*rock).w, 0.4f);
}

TEST_F(SceneTuningTest, MaterialValuesOfBumpMaterialsAppearUnderBumpMaterials)
{
    std::shared_ptr<Material> rock = AddMixMaterial("Bump_Rock_01");
    std::shared_ptr<Material> moss = AddMixMaterial("Moss Stone");
    std::shared_ptr<Material> lower = AddMixMaterial("bump_Bark_02");
    m_pScene->InitTuning(&m_Tuning, "Scene.");
    ASSERT_EQ(rock->m_Effect.m_Effect.GetName(), "MatDiffMix_Diffuse");

    EXPECT_TRUE(m_Tuning.Exists("BumpMaterials.Rock.MixAmount"));
    EXPECT_TRUE(m_Tuning.Exists("BumpMaterials.Bark.MixAmount"));
    EXPECT_TRUE(m_Tuning.Exists("Scene.Materials.Moss_Stone.MixAmount"));
    EXPECT_FALSE(m_Tuning.Exists("BumpMaterials.Moss.MixAmount"));
    // The old name stays in the tree, hidden, and no longer drives the material.
    EXPECT_TRUE(m_Tuning.GetPath().GetLeaf("Scene.Materials.Bump_Rock_01.MixAmount")->IsHidden());

    Set("BumpMaterials.Rock.MixAmount", 0.75f);
    EXPECT_EQ(MixParams(*rock).x, 0.75f);
    EXPECT_EQ(MixParams(*rock).z, 0.75f);
    EXPECT_EQ(MixParams(*moss).x, 0.0f);
    Set("Scene.Materials.Bump_Rock_01.MixAmount", 0.5f);
    EXPECT_EQ(MixParams(*rock).x, 0.75f);

    Set("Scene.Materials.Moss_Stone.MixAmount", 0.3f);
    EXPECT_EQ(MixParams(*moss).y, 0.3f);
    Set("BumpMaterials.Bark.MixAmount", 0.6f);
    EXPECT_EQ(MixParams(*lower).x, 0.6f);
    EXPECT_EQ(MixParams(*rock).x, 0.75f);
}

TEST_F(SceneTuningTest, ReloadedEffectsReapplyValuesAndBindNewMaterials)
{
    std::shared_ptr<Effect> effect;
    // Unbound, a reload changes nothing.
    EffectManager::Instance()->NotifyObservers(effect);
    EXPECT_EQ(m_pScene->m_iNotified, 1);
    EXPECT_FALSE(m_Tuning.Exists("Scene.Materials.Rock.MixAmount"));

    Light* light = AddLight("Lamp");
    m_pScene->InitTuning(&m_Tuning, "Scene.");
    m_pScene->InitTuning(&m_Tuning, "Scene.");
    std::shared_ptr<Material> rock = AddMixMaterial("Rock");
    light->m_fLoadedRange = 5;
    EXPECT_FALSE(m_Tuning.Exists("Scene.Materials.Rock.MixAmount"));

    EffectManager::Instance()->NotifyObservers(effect);
    EXPECT_EQ(m_pScene->m_iNotified, 2) << "bound twice, told once";
    EXPECT_EQ(light->m_fLoadedRange, 1600.0f);
    ASSERT_TRUE(m_Tuning.Exists("Scene.Materials.Rock.MixAmount"));
    Set("Scene.Materials.Rock.MixAmount", 0.9f);
    EXPECT_EQ(MixParams(*rock).x, 0.9f);
}

TEST_F(SceneTuningTest, AGoneSceneIsNoLongerToldNorTuned)
{
    std::shared_ptr<Effect> effect;
    AddLight("Lamp");
    m_pScene->InitTuning(&m_Tuning, "Scene.");
    m_pScene.reset();
    EffectManager::Instance()->NotifyObservers(effect); // would reach freed memory if still listed
    // The tree outlives the scene: its light callbacks must not reach the freed light.
    for (const char* key : {"Range", "Enable", "AttenuationConst", "ShaderAttenuationSmooth", "Color.r"})
        Set(std::string("Scene.Lamp.") + key, 0.5f);
    m_Tuning.ApplyAll();
}

} // namespace
