// Lights from the pack, their placement, and the per-frame step that puts at
// most eight enabled lights on the device with their indices.
#include "SceneTestSupport.h"

#include "FakeDeviceState.h"

#include "Scene/Light.h"
#include "Scene/LightList.h"

#include <memory>

namespace {

ScenePack::Light MakePackLight(const std::string& name, ScenePack::Light::Type type)
{
    ScenePack::Scene scene;
    ScenePack::Light* light = PackWriter::AddLight(scene, name, type, D3DXCOLOR(1, 0.5f, 0.25f, 1),
                                                   D3DXCOLOR(0.1f, 0.2f, 0.3f, 0.4f), D3DXCOLOR(0, 0, 0, 1));
    PackWriter::AddMatrixFrame(*light->mutable_object(), 0, Translation(1, 2, 3));
    light->set_range(1600);
    light->set_falloff(2);
    light->set_attenconst(0.01f);
    light->set_attenlinear(0.000025f);
    light->set_attenquad(0.000003125f);
    light->set_theta(0.5f);
    light->set_phi(0.9f);
    light->add_excludedobject("Rock01");
    return *light;
}

TEST(Light, KindsTakeTheirOwnParameters)
{
    struct {
        ScenePack::Light::Type type;
        D3DLIGHTTYPE d3dType;
        float range, attenuation0, theta;
    } const cases[] = {
        {ScenePack::Light::POINT, D3DLIGHT_POINT, 1600, 0.01f, 0},
        {ScenePack::Light::SPOT, D3DLIGHT_SPOT, 1600, 0.01f, 0.5f},
        {ScenePack::Light::DIRECTIONAL, D3DLIGHT_DIRECTIONAL, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Light light(MakePackLight("Lamp", c.type));
        EXPECT_EQ(light.GetType(), Object::TYPE_LIGHT);
        EXPECT_EQ(light.m_Light.Type, c.d3dType);
        EXPECT_EQ(light.m_Light.Range, c.range);
        EXPECT_EQ(light.m_fLoadedRange, c.range);
        EXPECT_EQ(light.m_Light.Attenuation0, c.attenuation0);
        EXPECT_EQ(light.m_Light.Theta, c.theta);
        EXPECT_EQ(light.m_Light.Diffuse.g, 0.5f);
        EXPECT_EQ(light.m_Light.Specular.a, 0.4f);
        EXPECT_EQ(light.m_ExcludedObjects, std::vector<std::string>{"Rock01"});
        EXPECT_FALSE(light.m_bEnabled);
    }
}

TEST(Light, EnabledLightShinesAlongItsLocalMinusZ)
{
    Light spot(MakePackLight("Spot", ScenePack::Light::SPOT));
    spot.SetLocalMatrix(Identity());
    spot.UpdateTransform(Translation(0, 0, 50));
    // Disabled: not moved.
    EXPECT_EQ(spot.GetPosition()->z, 0);
    EXPECT_EQ(spot.m_Light.Direction.z, 0);

    spot.m_bEnabled = true;
    spot.UpdateTransform(Translation(0, 0, 50));
    EXPECT_EQ(spot.m_Light.Position.z, 50);
    EXPECT_EQ(spot.m_Light.Direction.x, 0);
    EXPECT_EQ(spot.m_Light.Direction.y, 0);
    EXPECT_EQ(spot.m_Light.Direction.z, -1);

    D3DXMATRIX pitch;
    D3DXMatrixRotationX(&pitch, D3DX_PI / 2); // local z turns to world -y
    spot.UpdateTransform(pitch);
    EXPECT_NEAR(spot.m_Light.Direction.y, 1, 1e-6f);
}

class LightListTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetSceneDeviceState(&m_Device);
        for (int i = 0; i < 10; ++i) {
            m_Lights.push_back(
                std::make_unique<Light>(MakePackLight("Lamp" + std::to_string(i), ScenePack::Light::POINT)));
            m_Lights.back()->m_bEnabled = true;
            m_Lights.back()->SetLocalMatrix(Translation(float(i), 0, 0));
            m_Lights.back()->UpdateTransform(Identity());
        }
    }
    void TearDown() override { SetSceneDeviceState(nullptr); }

    LightList MakeList()
    {
        LightList list;
        for (auto& light : m_Lights)
            list.m_Lights.push_back(light.get());
        return list;
    }

    FakeDeviceState m_Device;
    std::vector<std::unique_ptr<Light>> m_Lights;
};

TEST_F(LightListTest, AtMostEightEnabledLightsReachTheDevice)
{
    m_Lights[2]->m_bEnabled = false;
    LightList list = MakeList();
    list.Apply();
    EXPECT_EQ(m_Device.m_pCurrentList, &list);
    ASSERT_EQ(list.m_Applied.size(), 8u);
    // Lamp2 is skipped and keeps its old index; Lamp9, the ninth enabled one, is left off.
    const int expectedIndex[] = {0, 1, -1, 2, 3, 4, 5, 6, 7, -1};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(m_Lights[i]->m_nIndex, expectedIndex[i]) << i;
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(m_Device.m_Enabled[i]);
        EXPECT_EQ(m_Device.m_Lights[i].Position.x, float(i < 2 ? i : i + 1));
    }
}

TEST_F(LightListTest, EachFrameSwitchesOffThenOnAgain)
{
    LightList list = MakeList();
    list.m_Lights.resize(2);
    list.Apply();
    EXPECT_EQ(m_Device.m_Calls, (std::vector<std::string>{"SetLight 0", "On 0", "SetLight 1", "On 1"}));

    m_Device.m_Calls.clear();
    m_Lights[0]->m_bEnabled = false;
    list.Apply();
    EXPECT_EQ(m_Device.m_Calls, (std::vector<std::string>{"Off 0", "Off 1", "SetLight 0", "On 0"}));
    EXPECT_EQ(m_Lights[1]->m_nIndex, 0);
    EXPECT_FALSE(m_Device.m_Enabled[1]);
}

TEST_F(LightListTest, FailingDeviceCallsLeaveTheCacheAlone)
{
    LightList list = MakeList();
    list.m_Lights.resize(1);
    m_Device.m_bFail = true;
    list.Apply();
    EXPECT_FALSE(m_Device.m_Enabled[0]);
    EXPECT_EQ(m_Device.m_Lights[0].Range, 0);
    EXPECT_EQ(list.m_Applied.size(), 1u);
}

} // namespace
