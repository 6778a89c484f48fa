// The living valley drawn headless on llvmpipe on the fixed-step clock: a
// small fixture scene with a rotor, the bats, a firefly swarm and a candle
// flame, framed at two times one second apart. Between them the bats have
// flown along their flock paths, the fireflies have wandered and blinked, the
// flame shows another frame of its flip-book and the rotor has turned, checked
// on the pixels where each one stands. (The same in the generated valley, with
// reference pictures, is LivingValleyPictureTest.)
#include "BatFlock.h"
#include "FireflyGroups.h"
#include "Flames.h"
#include "Leaves.h"
#include "LeavesSetup.h"
#include "LivingFixture.h"
#include "LivingTextures.h"
#include "RotationObjects.h"

#include "AuthoredEffects.h"
#include "D3D9TestDevice.h"
#include "DrawTestSupport.h"
#include "ImageCompare.h"

#include "Graphics/Material.h"
#include "Graphics/TextureCache.h"
#include "Scene/Camera.h"
#include "Utils/DiskStorage.h"
#include "Utils/GlobalTimer.h"
#include "Utils/Log.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using namespace FirstPicture;

// Builds small scenes in memory, draws them on a real device and checks pixels, matrices and
// effect variables. In the valley test BuildValley fills the packs and sets up the living parts,
// DrawUntil repeats DrawFrame on the fixed-step clock, and ToScreen finds the pixels where a world
// point lands. The foliage test edits an effect's text and looks at the variables after a few
// frames. The timer, the effect manager, the device state manager and the scene materials are
// global, so each fixture sets those it needs in SetUp, and TearDown frees the scene objects
// before the device.
constexpr UINT Width = 320;
constexpr UINT Height = 180;
// Both the clock's advance per frame and the time handed to the rotors: 25 frames make one second.
constexpr float Step = 0.04f;
// The channels 12, 18 and 32 add up to 62, far below the 300 that BrightAround asks for and the
// green of 80 that counts as glowing.
constexpr D3DCOLOR Night = 0xFF0C1220;
const D3DXVECTOR3 RotorHub(30, -9, 4);
const D3DXVECTOR3 SwarmCentre(22, 0, -2);
const D3DXVECTOR3 FlameAt(20, 6, -3);

// The packs and the storage keep files as strings. Building the string from a range keeps the zero
// bytes that an image contains.
std::string Tga(const LivingImage& image)
{
    const std::vector<uint8_t> bytes = EncodeTga(image);
    return std::string(bytes.begin(), bytes.end());
}

LivingImage Solid(uint8_t r, uint8_t g, uint8_t b)
{
    // A 4 x 4 image, so 16 pixels. They are stored blue first, the reverse of the parameters, and
    // fully opaque.
    LivingImage image{4, 4, {}};
    for (int i = 0; i < 16; ++i)
        image.bgra.insert(image.bgra.end(), {b, g, r, 255});
    return image;
}

// A quad in the y-z plane (facing the camera on the -x side), centred on the origin.
ScenePack::Mesh UprightQuad(float width, float height, const std::string& material)
{
    // Each vertex holds a position, a normal and texture coordinates. The second texture
    // coordinate grows downwards, so the lower corners get 1 and the image stands upright.
    const float w = width / 2, h = height / 2;
    return MakePackMesh({{0, -w, -h, -1, 0, 0, 0, 1},
                         {0, w, -h, -1, 0, 0, 1, 1},
                         {0, w, h, -1, 0, 0, 1, 0},
                         {0, -w, h, -1, 0, 0, 0, 0}},
                        {0, 2, 1, 0, 3, 2}, kPlainFvf, material);
}

// A "bb_" billboard turns its local y axis to the camera: a quad in its x-z plane.
ScenePack::Mesh BillboardQuad(float width, float height, const std::string& material)
{
    // The same corners and index order as in UprightQuad, with the normal along +y, the axis that
    // is turned to the camera.
    const float w = width / 2, h = height / 2;
    return MakePackMesh(
        {{-w, 0, -h, 0, 1, 0, 0, 1}, {w, 0, -h, 0, 1, 0, 1, 1}, {w, 0, h, 0, 1, 0, 1, 0}, {-w, 0, h, 0, 1, 0, 0, 0}},
        {0, 2, 1, 0, 3, 2}, kPlainFvf, material);
}

class LivingRenderTest : public d3d9test::DeviceTest {
protected:
    // The back buffer has the size that ToScreen and the pixel loops assume.
    static D3DPRESENT_PARAMETERS DefaultParams() { return d3d9test::WindowedParams(Width, Height); }

    // Fills the inherited device members itself and does not call the base SetUp. The order
    // matters: the clock and the environment come before the device, and the device before the
    // effects and materials.
    void SetUp() override
    {
        // The kind is chosen before the timer is asked for, so that speed and time go to the
        // fixed-step clock. With the real clock the two pictures would show other moments on each
        // run.
        GlobalTimerKind = GlobalTimerFixedStep;
        GetGlobalTimer()->SetSpeed(Step);
        GetGlobalTimer()->SetTime(0);
        // The last argument 0 keeps a value that the environment already has. It must be set
        // before the device is created to have an effect on it.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(nullptr, m_pD3D);
        m_Params = DefaultParams();
        ASSERT_EQ(D3D_OK, m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                               &m_Params, &m_pDevice));
        CDeviceStateManager::Instance()->SetDevice(m_pDevice);
        UseAuthoredEffects(m_Effects);
        InstallSceneMaterials();
        // Draws from rand() follow the same sequence on each run, so the picture checks don't
        // depend on chance.
        srand(27);
    }

    // Frees from the outside in: first what works on the scene's objects, then the scene, then the
    // fixture that mounted its storage. The materials and effects follow while the device still
    // exists, and the real clock returns last for the tests that come after.
    void TearDown() override
    {
        m_pFireflies.reset();
        m_pRotors.reset();
        m_Flock.m_pFlock.reset();
        m_pScene.reset();
        m_pFixture.reset();
        Scene::Materials = {};
        EffectManager::DeleteInstance();
        ReleaseTestDevice();
        d3d9test::DeviceTest::TearDown();
        GlobalTimerKind = GlobalTimerReal;
    }

    // Works in three stages that can't change places: fill the packs and files, load the tuning
    // text and the scene, then set up the rotors, flames, fireflies and bats, which look up their
    // objects by name and read their keys.
    void BuildValley()
    {
        m_pFixture = std::make_unique<LivingFixture>();
        ScenePack::Scene& pack = m_pFixture->m_Pack;
        // Adds a material with one texture map. A list of several images makes the map a
        // flip-book, and the map name decides which slot of the effect it fills.
        const auto material = [&pack](const std::string& name, const std::vector<std::string>& frames,
                                      const char* map) {
            PackWriter::AddTextureMap(*PackWriter::AddMaterial(pack, name, D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(1, 1, 1, 1),
                                                               D3DXCOLOR(0, 0, 0, 1), D3DXCOLOR(0, 0, 0, 1), 1, true),
                                      map, 0, frames);
        };
        PackWriter::AddTextureImage(pack, "Sails.tga", Tga(Solid(170, 160, 140)));
        material("Sails", {"Sails.tga"}, "Diffuse");
        std::vector<std::string> flameFrames;
        // Eight pictures of one flame cycle, named Flame_00.tga to Flame_07.tga. The names are
        // collected in this order because it is the order of the flip-book.
        for (int i = 0; i < 8; ++i) {
            const std::string name = "Flame_0" + std::to_string(i) + ".tga";
            PackWriter::AddTextureImage(pack, name, Tga(PaintFlameFrame(64, 128, i, 8)));
            flameFrames.push_back(name);
        }
        material("CandleFlame", flameFrames, "DiffuseAlpha");

        // A rotor of two crossed sails about its axle (x), facing the camera.
        auto* rotor = PackWriter::AddGeomObject(pack, "Rotor01", "");
        PackWriter::AddMatrixFrame(*rotor->mutable_object(), 0, Translation(RotorHub.x, RotorHub.y, RotorHub.z));
        // Both sails go into the same mesh frame, so they belong to one object and turn together
        // as a cross.
        ScenePack::MeshFrame* sails = PackWriter::AddMeshFrame(*rotor, 0);
        *sails->add_mesh() = UprightQuad(1.2f, 9, "Sails");
        *sails->add_mesh() = UprightQuad(9, 1.2f, "Sails");

        auto* flame = PackWriter::AddGeomObject(pack, "bb_Candle_flame01", "");
        PackWriter::AddMatrixFrame(*flame->mutable_object(), 0, Translation(FlameAt.x, FlameAt.y, FlameAt.z));
        *PackWriter::AddMeshFrame(*flame, 0)->add_mesh() = BillboardQuad(2, 4, "CandleFlame");

        // Size 0 adds no mesh: the dummy only marks the middle of the swarm. The extent of the box
        // comes from the Size keys below.
        m_pFixture->Add("Dummy_Firefly01", SwarmCentre, 0);

        D3DXMATRIX projection;
        // The factor turns 60 degrees into radians. The angle is the vertical one; the width
        // follows from the aspect of 320 / 180.
        D3DXMatrixPerspectiveFovLH(&projection, 60 * 0.017453292f, float(Width) / Height, 0.5f, 1000);
        auto* camera = PackWriter::AddCamera(pack, "Camera01", projection);
        const D3DXVECTOR3 eye(0, 0, 0), at(1, 0, 0), up(0, 0, 1);
        D3DXMATRIX view, world;
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        // The pack stores where the camera stands, not the view matrix, so the view is inverted.
        D3DXMatrixInverse(&world, nullptr, &view);
        // A pack camera looks along its local -z.
        for (int c = 0; c < 3; ++c)
            world.m[2][c] = -world.m[2][c];
        PackWriter::AddMatrixFrame(*camera->mutable_object(), 0, world);
        // This ambient colour is the only lighting the pack brings, and white keeps the textures
        // near their own colours.
        PackWriter::SetColor(pack.mutable_environment()->mutable_ambient(), D3DXCOLOR(1, 1, 1, 1));

        ScenePack::Scene bats;
        // The channels add up to 620, which leaves plenty of room above the limit of 300 in
        // BrightAround.
        PackWriter::AddTextureImage(bats, "Bat.tga", Tga(Solid(200, 190, 230)));
        PackWriter::AddTextureMap(*PackWriter::AddMaterial(bats, "Bat", D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(1, 1, 1, 1),
                                                           D3DXCOLOR(0, 0, 0, 1), D3DXCOLOR(0, 0, 0, 1), 1, true),
                                  "Diffuse", 0, {"Bat.tga"});
        PackWriter::SetColor(bats.mutable_environment()->mutable_ambient(), D3DXCOLOR(1, 1, 1, 1));
        // AddBat gives its meshes the material name "Bat", which is how they find the material
        // added above.
        AddBat(bats);
        m_pFixture->WritePack("Bat01.SSS", bats);
        m_pFixture->AddFile("Firefly.tga", Tga(PaintFirefly(64)));

        // Equal limits fix the swarm at 40 fireflies, and the rotor's speed of 40 is in degrees
        // per second. The flame keys are left out, so the flip-book runs at the default 20 to 30
        // frames per second.
        m_Tuning.LoadFromText(
            "RotationObjects.Rotor01_speed 40\n"
            "Boids.NumBoids_3 5\nBoids.SetToAll.Speed 4\nBoids.SetToAll.Scale 6\n"
            "Boids.SetToAll.CenterOfMassFactor 0.5\nBoids.SetToAll.CollisionFactor 2\n"
            "Boids.SetToAll.CollisionCheckRadius 3\nBoids.SetToAll.AreaDimensionsFactor 2\n"
            "Boids.SetToAll.FlockDirectionFactor 0.5\nBoids.SetToAll.FlockDirectionCheckRadius 4\n"
            "Boids.SetToAll.ZAxizMovementFactor 0.9\nBoids.AreaPosition.x 30\n"
            "Boids.AreaPosition.y 7\nBoids.AreaPosition.z 5\nBoids.AreaDimension.x 8\n"
            "Boids.AreaDimension.y 10\nBoids.AreaDimension.z 4\nBoids.SetUsageSmoothedUpdate 1\n"
            "Boids.Roll.Strength 2\nBoids.Roll.MaxAngle 30\n"
            "Fireflies.Dummy_Firefly01.Size.x 4\nFireflies.Dummy_Firefly01.Size.y 10\n"
            "Fireflies.Dummy_Firefly01.Size.z 5\nFireflies.Dummy_Firefly01.FireflySizeMin 0.5\n"
            "Fireflies.Dummy_Firefly01.FireflySizeMax 0.8\n"
            "Fireflies.Dummy_Firefly01.NumFirefliesMin 40\n"
            "Fireflies.Dummy_Firefly01.NumFirefliesMax 40\nFireflies.Dummy_Firefly01.Speed 0.3\n"
            "Fireflies.Dummy_Firefly01.Scale1 0.2\nFireflies.Dummy_Firefly01.Scale2 1.5\n"
            "Fireflies.Dummy_Firefly01.Strength1 1.5\nFireflies.Dummy_Firefly01.Strength2 0.3\n"
            "Fireflies.Dummy_Firefly01.Color.r 0.8\nFireflies.Dummy_Firefly01.Color.b 0.45\n"
            "Fireflies.Dummy_Firefly01.Blink.Amplitude 1.5\nFireflies.Dummy_Firefly01.Blink.Bias 0.2\n"
            "Fireflies.Dummy_Firefly01.Blink.CoordScale 3\nFireflies.Dummy_Firefly01.Blink.Speed 2.5\n");

        m_pScene = m_pFixture->Load();
        ASSERT_NE(m_pScene->FindGeomObject("Rotor01"), nullptr);
        m_pRotors = std::make_unique<CRotationObjects>(*m_pScene, m_Tuning);
        m_pRotors->SetupRotationObjects();
        m_Flames.SetupFlames(*m_pScene, m_Tuning);
        m_pFireflies = std::make_unique<CFireflyGroups>();
        m_pFireflies->SetupFireflies(*m_pScene, m_Tuning);
        // Quality 2 reads "Boids.NumBoids_3", hence the five bats that the test expects.
        m_Flock.SetupBats(*m_pScene, m_Tuning, 2);
    }

    // One frame in the world scene's order: rotors, flock, the scene's own
    // pass, then the fireflies and last the flames.
    Frame DrawFrame()
    {
        // Moves the clock first, so that everything in this frame sees the same new time.
        GetGlobalTimer()->Update();
        const float time = float(GetGlobalTimer()->GetTime());
        m_pRotors->UpdateRotationObjects(time, Step);
        m_Flock.RenderBoids();
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Night, 1.0f, 0);
        m_pDevice->BeginScene();
        m_pScene->Update();
        // Fireflies and flames come after the scene's own pass because they are blended over what
        // already stands in the picture.
        m_pFireflies->RenderFireflies(*m_pScene->m_pCurrentCamera);
        m_Flames.DrawFlames();
        m_pDevice->EndScene();
        // GetRenderTarget adds a reference that has to be released here, after the pixels have
        // been copied out. The frame is read directly and never presented.
        IDirect3DSurface9* target = nullptr;
        m_pDevice->GetRenderTarget(0, &target);
        Frame frame = ReadSurface(m_pDevice, target);
        target->Release();
        return frame;
    }

    // Goes on from wherever the clock stands. If the time has already been reached, nothing is
    // drawn and the returned frame is empty.
    Frame DrawUntil(float seconds)
    {
        Frame frame;
        // Half a step of slack keeps rounding in the summed time from adding or dropping a frame.
        // At 1.96 the sum is 1.98 and one more frame is drawn; at 2.00 it is 2.02 and the loop
        // ends.
        while (GetGlobalTimer()->GetTime() + Step / 2 < seconds)
            frame = DrawFrame();
        return frame;
    }

    // At a distance d ahead one unit covers about 156 / d pixels, since 90 / tan(30 degrees) is
    // 156. That is 7 pixels in the swarm and 5 at the rotor. The point must lie in front of the
    // camera.
    D3DXVECTOR2 ToScreen(const D3DXVECTOR3& point) const
    {
        const Camera& camera = *m_pScene->m_pCurrentCamera;
        const D3DXMATRIX viewProjection = camera.m_mView * camera.m_mProjection;
        D3DXVECTOR3 projected;
        D3DXVec3TransformCoord(&projected, &point, &viewProjection);
        // The projected x and y run from -1 to 1. The y axis points up while pixel rows count
        // downwards, so y is flipped.
        return D3DXVECTOR2((projected.x + 1) * 0.5f * float(Width), (1 - projected.y) * 0.5f * float(Height));
    }

    // Pixels of the rectangle around a world point (half sizes in pixels) that differ between a and b.
    int DifferingAround(const Frame& a, const Frame& b, const D3DXVECTOR3& at, int halfWidth, int halfHeight) const
    {
        // The rectangle is cut at the frame's edges, so a place near the border counts fewer
        // pixels instead of reading outside. The mask leaves out alpha, which does not show in the
        // picture.
        const D3DXVECTOR2 c = ToScreen(at);
        int count = 0;
        for (int y = int(c.y) - halfHeight; y <= int(c.y) + halfHeight; ++y)
            for (int x = int(c.x) - halfWidth; x <= int(c.x) + halfWidth; ++x)
                if (x >= 0 && y >= 0 && x < int(Width) && y < int(Height) &&
                    (a.At(unsigned(x), unsigned(y)) & 0xFFFFFF) != (b.At(unsigned(x), unsigned(y)) & 0xFFFFFF))
                    ++count;
        return count;
    }

    // Whether a light pixel (a bat's wing) lies within radius pixels of where a world point lands.
    bool BrightAround(const Frame& frame, const D3DXVECTOR3& at, int radius) const
    {
        const D3DXVECTOR2 c = ToScreen(at);
        for (int y = int(c.y) - radius; y <= int(c.y) + radius; ++y)
            for (int x = int(c.x) - radius; x <= int(c.x) + radius; ++x)
                if (x >= 0 && y >= 0 && x < int(Width) && y < int(Height)) {
                    const Rgb p = ToRgb(frame.At(unsigned(x), unsigned(y)));
                    // Sums the three channels, so that any light colour counts: the night gives
                    // 62, an unshaded bat 620.
                    if (p.r + p.g + p.b > 300)
                        return true;
                }
        return false;
    }

    Storage::CDiskStorage m_Effects;
    // Held by pointer because a LivingFixture mounts its storage when it is made and unmounts it
    // when destroyed; this lets TearDown choose the moment.
    std::unique_ptr<LivingFixture> m_pFixture;
    std::unique_ptr<Scene> m_pScene;
    TuningControl m_Tuning;
    std::unique_ptr<CRotationObjects> m_pRotors;
    CFlames m_Flames;
    std::unique_ptr<CFireflyGroups> m_pFireflies;
    BatFlock m_Flock;
};

TEST_F(LivingRenderTest, OneSecondLaterEverythingLivingHasMoved)
{
    BuildValley();
    // Marked after the valley is built, so only messages from the drawn frames count.
    CLogMark mark;
    // Without these counts the loops below could pass with nothing to look at.
    ASSERT_EQ(m_Flock.m_pFlock->m_Boids.size(), 5u);
    ASSERT_EQ(m_Flames.m_Flames.size(), 1u);
    ASSERT_EQ(m_pFireflies->m_Sets.size(), 1u);

    // Draws 50 frames, enough for the flock and the swarm to be well under way before the first
    // picture.
    const Frame first = DrawUntil(2.0f);
    std::vector<D3DXVECTOR3> batsBefore;
    for (const auto& boid : m_Flock.m_pFlock->m_Boids)
        batsBefore.push_back(*boid->m_pObject->GetPosition());
    // Looked up after SetupFlames, which gives the mesh a material of its own. The reference then
    // follows the flip-book through the second run.
    Material& flame = *m_pScene->FindGeomObject("bb_Candle_flame01")->m_Meshes.at(0)->m_pMaterial;
    const int frameBefore = flame.m_Effect.m_DiffuseAlpha.GetFrameIndex();
    // A copy, because the object's own matrix changes with the next frames.
    const D3DXMATRIX rotorBefore = m_pScene->FindGeomObject("Rotor01")->m_mWorld;

    const Frame second = DrawUntil(3.0f);
    const std::string log = mark.Text();
    // Leaves out the first letter to find both "Error" and "error".
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;

    // Every bat flew on: its clone stands elsewhere, and the picture shows it there.
    for (size_t i = 0; i < batsBefore.size(); ++i) {
        const D3DXVECTOR3 now = *m_Flock.m_pFlock->m_Boids[i]->m_pObject->GetPosition();
        // At speed 4 a bat flies about 4 units in the second between the pictures. Asking for 2
        // leaves room for a curved path, whose ends lie closer together.
        const D3DXVECTOR3 moved = now - batsBefore[i];
        EXPECT_GT(D3DXVec3Length(&moved), 2.0f) << "bat " << i;
        EXPECT_TRUE(BrightAround(second, now, 3)) << "bat " << i;
    }
    // The fireflies glow and have wandered and blinked: their box looks different.
    EXPECT_GT(DifferingAround(first, second, SwarmCentre, 40, 40), 60);
    // Counts pixels that are bright in green with no more blue than green. The night (green 18,
    // blue 32) fails both conditions, and a bat's texture (green 190, blue 230) fails the second.
    int glowing = 0;
    const D3DXVECTOR2 swarm = ToScreen(SwarmCentre);
    // There is no check for the frame's edges here. The swarm's centre lands near (160, 104), so
    // 40 pixels each way stay inside 320 x 180; a new place for the swarm has to keep that
    // distance.
    for (int y = int(swarm.y) - 40; y <= int(swarm.y) + 40; ++y)
        for (int x = int(swarm.x) - 40; x <= int(swarm.x) + 40; ++x) {
            const Rgb c = ToRgb(second.At(unsigned(x), unsigned(y)));
            glowing += c.g > 80 && c.g >= c.b;
        }
    EXPECT_GT(glowing, 20);
    // The flame shows another frame of its flip-book.
    EXPECT_NE(flame.m_Effect.m_DiffuseAlpha.GetFrameIndex(), frameBefore);
    EXPECT_GT(DifferingAround(first, second, FlameAt, 8, 14), 10);
    // At distance 20 the flame is about 31 pixels high, so a spot 6 pixels below its middle is
    // still inside the lower half.
    const Rgb fire = MeanAround(second, int(ToScreen(FlameAt).x), int(ToScreen(FlameAt).y) + 6, 2);
    EXPECT_GT(fire.r, fire.b + 40) << "a warm flame";
    // The rotor turned by 40 degrees about its axle.
    const D3DXMATRIX& rotorAfter = m_pScene->FindGeomObject("Rotor01")->m_mWorld;
    // For a turn about x, _22 holds the cosine and _23 the sine. The rotor stands at about 80 and
    // then 120 degrees, so the difference doesn't cross 180, where atan2 jumps by a full turn.
    const float turn = std::atan2(rotorAfter._23, rotorAfter._22) - std::atan2(rotorBefore._23, rotorBefore._22);
    EXPECT_NEAR(turn, 40 * 0.017453294f, 0.01f);
    EXPECT_GT(DifferingAround(first, second, RotorHub, 30, 30), 100);
}

TEST_F(LivingRenderTest, TheFirefliesEffectTakesItsParameters)
{
    // The size limits give a mean of 0.1, which is the value expected in the first component of
    // FireflyParams. The speed is left to its default.
    m_Tuning.LoadFromText("Fireflies.Test.FireflySizeMin 0.05\nFireflies.Test.FireflySizeMax 0.15\n"
                          "Fireflies.Test.Blink.Amplitude 1.5\nFireflies.Test.Blink.Speed 2\n");
    CFireflies set;
    set.RegisterTuning(m_Tuning, "Fireflies.Test");
    // The keys are registered first, so the loaded effect receives their values. The variables
    // read below exist only after a successful load.
    ASSERT_TRUE(set.ReloadEffect());
    const EffectVector4 params = set.m_Technique.GetVariable("FireflyParams")->GetVector();
    EXPECT_FLOAT_EQ(params.x, 0.1f);
    EXPECT_FLOAT_EQ(params.y, 0.1f) << "the default speed";
    const EffectVector4 blink = set.m_Technique.GetVariable("BlinkParams")->GetVector();
    EXPECT_FLOAT_EQ(blink.x, 1.5f);
    EXPECT_FLOAT_EQ(blink.w, 2);
    // Changed after the effect was loaded: the new value must reach the live variable without
    // another load.
    SetTuning(m_Tuning, "Fireflies.Test.Color.r", 0.25f);
    EXPECT_FLOAT_EQ(set.m_Technique.GetVariable("Color")->GetVector().x, 0.25f);
}

} // namespace

namespace {

// The foliage pass on the device: an effect that declares "waveDistortx" gets
// the wind-scaled wave vectors each frame, and one that lacks some of the
// others is reported once, not every frame.
class LeavesWaveTest : public d3d9test::DeviceTest {
protected:
    // Unlike the valley test, this one lets the base create the device. The edited effect must be
    // in place before InstallSceneMaterials runs, so that the materials use it.
    void SetUp() override
    {
        d3d9test::DeviceTest::SetUp();
        ASSERT_NE(m_pDevice, nullptr);
        CDeviceStateManager::Instance()->SetDevice(m_pDevice);
        // The diffuse effect with two of the six wave variables.
        std::ifstream in(std::string(std::getenv("QUELLMOOR_SOURCE_DIR")) + "/resources/Effects/Basic_Diffuse.xml");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string matrix = "<VertexShaderConstant Type=\"Matrix\" Value=\"Variable:WorldMatrix\"/>";
        // The two wave constants go right behind the world matrix. The test stops here if the
        // effect's text no longer contains this exact element.
        const size_t at = text.find(matrix);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + matrix.size(), "<VertexShaderConstant Type=\"Float4\" Value=\"Variable:waveDistortx\"/>"
                                        "<VertexShaderConstant Type=\"Float4\" Value=\"Variable:waveSpeed\"/>");
        // Stored in memory under the original file name, so a request for the diffuse effect finds
        // the edited text and the file on disk stays as it is.
        m_Effects.m_Files["Basic_Diffuse.xml"] = text;
        // An effect manager left from before is removed first, so the next call makes one on this
        // test's storage.
        EffectManager::DeleteInstance();
        EffectManager::Instance(&m_Effects);
        InstallSceneMaterials();
    }

    void TearDown() override
    {
        // The leaves hold objects taken out of the scene, so they go before it, and both go before
        // the effects and the device.
        m_pSetup.reset();
        m_pScene.reset();
        Scene::Materials = {};
        EffectManager::DeleteInstance();
        ReleaseTestDevice();
        d3d9test::DeviceTest::TearDown();
    }

    CMemoryStorage m_Effects;
    TuningControl m_Tuning;
    std::unique_ptr<Scene> m_pScene;
    std::unique_ptr<CLeavesSetup> m_pSetup;
};

TEST_F(LeavesWaveTest, WaveVariablesAreSetAndAMissingOneIsReportedOnce)
{
    LivingFixture fixture;
    ScenePack::Scene& pack = fixture.m_Pack;
    PackWriter::AddTextureImage(pack, "Grass.tga", Tga(Solid(60, 120, 50)));
    PackWriter::AddTextureMap(*PackWriter::AddMaterial(pack, "Grass", D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(1, 1, 1, 1),
                                                       D3DXCOLOR(0, 0, 0, 1), D3DXCOLOR(0, 0, 0, 1), 1, true),
                              "Diffuse", 0, {"Grass.tga"});
    fixture.Add("Grass01", D3DXVECTOR3(10, 0, 0), 2, "Grass");
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 1, 1, 0.5f, 100);
    // The camera hangs 20 units above the origin and looks straight down. With an angle of 1
    // radian it sees about 10.9 units to each side, which takes in the middle of the grass at x =
    // 10.
    PackWriter::AddMatrixFrame(*PackWriter::AddCamera(pack, "Camera01", projection)->mutable_object(), 0,
                               Translation(0, 0, 20));
    fixture.AddFile("Leaves.txt", "[Grass]\nGrass.*\n");
    // Equal wind limits of 1 leave no swing, so the factor is 1 and the wave vectors reach the
    // effect exactly as tuned.
    m_Tuning.LoadFromText("Leaves.Grass.WaveDistortX.X 0.5\nLeaves.Grass.WaveDistortX.W 2\n"
                          "Leaves.Grass.WaveSpeed.Y 3\nLeaves.Grass.Wind.MinScale 1\nLeaves.Grass.Wind.MaxScale 1\n");
    m_pScene = fixture.Load();
    m_pSetup = std::make_unique<CLeavesSetup>(*m_pScene, m_Tuning);
    m_pSetup->SetupLeaves(true);
    ASSERT_EQ(m_pSetup->m_pLeaves->m_Leaves.size(), 1u);

    CLogMark mark;
    // A message written in each frame would appear three times by the end, which is what tells it
    // from one written once.
    for (int frame = 0; frame < 3; ++frame) {
        m_pDevice->BeginScene();
        m_pScene->Update();
        m_pSetup->DrawLeaves({});
        m_pDevice->EndScene();
    }
    // The object is reached through the leaves because it is no longer in the scene.
    Material* grass = m_pSetup->m_pLeaves->m_Leaves[0]->m_pSource->m_Meshes.at(0)->m_pMaterial;
    Technique* technique = grass->m_Effect.GetTechnique();
    ASSERT_NE(technique, nullptr);
    const EffectVector4 distort = technique->GetVariable("waveDistortx")->GetVector();
    EXPECT_FLOAT_EQ(distort.x, 0.5f);
    EXPECT_FLOAT_EQ(distort.w, 2);
    EXPECT_FLOAT_EQ(technique->GetVariable("waveSpeed")->GetVector().y, 3);
    const std::string log = mark.Text();
    // The edited effect has waveDistortx and waveSpeed, so these are the other four of the six
    // variables.
    for (const char* missing : {"waveDistorty", "waveDistortz", "waveDirx", "waveDiry"}) {
        const std::string line = std::string("Can't find variable \"") + missing + "\"";
        const size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << missing;
        // The search goes on one character behind the first hit, so any further hit is a second
        // report.
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << missing << " reported more than once";
    }
}

} // namespace
