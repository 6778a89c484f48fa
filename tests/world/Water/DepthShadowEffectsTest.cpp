// The "ProjectionDepthShadows" effects drawn headless: a material whose
// pattern asks for the family draws its diffuse map over its light map, and
// once the leaves pass takes it over ("ProjectionDepthShadows_Leaves.*") the
// wind's waves move its vertices.
#include "LakeScene.h"

#include "Graphics/Material.h"
#include "LeavesSetup.h"
#include "Scene/Mesh.h"

namespace {
using namespace laketest;

constexpr UINT kWidth = 160, kHeight = 120;

// Position, normal and two texture coordinates: the map's and the light map's.
struct LitVertex {
    float x, y, z, nx, ny, nz, u, v, lu, lv;
};

// An upright square of 2 x 2 m at the origin facing the camera 6 m in front of it.
ScenePack::Scene GrassPack()
{
    ScenePack::Scene pack;
    PackWriter::AddTextureImage(pack, "Green.png", UniformPng(40, 200, 60));
    PackWriter::AddTextureImage(pack, "Grey.png", UniformPng(128, 128, 128));
    ScenePack::Material* foliage =
        PackWriter::AddMaterial(pack, "Foliage", D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(0, 0, 0, 1),
                                D3DXCOLOR(0, 0, 0, 1), 1, true);
    PackWriter::AddTextureMap(*foliage, "Diffuse", 0, {"Green.png"});
    PackWriter::AddTextureMap(*foliage, "Light", 1, {"Grey.png"});
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    auto* grass = PackWriter::AddGeomObject(pack, "Grass01", "");
    PackWriter::AddMatrixFrame(*grass->mutable_object(), 0, identity);
    const LitVertex vertices[] = {{-1, 0, 0, 0, -1, 0, 0, 1, 0, 0},
                                  {1, 0, 0, 0, -1, 0, 1, 1, 0, 0},
                                  {1, 0, 2, 0, -1, 0, 1, 0, 0, 0},
                                  {-1, 0, 2, 0, -1, 0, 0, 0, 0, 0}};
    PackWriter::AddMesh(*PackWriter::AddMeshFrame(*grass, 0), "Foliage", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2,
                        vertices, sizeof(vertices), 4, {0, 1, 2, 0, 2, 3});
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3, 4.0f / 3, 0.5f, 100);
    auto* camera = PackWriter::AddCamera(pack, "Camera01", projection);
    PackWriter::AddMatrixFrame(*camera->mutable_object(), 0, LookAtPlacement({0, -6, 1}, {0, 0, 1}));
    return pack;
}

class DepthShadowEffectsTest : public LakeDeviceTest {
protected:
    DepthShadowEffectsTest()
        : LakeDeviceTest(kWidth, kHeight)
    {
    }

    void ReleaseWorld() override { m_pLeaves.reset(); }

    void SetUp() override
    {
        LakeDeviceTest::SetUp();
        LoadScene(GrassPack());
        m_pMaterial = m_pScene->FindGeomObject("Grass01")->m_Meshes[0]->m_pMaterial;
        m_pMaterial->m_Effect.m_sEffectPattern = "ProjectionDepthShadows.*";
        m_pMaterial->m_bChanged = true;
        m_pMaterial->Update();
    }

    // The frame with the scene, or with the leaves pass when the leaves took the grass.
    std::vector<DWORD> DrawFrame()
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        m_pDevice->BeginScene();
        m_pScene->m_pCurrentCamera->Apply();
        m_pScene->Update();
        if (m_pLeaves)
            m_pLeaves->DrawLeaves(LeavesFogSettings{});
        m_pDevice->EndScene();
        return ReadTarget();
    }

    // The grass's right edge on the middle row: the first dark column from the centre.
    int RightEdge(const std::vector<DWORD>& pixels) const
    {
        int x = int(kWidth) / 2;
        while (x < int(kWidth) && Green(Pixel(pixels, x, int(kHeight) / 2)) > 50)
            ++x;
        return x;
    }

    // The leaves pass takes the grass with the tuning text's waves.
    void SetUpLeaves(const std::string& waves)
    {
        WriteFile("Leaves.txt", "[Grass]\nGrass01\n");
        ASSERT_TRUE(m_Tuning.LoadFromText("Leaves.Grass.WaveFrequency 1\nLeaves.Grass.Wind.MaxScale 1\n"
                                          "Leaves.Grass.Wind.MinScale 1\n" +
                                          waves + "\n"));
        m_pLeaves = std::make_unique<CLeavesSetup>(*m_pScene, m_Tuning);
        m_pLeaves->SetupLeaves(true);
        ASSERT_EQ(m_pLeaves->m_pLeaves->m_Leaves.size(), 1u);
        EXPECT_EQ(m_pMaterial->m_Effect.m_sEffectPattern, "ProjectionDepthShadows_Leaves.*");
    }

    TuningControl m_Tuning;
    Material* m_pMaterial = nullptr;
    std::unique_ptr<CLeavesSetup> m_pLeaves;
};

TEST_F(DepthShadowEffectsTest, FamilyDrawsTheDiffuseMapOverTheLightMap)
{
    ASSERT_NE(m_pMaterial->m_Effect.GetTechnique(), nullptr) << NewLog();
    EXPECT_EQ(m_pMaterial->m_Effect.m_Effect.GetName(), "ProjectionDepthShadows.Diffuse_Light");
    const std::vector<DWORD> pixels = DrawFrame();
    // Green (40, 200, 60) times the grey light map (0.5).
    const DWORD centre = Pixel(pixels, kWidth / 2, kHeight / 2);
    EXPECT_TRUE(d3d9test::ColorNear(0xFF14641E, centre, 6)) << std::hex << centre;
}

TEST_F(DepthShadowEffectsTest, LeavesVariantSwaysWithTheWind)
{
    // One wave along x, half a metre, a quarter turn in half a second.
    SetUpLeaves("Leaves.Grass.WaveDistortX.X 0.5\nLeaves.Grass.WaveSpeed.X 3.14159");
    const std::vector<DWORD> still = DrawFrame();
    m_pMaterial->Update();
    ASSERT_NE(m_pMaterial->m_Effect.GetTechnique(), nullptr) << NewLog();
    EXPECT_EQ(m_pMaterial->m_Effect.m_Effect.GetName(), "ProjectionDepthShadows_Leaves.Diffuse_Light");
    EXPECT_TRUE(d3d9test::ColorNear(0xFF14641E, Pixel(still, kWidth / 2, kHeight / 2), 6));
    for (int i = 0; i < 12; ++i)
        GetGlobalTimer()->Update();
    const std::vector<DWORD> swayed = DrawFrame();
    Save("grass-swayed.png", swayed);
    // Half a metre at 6 m is about 9 pixels of this view.
    EXPECT_GT(RightEdge(swayed), RightEdge(still) + 5);
}

TEST_F(DepthShadowEffectsTest, LeavesVariantWithoutWindStaysStill)
{
    SetUpLeaves("Leaves.Grass.WaveSpeed.X 3.14159");
    const std::vector<DWORD> first = DrawFrame();
    for (int i = 0; i < 12; ++i)
        GetGlobalTimer()->Update();
    EXPECT_EQ(RightEdge(DrawFrame()), RightEdge(first));
    EXPECT_EQ(NewLog().find("Can't find variable"), std::string::npos) << NewLog();
}

} // namespace
