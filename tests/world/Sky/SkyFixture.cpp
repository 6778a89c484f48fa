/*
 * Builds small sky scenes in memory and loads them through the same storage and scene code as real
 * ones. MakePack paints the textures, lays them on spheres seen from inside and adds the cameras;
 * Environment::Load serialises that pack into a file of the memory storage, from which the scene
 * reads it. The painters and AddSphere share one mapping between directions and texture
 * coordinates, so a change to either side needs the same change in the other. The Environment
 * mounts its storage in a process-wide instance and has to outlive the scenes it loads.
 */
#include "SkyFixture.h"

#include "PackWriter.h"
#include "SpaceSphere.h"

#include "Scene/Scene.h"
#include "Utils/MainStorage.h"

#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace SkyFixture {
namespace {
const float Degree = 0.017453292f;

// Copied as raw bytes into the mesh, so the order and sizes must agree with VertexFormat:
// position, normal, then one pair of texture coordinates, 32 bytes in all.
struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
};
const uint32_t VertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | (1 << D3DFVF_TEXCOUNT_SHIFT);

// A file that can't be opened gives an empty string and no error here.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep the compiler from reading the first argument as a function
    // declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// RGBA pixels as PNG bytes.
std::string Png(int width, int height, const std::vector<uint8_t>& rgba)
{
    std::string png;
    stbi_write_png_to_func(
        [](void* context, void* data, int bytes) {
            // Appends, so it doesn't matter whether the encoder hands over its bytes in one call
            // or several.
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(bytes));
        },
        &png, width, height, 4, rgba.data(), width * 4);
    return png;
}

// The index counts pixels, not bytes. Each channel is clamped first, since converting a float
// outside the byte's range is undefined, and then rounded: 0.5 becomes 128, and 1.2 becomes 255.
void PutColour(std::vector<uint8_t>& rgba, size_t at, const D3DXCOLOR& c)
{
    rgba[at * 4 + 0] = uint8_t(std::clamp(c.r, 0.0f, 1.0f) * 255 + 0.5f);
    rgba[at * 4 + 1] = uint8_t(std::clamp(c.g, 0.0f, 1.0f) * 255 + 0.5f);
    rgba[at * 4 + 2] = uint8_t(std::clamp(c.b, 0.0f, 1.0f) * 255 + 0.5f);
    rgba[at * 4 + 3] = uint8_t(std::clamp(c.a, 0.0f, 1.0f) * 255 + 0.5f);
}

// The dome's picture seen from above: the horizon on the circle of radius 0.4 about
// the centre, the zenith at the centre. Glowing and opaque below 3 degrees, clear
// from 20 degrees up.
std::string DomeTexture()
{
    const int size = 128;
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
            // The inverse of the dome mapping in AddSphere: distance 0.4 gives 0 degrees, 0.2
            // gives 45 and the centre 90. Beyond the circle the elevation is negative, which
            // serves the part of the dome below the horizon.
            const float elevation = 90 * (1 - std::sqrt(dx * dx + dy * dy) / 0.4f);
            // The colour fades from horizon to zenith over the first 40 degrees, so at 20 degrees
            // it is an even mix.
            const float t = std::clamp(elevation / 40, 0.0f, 1.0f);
            D3DXCOLOR c = HorizonColour * (1 - t) + ZenithColour * t;
            // Opacity falls in a line over the 17 degrees between 3 and 20; at 11.5 degrees it is
            // 0.5.
            c.a = std::clamp((20 - elevation) / 17, 0.0f, 1.0f);
            PutColour(rgba, size_t(y) * size + x, c);
        }
    return Png(size, size, rgba);
}

// The Milky Way sphere's picture over the sphere's azimuth and elevation: a pale band
// along the galactic equator, placed through the sphere's shipped rotation.
std::string SpaceTexture()
{
    const int width = 128, height = 64;
    D3DXMATRIX rotation;
    D3DXMatrixRotationYawPitchRoll(&rotation, -1.02f, 0.46f, -0.19f);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // Taken at pixel centres. The top row lies near the zenith, at about 88.6 degrees, to
            // match the v that AddSphere gives its plain spheres.
            const float azimuth = 360.0f * (x + 0.5f) / width, elevation = 90 - 180.0f * (y + 0.5f) / height;
            double ra, dec;
            SpaceSphere::Equatorial(Direction(azimuth, elevation), rotation, &ra, &dec);
            // Measured in units of 12 degrees, so the band has full strength on the equator, about
            // 0.37 of it at 12 degrees and about 0.02 at 24.
            const double b = GalacticLatitude(ra, dec) / 12;
            const float band = float(std::exp(-b * b));
            // The band adds nothing to alpha, which keeps the zenith colour's 1, so the picture is
            // opaque everywhere.
            PutColour(rgba, size_t(y) * width + x, ZenithColour + D3DXCOLOR(0.25f, 0.25f, 0.28f, 0) * band);
        }
    return Png(width, height, rgba);
}

// Rings of a sphere of radius from elevation low to high (degrees), seen from inside.
void AddSphere(ScenePack::GeomObject& object, const std::string& material, float radius, float low, float high,
               bool domeUv)
{
    const int segments = 48, rings = 24;
    std::vector<Vertex> vertices;
    // Both loops include their end value. The last column repeats the first one's positions but
    // with u = 1 instead of 0, so the texture closes without running backwards across the seam.
    // That makes 25 * 49 = 1225 vertices, well within 16-bit indices.
    for (int r = 0; r <= rings; r++)
        for (int s = 0; s <= segments; s++) {
            const float elevation = low + (high - low) * r / rings;
            const float azimuth = 360.0f * s / segments;
            const D3DXVECTOR3 d = Direction(azimuth, elevation);
            float u, v;
            if (domeUv) {
                // The horizon lands at 0.4 from the centre and the zenith on it. The lowest ring
                // in use, -10 degrees, reaches 0.444, still inside the picture.
                const float reach = 0.4f * (90 - elevation) / 90;
                u = 0.5f + reach * std::cos(azimuth * Degree);
                v = 0.5f + reach * std::sin(azimuth * Degree);
            } else {
                u = azimuth / 360;
                v = 0.5f - elevation / 180;
            }
            // The normals point inwards, towards a viewer at the centre.
            vertices.push_back({{d.x * radius, d.y * radius, d.z * radius}, {-d.x, -d.y, -d.z}, {u, v}});
        }
    std::vector<uint16_t> indices;
    for (int r = 0; r < rings; r++)
        for (int s = 0; s < segments; s++) {
            // a and b are neighbours on one ring, c and d the vertices above them, 49 further on.
            // Both triangles share the edge from b to c and wind the same way.
            const uint16_t a = uint16_t(r * (segments + 1) + s), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + segments + 1), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    PackWriter::AddMesh(*PackWriter::AddMeshFrame(object, 33), material, VertexFormat, vertices.data(),
                        vertices.size() * sizeof(Vertex), int(vertices.size()), indices);
}

// The identity placement at frame 0 centres the object on the origin, where the cameras stand too.
ScenePack::GeomObject* AddObject(ScenePack::Scene& pack, const std::string& name)
{
    ScenePack::GeomObject* object = PackWriter::AddGeomObject(pack, name, "");
    D3DXMATRIX identity;
    PackWriter::AddMatrixFrame(*object->mutable_object(), 0, *D3DXMatrixIdentity(&identity));
    return object;
}

// The field of view is in degrees. The aspect of 1 fits the square back buffer, and the range from
// 0.5 to 7000 holds both the space spheres of radius 1 and the dome of radius 1000.
void AddCamera(ScenePack::Scene& pack, const std::string& name, const D3DXVECTOR3& forward, float fov)
{
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, fov * Degree, 1, 0.5f, 7000);
    ScenePack::Camera* camera = PackWriter::AddCamera(pack, name, projection);
    PackWriter::AddMatrixFrame(*camera->mutable_object(), 0, CameraPlacement(forward));
}
} // namespace

double GalacticLatitude(double ra, double dec)
{
    // The north galactic pole, J2000.
    const double poleRa = 192.85948 * Degree, poleDec = 27.12825 * Degree;
    // The latitude is the arcsine of the dot product between the point's direction and the pole's.
    // At the pole itself that product is 1, which gives 90 degrees.
    const double a = ra * Degree, d = dec * Degree;
    return std::asin(std::sin(d) * std::sin(poleDec) + std::cos(d) * std::cos(poleDec) * std::cos(a - poleRa)) / Degree;
}

D3DXVECTOR3 Direction(float azimuth, float elevation)
{
    return D3DXVECTOR3(std::cos(elevation * Degree) * std::cos(azimuth * Degree),
                       std::cos(elevation * Degree) * std::sin(azimuth * Degree), std::sin(elevation * Degree));
}

D3DXMATRIX CameraPlacement(const D3DXVECTOR3& forward)
{
    D3DXVECTOR3 f;
    D3DXVec3Normalize(&f, &forward);
    const D3DXVECTOR3 up(0, 0, 1);
    // Looking straight up, the top of the screen points north (-X).
    D3DXVECTOR3 x;
    // Facing south, forward (1, 0, 0) gives x = (0, -1, 0), so west is on the right, and the
    // second cross product below gives y = (0, 0, 1), upright.
    D3DXVec3Cross(&x, &f, &up);
    // Near the vertical the cross product shrinks to nothing and has no direction to normalise, so
    // a fixed horizontal axis takes its place.
    if (D3DXVec3Length(&x) < 1e-4f)
        x = D3DXVECTOR3(0, 1, 0);
    D3DXVec3Normalize(&x, &x);
    const D3DXVECTOR3 back = -f;
    D3DXVECTOR3 y;
    D3DXVec3Cross(&y, &back, &x);
    return D3DXMATRIX(x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, back.x, back.y, back.z, 0, 0, 0, 0, 1);
}

ScenePack::Scene MakePack(const Options& options)
{
    using namespace PackWriter;
    ScenePack::Scene pack;
    const D3DXCOLOR white(1, 1, 1, 1), black(0, 0, 0, 1);
    // Wrapping is asked for on purpose: SkyDomeTest checks that the sky changes the dome's texture
    // to clamping.
    const int wrap = AddressModes(D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    // Three options use the "Dome" material, the last for its lower space sphere, so it is made
    // once if one of them is set and before any object names it.
    if (options.dome || options.decoys || options.twoSpaceLayers) {
        AddTextureImage(pack, "SkyDome.png", DomeTexture());
        AddTextureMap(*AddMaterial(pack, "Dome", white, white, black, black, 0, true), "Diffuse", 0, {"SkyDome.png"})
            ->set_addressmodes(wrap);
    }
    if (options.dome)
        AddSphere(*AddObject(pack, "Skybox"), "Dome", 1000, -10, 90, true);
    // The shells have different radii, so no two surfaces coincide. "Skybox_02" is one the sky
    // must take as a second dome, while "MySkybox" must stay an ordinary object.
    if (options.decoys) {
        AddSphere(*AddObject(pack, "Skybox_02"), "Dome", 900, -10, 0, true);
        AddSphere(*AddObject(pack, "MySkybox"), "Dome", 800, -10, 0, true);
        AddSphere(*AddObject(pack, "Panorama_far01"), "Dome", 700, -5, 5, true);
        AddSphere(*AddObject(pack, "Moon"), "Dome", 10, -5, 5, true);
        AddSphere(*AddObject(pack, "bb2_Moon_halo_01"), "Dome", 11, -5, 5, true);
    }
    if (options.space) {
        AddTextureImage(pack, "Space.png", SpaceTexture());
        AddTextureMap(*AddMaterial(pack, "Space", white, white, black, black, 0, true), "Diffuse", 0, {"Space.png"})
            ->set_addressmodes(wrap);
        if (options.twoSpaceLayers)
            AddSphere(*AddObject(pack, "Space01"), "Dome", 1, -90, 90, false);
        // The Milky Way is added last and takes the higher number when there are two layers, so it
        // is the sphere that covers the other.
        AddSphere(*AddObject(pack, options.twoSpaceLayers ? "Space02" : "Space01"), "Space", 1, -90, 90, false);
    }
    if (options.moonGlow) {
        AddMaterial(pack, "Glow", white, white, black, black, 0, true);
        AddSphere(*AddObject(pack, "Moon_01"), "Glow", 5, -5, 5, false);
    }
    const float pole = 37.0105552673f * Degree;
    AddCamera(pack, "CameraSouth", Direction(26, 56), 40);
    // Looks north, along -X, and up by the pole's height, so the sky's axis of rotation runs
    // through the centre of the picture.
    AddCamera(pack, "CameraNorth", D3DXVECTOR3(-std::cos(pole), 0, std::sin(pole)), 65);
    AddCamera(pack, "CameraZenith", D3DXVECTOR3(0, 0, 1), 90);
    return pack;
}

Environment::Environment()
{
    // The last argument of 0 keeps a value the user has already set. It has to come before the
    // device is made, as the graphics library reads it while starting.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const std::string source = std::getenv("QUELLMOOR_SOURCE_DIR") ? std::getenv("QUELLMOOR_SOURCE_DIR") : ".";
    m_Storage.m_Files["stars.bin"] = ReadFile(QUELLMOOR_STARS_BIN);
    m_Storage.m_Files["Star01.dds"] = ReadFile(QUELLMOOR_STAR_SPRITE);
    for (const char* effect : {"STARSEFFECT.XML", "Basic_Diffuse.xml"})
        m_Storage.m_Files[effect] = ReadFile(source + "/resources/Effects/" + effect);
    // The main storage is given a pointer to this member, so packs that Load stores later are
    // found without mounting again.
    Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
    m_pDevice = std::make_unique<SceneTestDevice>(Width, Height);
}

Environment::~Environment()
{
    // The device goes first, while the storage is still mounted. The unmount has to follow before
    // m_Storage dies, or the global instance would be left with a dangling pointer.
    m_pDevice.reset();
    Storage::CMainStorage::GetInstance()->Unmount(&m_Storage);
}

std::unique_ptr<Scene> Environment::Load(const ScenePack::Scene& pack)
{
    std::string bytes;
    // An ASSERT can't be used in a function that returns a value, so after a failure here the load
    // still goes ahead.
    EXPECT_TRUE(PackWriter::SerializePack(pack, &bytes));
    // The name is the same each time, so a new pack replaces the one before it.
    m_Storage.m_Files["SkyFixture.SSS"] = bytes;
    auto scene = std::make_unique<Scene>();
    scene->Load("SkyFixture.SSS", nullptr);
    return scene;
}

void ExpectMatchesReference(const FirstPicture::Frame& frame, const std::string& name)
{
    // Not fatal, so a test whose picture differs still runs its own checks on star positions and
    // colours.
    EXPECT_EQ(FirstPicture::CheckReference(frame, std::string(QUELLMOOR_SKY_REFERENCES) + "/" + name + ".png",
                                           "sky-output", name, 24, 0.01),
              "");
}
} // namespace SkyFixture
