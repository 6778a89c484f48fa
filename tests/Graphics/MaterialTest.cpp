// Materials: maps from the pack, effect choice by the maps present, mix-mode
// metadata, static values and applying passes on a recording device.
#include "EffectLoaderFixture.h"
#include "FoundTextures.h"
#include "Graphics/EffectManager.h"
#include "Graphics/Material.h"
#include "Graphics/TextureCache.h"
#include "MemoryStorage.h"
#include "Scene/Light.h"
#include "Scene/LightList.h"
#include "Scene/Scene.h"
#include "Scene/Scene.pb.h"

#include <cfloat>

namespace {

std::string EffectFile(const std::string& name, const std::vector<std::string>& maps, const char* technique = "First",
                       int passes = 1)
{
    std::string text = "<Effect><Name>" + name + "</Name><Condition>";
    for (const std::string& map : maps)
        text += "<Texture>" + map + "</Texture>";
    text += std::string("</Condition><Technique><Name>") + technique + "</Name>";
    for (int i = 0; i < passes; ++i)
        text += "<Pass/>";
    return text + "</Technique></Effect>";
}

class MaterialTest : public EffectLoaderTest {
protected:
    void SetUp() override
    {
        EffectLoaderTest::SetUp();
        m_Storage.m_Files["A.XML"] = EffectFile("Basic_DL", {"Diffuse", "Light"});
        m_Storage.m_Files["B.XML"] = EffectFile("Basic_D", {"Diffuse"});
        m_Storage.m_Files["C.XML"] =
            "<Effect>\n<Name>MatDiffMix_Meta</Name>\n"
            "<Condition><Texture>Diffuse</Texture></Condition>\n"
            "<Technique><Name>First</Name><Pass>\n"
            "<RenderState State='AlphaRef' Value='<lua>print(Variable.MatDiffMixType)</lua>'/>\n"
            "</Pass></Technique></Effect>\n";
        m_Storage.m_Files["D.XML"] = EffectFile("Omni_DL", {"Diffuse", "Light"}, "OmniPass", 2);
        EffectManager::DeleteInstance();
        EffectManager::Instance(&m_Storage);
    }
    void TearDown() override
    {
        EffectManager::DeleteInstance();
        CDeviceStateManager* state = CDeviceStateManager::Instance();
        for (auto& light : state->m_Lights)
            light.enabled = FALSE;
        state->m_uEnabledLights = 0;
        EffectLoaderTest::TearDown();
    }

    static ScenePack::Material Pack(const std::vector<std::pair<const char*, int>>& maps,
                                    const char* metadata = nullptr)
    {
        ScenePack::Material pack;
        pack.set_name("rock");
        for (auto* colour :
             {pack.mutable_diffuse(), pack.mutable_ambient(), pack.mutable_specular(), pack.mutable_emissive()}) {
            colour->set_r(0.5f);
            colour->set_g(0.5f);
            colour->set_b(0.5f);
            colour->set_a(1);
        }
        pack.set_power(1);
        for (const auto& [kind, modes] : maps) {
            ScenePack::TextureMap* entry = pack.add_texturemap();
            entry->set_typename_(kind);
            entry->set_addressmodes(modes);
            entry->set_texcoordchannel(0);
            entry->add_texture(std::string(kind) + ".png");
        }
        if (metadata)
            pack.set_metadata(metadata);
        return pack;
    }
    std::unique_ptr<Material> Make(const std::vector<std::pair<const char*, int>>& maps, const char* metadata = nullptr)
    {
        return std::make_unique<Material>(Pack(maps, metadata), TextureImages{}, m_Scene);
    }
    static std::vector<std::string> Present(const Material& material) { return material.m_Effect.PresentMapNames(); }

    CMemoryStorage m_Storage;
    FoundTextures m_Scene;
};

TEST_F(MaterialTest, AlphaCombinesOnlyWithAPrecedingMarkedDiffuse)
{
    auto combined = Make({{"Diffuse", 2}, {"Alpha", 0}});
    EXPECT_EQ(std::vector<std::string>{"Diffuse"}, Present(*combined));
    EXPECT_TRUE(combined->m_Effect.m_Slots[MaterialEffect::SlotDiffuseAlpha].present);
    EXPECT_FALSE(combined->m_Effect.m_Slots[MaterialEffect::SlotDiffuse].present);
    EXPECT_TRUE(combined->IsTransparent());

    auto separate = Make({{"Alpha", 0}, {"Diffuse", 2}});
    EXPECT_EQ((std::vector<std::string>{"Diffuse", "Alpha"}), Present(*separate));
    EXPECT_TRUE(separate->IsTransparent());
    EXPECT_FALSE(Make({{"Diffuse", 0}})->IsTransparent());
}

TEST_F(MaterialTest, UnknownMapKindsAreLoggedAndSkipped)
{
    CLogMark mark;
    auto material = Make({{"Specular", 0}, {"Projection", 0}, {"Bogus", 0}, {"Light", 0}});
    EXPECT_EQ(std::vector<std::string>{"Light"}, Present(*material));
    EXPECT_NE(std::string::npos, mark.Text().find("ERROR: material rock, unknown map id Specular\n"));
    EXPECT_NE(std::string::npos, mark.Text().find("ERROR: material rock, unknown map id Bogus\n"));
}

TEST_F(MaterialTest, DefaultsForCullingAndAlphaReference)
{
    EXPECT_TRUE(Material().m_bTwoSided);
    auto material = Make({{"Diffuse", 0}});
    EXPECT_FALSE(material->m_bTwoSided);
    EXPECT_EQ(0, material->m_iAlphaRef);
    ASSERT_EQ(S_OK, material->Apply(&m_Device, 0));
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_CCW), CDeviceStateManager::Instance()->GetRenderState(D3DRS_CULLMODE));
    EXPECT_EQ(0u, CDeviceStateManager::Instance()->GetRenderState(D3DRS_ALPHAREF));
}

TEST_F(MaterialTest, EffectIsChosenByTheMapsPresent)
{
    auto diffuseLight = Make({{"Diffuse", 0}, {"Light", 0}});
    diffuseLight->Update();
    EXPECT_EQ("Basic_DL", diffuseLight->m_Effect.m_Effect.GetName());
    EXPECT_TRUE(diffuseLight->m_Effect.IsReady());
    EXPECT_FALSE(diffuseLight->m_bChanged);

    CLogMark mark;
    auto withBump = Make({{"Diffuse", 0}, {"Light", 0}, {"Bump", 0}});
    EXPECT_EQ(E_FAIL, withBump->Apply(&m_Device, 0));
    EXPECT_FALSE(withBump->m_Effect.IsReady());
    EXPECT_NE(std::string::npos,
              mark.Text().find("rock: FAILED to find suitable effect \"Basic.*\" with maps: Diffuse Bump Light\n"));
}

TEST_F(MaterialTest, DiffuseMixModeFeedsStaticValues)
{
    const struct {
        const char* metadata;
        int type, index;
    } cases[] = {{R"({"diffuseMixMode": "SCREEN", "diffuseMixIndex": 2})", 5, 2},
                 {R"({"diffuseMixMode": "ADD"})", 3, 0},
                 {R"({"diffuseMixMode": "SPARKLE", "diffuseMixIndex": 1.9})", 1, 1}};
    for (const auto& c : cases) {
        auto material = Make({{"Diffuse", 0}}, c.metadata);
        material->Update();
        EXPECT_EQ("MatDiffMix_Meta", material->m_Effect.m_Effect.GetName()) << c.metadata;
        EXPECT_EQ(c.type, material->m_StaticValues["MatDiffMixType"].value) << c.metadata;
        EXPECT_EQ(c.index, material->m_StaticValues["MatDiffMixIndex"].value) << c.metadata;
        EXPECT_TRUE(material->m_StaticValues["MatDiffMixType"].isStatic);
    }
    auto plain = Make({{"Diffuse", 0}}, R"({"other": 1})");
    plain->Update();
    EXPECT_EQ("Basic_D", plain->m_Effect.m_Effect.GetName());
    EXPECT_TRUE(plain->m_StaticValues.empty());
}

// Metadata comes from the pack: a broken string or a key of the wrong type is
// logged and read as absent or 0, never thrown out of scene loading.
TEST_F(MaterialTest, BadMetadataIsLoggedNotThrown)
{
    CLogMark mark;
    std::unique_ptr<Material> broken;
    ASSERT_NO_THROW(broken = Make({{"Diffuse", 0}}, R"({"diffuseMixMode": )"));
    broken->Update();
    EXPECT_EQ("Basic_D", broken->m_Effect.m_Effect.GetName());
    EXPECT_TRUE(broken->m_Metadata.is_null());

    auto text = Make({{"Diffuse", 0}}, R"({"diffuseMixMode": "ADD", "diffuseMixIndex": "1"})");
    ASSERT_NO_THROW(text->Update());
    EXPECT_EQ(3, text->m_StaticValues["MatDiffMixType"].value);
    EXPECT_EQ(0, text->m_StaticValues["MatDiffMixIndex"].value);
    EXPECT_NE(std::string::npos, mark.Text().find(": metadata is not valid JSON, ignored\n"));
    EXPECT_NE(std::string::npos, mark.Text().find("Error: diffuseMixIndex of material "));
}

TEST_F(MaterialTest, StaticValueChangesMarkTheMaterial)
{
    Material material;
    material.m_bChanged = false;
    material.SetStaticValue("MatDiffMixType", 0);
    EXPECT_FALSE(material.m_bChanged); // not static yet
    material.m_StaticValues["MatDiffMixType"].isStatic = true;
    material.SetStaticValue("MatDiffMixType", 0);
    EXPECT_FALSE(material.m_bChanged);
    material.SetStaticValue("MatDiffMixType", 4);
    EXPECT_TRUE(material.m_bChanged);
    EXPECT_NE(nullptr, material.m_StaticValues["MatDiffMixType"].variable);
}

TEST_F(MaterialTest, OmniPassDrawsAmbientThenEachLight)
{
    auto material = Make({{"Diffuse", 0}, {"Light", 0}});
    material->m_Effect.m_sEffectPattern = "Omni.*";
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    for (int slot : {0, 3, 5}) {
        state->m_Lights[slot].enabled = TRUE;
        state->m_Lights[slot].light.Type = D3DLIGHT_POINT;
    }
    state->m_uEnabledLights = 3;
    material->Update();
    ASSERT_TRUE(material->m_Effect.m_bOmniPass);
    ASSERT_TRUE(material->m_Effect.m_bHasAmbient);
    // One ambient pass (Basic_DL), then two passes for each of three lights.
    ASSERT_EQ(7, material->m_Effect.GetPassCount());
    for (int pass = 0; pass < 7; ++pass) {
        ASSERT_EQ(S_OK, material->Apply(&m_Device, pass)) << pass;
        EXPECT_EQ(pass == 0 ? static_cast<DWORD>(TRUE) : static_cast<DWORD>(FALSE),
                  state->GetRenderState(D3DRS_ZWRITEENABLE))
            << pass;
        EXPECT_EQ(pass == 0, state->GetRenderState(D3DRS_DEPTHBIAS) == 0) << pass;
    }
}

TEST_F(MaterialTest, LightPassWithoutALightDrawsNothing)
{
    auto material = Make({{"Diffuse", 0}, {"Light", 0}});
    material->m_Effect.m_sEffectPattern = "Omni.*";
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    state->m_Lights[2].enabled = TRUE;
    state->m_Lights[2].light.Type = D3DLIGHT_DIRECTIONAL;
    state->m_uEnabledLights = 1;
    material->Update();
    ASSERT_TRUE(material->m_Effect.m_bOmniPass);
    EXPECT_EQ(3, material->m_Effect.GetPassCount());
    EXPECT_EQ(S_OK, material->Apply(&m_Device, 1));
    // The light went away after the pass count was taken.
    state->m_Lights[2].enabled = FALSE;
    CLogMark mark;
    EXPECT_EQ(S_FALSE, material->Apply(&m_Device, 1));
    EXPECT_NE(std::string::npos, mark.Text().find("can't find any light source for material rock"));
}

TEST_F(MaterialTest, CopiesKeepTheirMapsUnderANewName)
{
    auto source = Make({{"Diffuse", 0}, {"Light", 0}});
    source->Update();
    Material copy(*source, "rock-copy");
    EXPECT_EQ("rock-copy", copy.m_sName);
    EXPECT_TRUE(copy.m_bChanged);
    EXPECT_EQ(Present(*source), Present(copy));
    EXPECT_EQ(&copy.m_Effect.m_Diffuse, copy.m_Effect.m_Slots[MaterialEffect::SlotDiffuse].map);
    EXPECT_EQ(&copy, copy.m_Effect.m_pOwner);
    EXPECT_EQ(S_OK, copy.Apply(&m_Device, 0));
}

TEST_F(MaterialTest, LightArraysFollowTheSceneLights)
{
    ScenePack::Light pack;
    pack.mutable_object()->set_name("lamp");
    std::vector<std::unique_ptr<Light>> lights;
    LightList list;
    for (int i = 0; i < 2; ++i) {
        lights.push_back(std::make_unique<Light>(pack));
        D3DXMatrixTranslation(&lights.back()->m_mWorld, 1.0f + i, 2, 3);
        lights.back()->m_fLoadedRange = 10; // smoothing left untuned at 0
        list.m_Applied.push_back(lights.back().get());
    }
    CDeviceStateManager::Instance()->m_pCurrentLightList = &list;
    auto material = Make({{"Diffuse", 0}});
    material->Update();
    Technique* technique = material->m_Effect.GetTechnique();
    ASSERT_NE(nullptr, technique);
    EffectVariablePtr positions = technique->GetVariable("LightPosition");
    positions->SetCapacity(8);
    positions->SetVectorArray(nullptr, 0);
    EffectVariablePtr shader = technique->GetVariable("ShaderLightParameters");
    shader->SetCapacity(1);
    shader->SetVectorArray(nullptr, 0);
    EffectVariablePtr ranges = technique->GetVariable("LightRangeValues");
    ranges->SetCapacity(1);
    ranges->SetVectorArray(nullptr, 0);
    CLogMark mark;
    ASSERT_EQ(S_OK, material->Apply(&m_Device, 0));
    CDeviceStateManager::Instance()->m_pCurrentLightList = nullptr;

    ASSERT_EQ(8u, positions->GetVectorCount());
    EXPECT_EQ(2.0f, positions->GetVectorArray()[1].x);
    EXPECT_EQ(1.0f, positions->GetVectorArray()[1].w);
    EXPECT_EQ(FLT_MAX, positions->GetVectorArray()[7].x);
    EXPECT_EQ(0.0f, positions->GetVectorArray()[7].w);
    ASSERT_EQ(1u, shader->GetVectorCount());
    const EffectVector4 parameters = shader->GetVectorArray()[0];
    EXPECT_TRUE(std::isfinite(parameters.y) && std::isfinite(parameters.z));
    EXPECT_EQ(1u, ranges->GetVectorCount());
    EXPECT_NE(std::string::npos, mark.Text().find("constant float4 vector array too big (2 > 1)"));
    EXPECT_EQ(std::string::npos, mark.Text().find("ShaderLightParameters"));
}

TEST_F(MaterialTest, EngineValuesFollowTheTechniqueThroughNewVariablesAndReloads)
{
    // The engine's values are looked up once per technique: a variable the
    // technique gains later, and the technique an effect reload puts in the
    // same place, still get them; the replaced technique's variables do not.
    auto material = Make({{"Diffuse", 0}});
    material->Update();
    Technique* technique = material->m_Effect.GetTechnique();
    ASSERT_NE(nullptr, technique);
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    D3DXMATRIX world;
    state->SetTransform(D3DTS_WORLD, D3DXMatrixTranslation(&world, 1, 2, 3));
    ASSERT_EQ(S_OK, material->Apply(&m_Device, 0));
    EffectVariablePtr before = technique->GetVariable("WorldMatrix"); // gained after the first draw
    ASSERT_EQ(S_OK, material->Apply(&m_Device, 0));
    EXPECT_EQ(1.0f, before->GetMatrix()._14); // transposed: the translation in the last column
    EXPECT_EQ(3.0f, before->GetMatrix()._34);

    auto reloaded = std::make_shared<Effect>(material->m_Effect.m_Effect);
    material->OnEffectsUpdated(reloaded);
    state->SetTransform(D3DTS_WORLD, D3DXMatrixTranslation(&world, 4, 5, 6));
    ASSERT_EQ(S_OK, material->Apply(&m_Device, 0));
    Technique* replacement = material->m_Effect.GetTechnique();
    ASSERT_NE(nullptr, replacement);
    EffectVariablePtr after = replacement->GetVariable("WorldMatrix");
    ASSERT_NE(before, after);
    ASSERT_EQ(S_OK, material->Apply(&m_Device, 0));
    EXPECT_EQ(4.0f, after->GetMatrix()._14);
    EXPECT_EQ(6.0f, after->GetMatrix()._34);
    EXPECT_EQ(1.0f, before->GetMatrix()._14);
    D3DXMatrixIdentity(&world);
    state->SetTransform(D3DTS_WORLD, &world);
}

TEST_F(MaterialTest, SceneLoaderBuildsMaterialsThroughTheHook)
{
    InstallSceneMaterials();
    ASSERT_TRUE(Scene::Materials.create);
    const ScenePack::Material pack = Pack({{"Alpha", 0}});
    // Without a device nothing loads; the material is still made, opaque.
    Scene scene;
    std::shared_ptr<Material> made = Scene::Materials.create(pack, {}, scene);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ("rock", made->m_sName);
    EXPECT_FALSE(made->IsTransparent());
    EXPECT_EQ(0u, scene.m_Textures.GetCount());
    Scene::Materials = {};
}

TEST_F(MaterialTest, MetaEffectsCompileOncePerSetOfValues)
{
    EffectManager* manager = EffectManager::Instance();
    auto first = Make({{"Diffuse", 0}}, R"({"diffuseMixMode": "ADD"})");
    ASSERT_EQ(S_OK, first->Apply(&m_Device, 0));
    EXPECT_EQ(3u, CDeviceStateManager::Instance()->GetRenderState(D3DRS_ALPHAREF));
    EXPECT_NE(nullptr, manager->FindCompiledMetaEffect("C.XML", {{"MatDiffMixType", 3}}));
    EXPECT_EQ(nullptr, manager->FindCompiledMetaEffect("C.XML", {{"MatDiffMixType", 5}}));

    auto second = Make({{"Diffuse", 0}}, R"({"diffuseMixMode": "ADD"})");
    ASSERT_EQ(S_OK, second->Apply(&m_Device, 0));
    EXPECT_EQ(nullptr, manager->FindCompiledMetaEffect("C.XML", {{"MatDiffMixType", 5}}));
    auto third = Make({{"Diffuse", 0}}, R"({"diffuseMixMode": "SCREEN"})");
    ASSERT_EQ(S_OK, third->Apply(&m_Device, 0));
    EXPECT_EQ(5u, CDeviceStateManager::Instance()->GetRenderState(D3DRS_ALPHAREF));
    EXPECT_NE(nullptr, manager->FindCompiledMetaEffect("C.XML", {{"MatDiffMixType", 5}}));
}

} // namespace
