// The generated valley read back: every object, material, map, camera and
// list entry that the world code looks up by name is there, as the world
// expects it (kinds, key frames, mesh limits, list syntax), the textures are
// powers of two, and the content's tunable keys are in the tunable file.
#include "Scene/Scene.pb.h"

#include <d3dx9math.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Generated(const std::string& name) { return std::string(QUELLMOOR_VALLEY_DIR) + "/" + name; }

ScenePack::Scene ReadPack(const std::string& name)
{
    ScenePack::Scene scene;
    EXPECT_TRUE(scene.ParseFromString(ReadFile(Generated(name)))) << name;
    return scene;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class ValleyInventoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_Valley = new ScenePack::Scene(ReadPack("QUELLMOOR.SSS"));
        s_Bat = new ScenePack::Scene(ReadPack("BAT01.SSS"));
    }
    static void TearDownTestSuite()
    {
        delete s_Valley;
        delete s_Bat;
    }

    static const ScenePack::GeomObject* Geom(const std::string& name)
    {
        for (const auto& object : s_Valley->geomobject())
            if (object.object().name() == name)
                return &object;
        return nullptr;
    }
    static const ScenePack::Camera* CameraNamed(const std::string& name)
    {
        for (const auto& camera : s_Valley->camera())
            if (camera.object().name() == name)
                return &camera;
        return nullptr;
    }
    static const ScenePack::Material* MaterialNamed(const std::string& name)
    {
        for (const auto& material : s_Valley->material())
            if (material.name() == name)
                return &material;
        return nullptr;
    }
    static std::vector<std::string> Matching(const std::string& pattern)
    {
        const std::regex expression(pattern);
        std::vector<std::string> names;
        for (const auto& object : s_Valley->geomobject())
            if (std::regex_match(object.object().name(), expression))
                names.push_back(object.object().name());
        return names;
    }
    // As the world matches: in name order.
    static std::vector<std::string> Sorted(std::vector<std::string> names)
    {
        std::sort(names.begin(), names.end());
        return names;
    }
    static D3DXVECTOR3 Position(const ScenePack::ObjectProperties& object)
    {
        const ScenePack::Matrix& m = object.matrixframe(0).matrix();
        return {m.values(12), m.values(13), m.values(14)};
    }

    static inline ScenePack::Scene* s_Valley = nullptr;
    static inline ScenePack::Scene* s_Bat = nullptr;
};

TEST_F(ValleyInventoryTest, EveryObjectTheWorldLooksUpIsThere)
{
    // Exact names, each a geometry object.
    const char* const exact[] = {"Space01",
                                 "Space02",
                                 "Space03",
                                 "Panorama_far01",
                                 "Moon",
                                 "bb2_Moon_halo_01",
                                 "Moon_01",
                                 "Water01",
                                 "Water_shadow_01",
                                 "Underwater_Land_sight01_01",
                                 "Mill_01_shadow_catcher",
                                 "Mill_02_shadow_catcher",
                                 "Mill_01",
                                 "Mill_02",
                                 "Mill_sails03",
                                 "Boat01",
                                 "Boat02",
                                 "Boat03",
                                 "Boat01_oar",
                                 "Dummy_cauldron01",
                                 "Dummy_cauldron01_floor",
                                 "Dummy_cauldron01_air",
                                 "Dummy_well_01",
                                 "Dummy_sound_ambient",
                                 "Dummy_sound_graveyard01",
                                 "Dummy_meter01",
                                 "Dummy_meter02",
                                 "Dummy_Firefly01",
                                 "Dummy_Firefly02",
                                 "Dummy_Firefly03",
                                 "Dummy_Firefly04",
                                 "Dummy_Firefly05",
                                 "Rotor01",
                                 "Rotor02",
                                 "Rotor03",
                                 "Rotor04",
                                 "Rotor05",
                                 "Rotor06",
                                 "Rotor07",
                                 "cirrostratus_10.002_plane",
                                 "Cumulus_16_plane",
                                 "Altostratus_02_plane"};
    for (const char* name : exact)
        EXPECT_NE(Geom(name), nullptr) << name;
    // Patterns the world matches, each at least once.
    const char* const patterns[] = {"Skybox.*",
                                    "Panorama_far.*",
                                    "Panorama_near.*",
                                    "Panorama_city.*",
                                    "(Duck|Swan|Bird)[0-9]*",
                                    ".*_waterclip.*",
                                    "Sarai_fan.*",
                                    "bb_Candle_flame.*",
                                    "bb_Brazier_flame.*",
                                    "bb_Torch_flame.*",
                                    "Bonfire_fire.*",
                                    "bb2_[Hh]alo.*",
                                    "Dummy_sound_ravens.*",
                                    "Dummy_sound_owl.*",
                                    "Dummy_sound_wolf.*",
                                    ".*windows.*",
                                    ".*trunk.*",
                                    ".*leaves.*",
                                    "Grass.*",
                                    "Manzanita_.*"};
    for (const char* pattern : patterns)
        EXPECT_FALSE(Matching(pattern).empty()) << pattern;
    EXPECT_EQ(Matching(".*_waterclip.*").size(), 3u);
    // Only the seven rotors start with "Rotor", and "Boat[0-9]+" takes only the hulls.
    EXPECT_EQ(Sorted(Matching("Rotor.*")),
              (std::vector<std::string>{"Rotor01", "Rotor02", "Rotor03", "Rotor04", "Rotor05", "Rotor06", "Rotor07"}));
    EXPECT_EQ(Matching("Boat[0-9]+"), (std::vector<std::string>{"Boat01", "Boat02", "Boat03"}));
    // The moon's halo is not one of the light halos.
    const std::vector<std::string> halos = Matching("bb2_[Hh]alo.*");
    EXPECT_EQ(std::find(halos.begin(), halos.end(), "bb2_Moon_halo_01"), halos.end());
    // The water birds and the list objects carry meshes (the lists refuse mesh-less objects).
    for (const std::string& name : Matching("(Duck|Swan|Bird)[0-9]*|Boat[0-9]+|Lake_stones.*"))
        EXPECT_GT(Geom(name)->meshframe(0).mesh_size(), 0) << name;
    // One metre between the distance markers.
    D3DXVECTOR3 between = Position(Geom("Dummy_meter02")->object()) - Position(Geom("Dummy_meter01")->object());
    EXPECT_FLOAT_EQ(D3DXVec3Length(&between), 1.0f);
    // The projectors are cameras.
    EXPECT_NE(CameraNamed("Camera_shadow_projector_01"), nullptr);
    EXPECT_NE(CameraNamed("Camera_shadow_projector_02"), nullptr);
}

TEST_F(ValleyInventoryTest, TheWaterIsOneFlatMeshWithItsRippleMap)
{
    const ScenePack::GeomObject* water = Geom("Water01");
    ASSERT_NE(water, nullptr);
    ASSERT_EQ(water->meshframe_size(), 1);
    const ScenePack::Mesh& mesh = water->meshframe(0).mesh(0);
    EXPECT_LT(mesh.numvertices(), 65536);
    EXPECT_GT(mesh.numindices(), 0);
    // Every vertex lies in the pivot's plane: the first three floats are the position.
    const int stride = int(mesh.vertices().size()) / mesh.numvertices();
    for (int v = 0; v < mesh.numvertices(); ++v) {
        float z;
        std::memcpy(&z, mesh.vertices().data() + v * stride + 8, 4);
        ASSERT_EQ(z, 0.0f) << v;
    }
    const ScenePack::Material* material = MaterialNamed(mesh.materialname());
    ASSERT_NE(material, nullptr);
    std::map<std::string, int> frames;
    for (const auto& map : material->texturemap())
        frames[map.typename_()] = map.texture_size();
    EXPECT_GE(frames["Diffuse"], 1);
    EXPECT_GE(frames["Bump"], 1);
}

TEST_F(ValleyInventoryTest, MaterialsMapsAndTexturesFitTogether)
{
    std::set<std::string> images;
    for (const auto& image : s_Valley->textureimage()) {
        images.insert(image.name());
        // A PNG: its header's width and height are powers of two of 4 or more.
        const std::string& data = image.data();
        ASSERT_GT(data.size(), 24u) << image.name();
        ASSERT_EQ(data.substr(1, 3), "PNG") << image.name();
        auto big = [&](size_t at) {
            return uint32_t(uint8_t(data[at])) << 24 | uint32_t(uint8_t(data[at + 1])) << 16 |
                   uint32_t(uint8_t(data[at + 2])) << 8 | uint32_t(uint8_t(data[at + 3]));
        };
        for (uint32_t side : {big(16), big(20)})
            EXPECT_TRUE(side >= 4 && (side & (side - 1)) == 0) << image.name() << " " << side;
    }
    std::set<std::string> materials;
    for (const auto& material : s_Valley->material()) {
        materials.insert(material.name());
        for (const auto& map : material.texturemap())
            for (const std::string& texture : map.texture())
                EXPECT_TRUE(images.count(texture)) << material.name() << " " << texture;
        // Window glass: diffuse and bump; sail materials: diffuse and light map.
        std::set<std::string> kinds;
        for (const auto& map : material.texturemap())
            kinds.insert(map.typename_());
        if (material.name().rfind("Window", 0) == 0) {
            EXPECT_EQ(kinds, (std::set<std::string>{"Diffuse", "Bump"})) << material.name();
        }
        if (material.name().rfind("Lightmap_front", 0) == 0 || material.name().rfind("Lightmap_back", 0) == 0) {
            EXPECT_EQ(kinds, (std::set<std::string>{"Diffuse", "Light"})) << material.name();
        }
    }
    for (const auto& object : s_Valley->geomobject())
        for (const auto& frame : object.meshframe())
            for (const auto& mesh : frame.mesh())
                EXPECT_TRUE(materials.count(mesh.materialname())) << object.object().name();
    // Flames are flip-books of several frames.
    for (const std::string& name : Matching("(bb_(Candle|Brazier|Torch)_flame|Bonfire_fire).*")) {
        const auto* material = MaterialNamed(Geom(name)->meshframe(0).mesh(0).materialname());
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->texturemap(0).typename_(), "DiffuseAlpha");
        EXPECT_GE(material->texturemap(0).texture_size(), 4);
    }
    // The "Window" materials on the windows, the sails' materials on the rotors.
    for (const std::string& name : Matching(".*windows.*"))
        EXPECT_EQ(Geom(name)->meshframe(0).mesh(0).materialname().rfind("Window", 0), 0u) << name;
    EXPECT_EQ(Geom("Rotor01")->meshframe(0).mesh(1).materialname().rfind("Lightmap_front", 0), 0u);
}

// Panes are one-sided: drawn only from where their triangles turn clockwise, the side
// their cross product (b - a) x (c - a) points to. That side and the stored normals, which
// light the glass and mirror the sky in it, must both look out of the house, whose origin
// is its middle; the glow in front of each pane lies the same way.
TEST_F(ValleyInventoryTest, WindowPanesAndGlowsFaceOutOfTheirHouse)
{
    const std::vector<std::string> houses = Matching("House[0-9]+");
    ASSERT_FALSE(houses.empty());
    for (const char* part : {"_windows", "_window_glow"})
        for (const std::string& house : houses) {
            const std::string name = house + part;
            ASSERT_NE(Geom(name), nullptr) << name;
            const auto& mesh = Geom(name)->meshframe(0).mesh(0);
            const int stride = int(mesh.vertices().size()) / mesh.numvertices();
            auto read = [&](uint32_t vertex, int offset) {
                D3DXVECTOR3 v;
                std::memcpy(&v, mesh.vertices().data() + vertex * stride + offset, sizeof v);
                return v;
            };
            // Little-endian 16-bit indices.
            auto index = [&](int n) {
                return uint32_t(uint8_t(mesh.indices()[2 * n])) | uint32_t(uint8_t(mesh.indices()[2 * n + 1])) << 8;
            };
            ASSERT_GT(mesh.numindices(), 0) << name;
            for (int t = 0; t + 2 < mesh.numindices(); t += 3) {
                const uint32_t i[3] = {index(t), index(t + 1), index(t + 2)};
                const D3DXVECTOR3 a = read(i[0], 0), b = read(i[1], 0), c = read(i[2], 0);
                D3DXVECTOR3 face, ab = b - a, ac = c - a;
                D3DXVec3Cross(&face, &ab, &ac);
                const D3DXVECTOR3 outwards((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, 0);
                EXPECT_GT(D3DXVec3Dot(&face, &outwards), 0) << name << " triangle " << t / 3 << " faces in";
                for (uint32_t vertex : i) {
                    const D3DXVECTOR3 normal = read(vertex, 12);
                    EXPECT_GT(D3DXVec3Dot(&normal, &face), 0) << name << " vertex " << vertex;
                }
            }
        }
}

// The engine turns a billboard's own y axis to the camera about its origin: a flat card
// across that axis stays a card; anything with depth swings through what stands around.
TEST_F(ValleyInventoryTest, BillboardsAreFlatCardsFacingAlongTheirYAxis)
{
    // The moon's halo is drawn by the sky, not turned.
    const std::vector<std::string> billboards = Matching("bb2?_(?!Moon_halo_01$).*");
    EXPECT_FALSE(billboards.empty());
    for (const std::string& name : billboards) {
        std::vector<float> ys;
        for (const auto& frame : Geom(name)->meshframe())
            for (const auto& mesh : frame.mesh()) {
                const int stride = int(mesh.vertices().size()) / mesh.numvertices();
                for (int v = 0; v < mesh.numvertices(); ++v) {
                    float y = 0;
                    std::memcpy(&y, mesh.vertices().data() + v * stride + 4, 4);
                    ys.push_back(y);
                }
            }
        ASSERT_FALSE(ys.empty()) << name;
        const auto [low, high] = std::minmax_element(ys.begin(), ys.end());
        EXPECT_LT(*high - *low, 0.01f) << name << " is no card across its y axis";
    }
}

TEST_F(ValleyInventoryTest, ThirtyShotsInTenGroupsEachAMovingPath)
{
    for (int g = 1; g <= 10; ++g)
        for (int c = 1; c <= 3; ++c) {
            char name[32];
            std::snprintf(name, sizeof(name), "Camera_%02d_%02d", g, c);
            const ScenePack::Camera* camera = CameraNamed(name);
            ASSERT_NE(camera, nullptr) << name;
            const ScenePack::ObjectProperties& object = camera->object();
            ASSERT_GE(object.matrixframe_size(), 2) << name;
            float length = 0, lowest = 1e9f;
            for (int k = 1; k < object.matrixframe_size(); ++k) {
                const ScenePack::Matrix& a = object.matrixframe(k - 1).matrix();
                const ScenePack::Matrix& b = object.matrixframe(k).matrix();
                const D3DXVECTOR3 step(b.values(12) - a.values(12), b.values(13) - a.values(13),
                                       b.values(14) - a.values(14));
                length += D3DXVec3Length(&step);
                lowest = std::min(lowest, b.values(14));
                // Key frames 1/30 s apart.
                EXPECT_NEAR(object.matrixframe(k).time() - object.matrixframe(k - 1).time(), 33.3, 0.75);
            }
            EXPECT_GE(length, 5.0f) << name;
            EXPECT_LE(length, 40.0f) << name;
            EXPECT_GT(lowest, 0.5f) << name << " stays above the water";
            // The field of view as numbers in the metadata.
            const std::regex fov(R"(\{"camera_fov_start": [0-9.]+, "camera_fov_end": [0-9.]+\})");
            EXPECT_TRUE(std::regex_match(object.metadata(), fov)) << object.metadata();
        }
}

// No geometry within half a metre (the near plane) of any camera's path.
TEST_F(ValleyInventoryTest, CameraPathsKeepClearOfTheGeometry)
{
    std::map<std::string, D3DXMATRIX> locals;
    std::map<std::string, std::string> parents;
    for (const auto& object : s_Valley->geomobject()) {
        D3DXMATRIX m;
        for (int i = 0; i < 16; ++i)
            m[i] = object.object().matrixframe(0).matrix().values(i);
        locals[object.object().name()] = m;
        parents[object.object().name()] = object.object().parentname();
    }
    auto world = [&](std::string name) {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        for (; !name.empty(); name = parents[name])
            m = m * locals[name];
        return m;
    };
    std::vector<D3DXVECTOR3> eyes;
    for (const auto& camera : s_Valley->camera())
        if (camera.object().name().rfind("Camera_shadow", 0) != 0)
            for (const auto& key : camera.object().matrixframe())
                eyes.emplace_back(key.matrix().values(12), key.matrix().values(13), key.matrix().values(14));
    for (const auto& object : s_Valley->geomobject()) {
        if (object.meshframe_size() == 0)
            continue;
        const D3DXMATRIX m = world(object.object().name());
        for (const auto& mesh : object.meshframe(0).mesh()) {
            const int stride = int(mesh.vertices().size()) / mesh.numvertices();
            std::vector<D3DXVECTOR3> points(size_t(mesh.numvertices()));
            D3DXVECTOR3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
            for (int v = 0; v < mesh.numvertices(); ++v) {
                D3DXVECTOR3 p;
                std::memcpy(&p, mesh.vertices().data() + v * stride, 12);
                D3DXVec3TransformCoord(&points[size_t(v)], &p, &m);
                D3DXVec3Minimize(&low, &low, &points[size_t(v)]);
                D3DXVec3Maximize(&high, &high, &points[size_t(v)]);
            }
            for (const D3DXVECTOR3& eye : eyes) {
                if (eye.x < low.x - 1 || eye.y < low.y - 1 || eye.z < low.z - 1 || eye.x > high.x + 1 ||
                    eye.y > high.y + 1 || eye.z > high.z + 1)
                    continue;
                for (const D3DXVECTOR3& p : points) {
                    const D3DXVECTOR3 d = p - eye;
                    ASSERT_GT(D3DXVec3Length(&d), 0.5f)
                        << object.object().name() << " at " << eye.x << ", " << eye.y << ", " << eye.z;
                }
            }
        }
    }
}

TEST_F(ValleyInventoryTest, TheBatBeatsItsWingsInALoopOf600Milliseconds)
{
    ASSERT_EQ(s_Bat->geomobject_size(), 1);
    const ScenePack::GeomObject& bat = s_Bat->geomobject(0);
    EXPECT_EQ(bat.object().name(), "Bird01");
    ASSERT_GE(bat.meshframe_size(), 19);
    EXPECT_EQ(bat.meshframe(0).time(), 0);
    EXPECT_EQ(bat.meshframe(bat.meshframe_size() - 1).time(), 600);
    const ScenePack::Mesh& first = bat.meshframe(0).mesh(0);
    const ScenePack::Mesh& last = bat.meshframe(bat.meshframe_size() - 1).mesh(0);
    EXPECT_EQ(first.vertices(), last.vertices());
    // Wings out along x: about 0.4 m from tip to tip at rest; the poses differ in between.
    const int stride = int(first.vertices().size()) / first.numvertices();
    float minX = 1e9f, maxX = -1e9f;
    for (int v = 0; v < first.numvertices(); ++v) {
        float x;
        std::memcpy(&x, first.vertices().data() + v * stride, 4);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
    }
    EXPECT_NEAR(maxX - minX, 0.4f, 0.05f);
    EXPECT_NE(bat.meshframe(4).mesh(0).vertices(), first.vertices());
    for (const auto& frame : bat.meshframe())
        EXPECT_EQ(frame.mesh(0).numvertices(), first.numvertices());
}

TEST_F(ValleyInventoryTest, TextListsNameTheValleysObjectsInTheirSyntax)
{
    const char* const lists[] = {"CameraGroups.txt",        "UnderwaterObjects.txt", "AbovewaterObjects.txt",
                                 "custom_fog.txt",          "LayeredFog.txt",        "Leaves.txt",
                                 "Clouds_Render_Order.txt", "alphablend_disable.txt"};
    for (const char* name : lists) {
        const std::string text = ReadFile(Generated(name));
        ASSERT_FALSE(text.empty()) << name;
        EXPECT_EQ(text.find('\r'), std::string::npos) << name;
        EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF") << name;
        for (const std::string& line : SplitLines(text))
            EXPECT_TRUE(line.empty() || (line.back() != ' ' && line.back() != '\t')) << name << ": " << line;
    }
    // Object lists: every pattern matches an object with meshes.
    for (const char* name : {"UnderwaterObjects.txt", "AbovewaterObjects.txt", "LayeredFog.txt"})
        for (const std::string& line : SplitLines(ReadFile(Generated(name))))
            EXPECT_FALSE(Matching(line).empty()) << name << ": " << line;
    EXPECT_EQ(SplitLines(ReadFile(Generated("UnderwaterObjects.txt"))).size(), 4u);
    // The clouds in their draw order: the 21 planes, no final line break, and the pack has them in that order.
    const std::string clouds = ReadFile(Generated("Clouds_Render_Order.txt"));
    EXPECT_NE(clouds.back(), '\n');
    const std::vector<std::string> order = SplitLines(clouds);
    ASSERT_EQ(order.size(), 21u);
    EXPECT_EQ(order.front(), "cirrostratus_10.002_plane");
    EXPECT_EQ(order.back(), "Cumulus_16_plane");
    EXPECT_EQ(Matching("(cirrostratus|Altostratus|Cumulus)_.*"), order);
    const std::string groups = ReadFile(Generated("CameraGroups.txt"));
    for (const char* line :
         {"1, 4, 10, 7\n", "Start groups: 1, 2, 3, 4\n", "Reversive groups: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10\n",
          "Groups with fade: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10\n"})
        EXPECT_NE(groups.find(line), std::string::npos) << line;
    EXPECT_EQ(ReadFile(Generated("Leaves.txt")), "[Grass]\n[Leaves]\n[Bush]\n");
    const std::string fog = ReadFile(Generated("custom_fog.txt"));
    for (const char* line :
         {"[Panorama_far]\nPanorama_far.*\n", "[Panorama_near]\nPanorama_(near|city).*\n", "[Skybox_Moon_Clouds]\n"})
        EXPECT_NE(fog.find(line), std::string::npos) << line;
}

// The ground fog changes the materials of the objects it lists, so a material
// of a listed object must not also serve one that is not listed.
TEST_F(ValleyInventoryTest, FoggedAndUnfoggedObjectsShareNoMaterial)
{
    std::vector<std::regex> fogged;
    for (const std::string& line : SplitLines(ReadFile(Generated("LayeredFog.txt"))))
        fogged.emplace_back(line);
    std::map<std::string, std::set<bool>> users;
    for (const auto& object : s_Valley->geomobject()) {
        const std::string& name = object.object().name();
        const bool inFog = std::any_of(fogged.begin(), fogged.end(),
                                       [&](const std::regex& pattern) { return std::regex_match(name, pattern); });
        for (const auto& frame : object.meshframe())
            for (const auto& mesh : frame.mesh())
                users[mesh.materialname()].insert(inFog);
    }
    for (const auto& [material, kinds] : users)
        EXPECT_EQ(kinds.size(), 1u) << material;
}

TEST_F(ValleyInventoryTest, TheContentsTunableKeysAreInTheTunableFile)
{
    const std::string tuning = ReadFile(QUELLMOOR_TUNING_FILE);
    const std::vector<std::string> keys = SplitLines(ReadFile(Generated("ValleyTuning.txt")));
    ASSERT_GT(keys.size(), 90u);
    for (const std::string& line : keys)
        EXPECT_NE(tuning.find(line + "\r\n"), std::string::npos) << line;
}

} // namespace
