// Scene packs: what packwriter writes parses back field for field, and the
// checking parse refuses truncated, corrupted and inconsistent packs cleanly.
#include "SceneTestSupport.h"
#include "TempFolder.h"

#include "Scene/ScenePackParser.h"
#include "Scene/VertexFormat.h"

#include <d3d9types.h>
#include "Utils/Log.h"
#include "Utils/WorkerPool.h"

#include <google/protobuf/io/zero_copy_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

namespace {

using ScenePack::Scene;

const uint32_t kFvf112 = D3DFVF_XYZ | D3DFVF_NORMAL | (1 << D3DFVF_TEXCOUNT_SHIFT);

std::string Bytes(const std::vector<float>& values)
{
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
}

// A pack with every message and every field of the schema set.
Scene MakeFullPack()
{
    using namespace PackWriter;
    Scene scene;
    AddTextureImage(scene, "rock.dds", std::string("DDS \x7c\0\0\0", 8));
    ScenePack::Material* material =
        AddMaterial(scene, "Rock", D3DXCOLOR(10, 0.5f, 0.25f, 1), D3DXCOLOR(0.1f, 0.2f, 0.3f, 1),
                    D3DXCOLOR(1, 1, 1, 0.5f), D3DXCOLOR(0, 0, 0, 0), 12.5f, true);
    material->set_alpharef(127);
    material->set_metadata(R"({"diffuseMixMode": "MULTIPLY", "diffuseMixIndex": 2})");
    ScenePack::TextureMap* map = AddTextureMap(*material, "Diffuse", 1, {"rock.dds", "rock.dds"});
    map->set_addressmodes(PackWriter::AddressModes(3, 3)); // clamp both ways
    map->set_width(256);
    map->set_height(128);
    map->set_metadata("{}");

    ScenePack::GeomObject* geom = AddGeomObject(scene, "Rock01", "Ground");
    AddMatrixFrame(*geom->mutable_object(), 0, Translation(1, 2, 3));
    AddMatrixFrame(*geom->mutable_object(), 33, RotationZ(0.5f));
    geom->mutable_object()->set_metadata(R"({"kind": "rock"})");
    std::vector<float> vertices;
    for (int v = 0; v < 3; ++v) {
        std::vector<float> one = {float(v), 0, 0, 0, 0, 1, 0.5f, float(v)};
        vertices.insert(vertices.end(), one.begin(), one.end());
    }
    std::string vertexBytes = Bytes(vertices);
    ScenePack::Mesh* mesh =
        AddMesh(*AddMeshFrame(*geom, 33), "Rock", kFvf112, vertexBytes.data(), vertexBytes.size(), 3, {0, 1, 2});
    ScenePack::Bone* bone = mesh->add_bone();
    bone->set_name("Rock01");
    bone->set_index(254);
    mesh->set_metadata("{}");

    ScenePack::Light* light = AddLight(scene, "Spot01", ScenePack::Light::SPOT, D3DXCOLOR(1, 0.9f, 0.8f, 1),
                                       D3DXCOLOR(0.5f, 0.5f, 0.5f, 1), D3DXCOLOR(0, 0, 0, 1));
    AddMatrixFrame(*light->mutable_object(), 0, Translation(0, 0, 100));
    light->set_range(1600);
    light->set_falloff(1);
    light->set_attenconst(0.01f);
    light->set_attenlinear(0.000025f);
    light->set_attenquad(0.000003125f);
    light->set_theta(0.5f);
    light->set_phi(0.8f);
    light->add_excludedobject("Rock01");

    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.5f, 1, 1000);
    ScenePack::Camera* camera = AddCamera(scene, "Camera01", projection);
    AddMatrixFrame(*camera->mutable_object(), 0, Translation(0, -50, 10));

    SetColor(scene.mutable_environment()->mutable_ambient(), D3DXCOLOR(1, 1, 1, 0));
    scene.mutable_environment()->add_ambientexcludedobject("Rock01");
    scene.set_metadata(R"({"exporter": "1.0"})");
    return scene;
}

std::string Serialize(const Scene& scene)
{
    std::string bytes;
    EXPECT_TRUE(scene.SerializePartialToString(&bytes));
    return bytes;
}

bool Parse(const std::string& bytes, Scene* scene)
{
    return ScenePack::ParseScene(bytes.data(), bytes.size(), scene, "fixture.SSS");
}

// The log's lines since the mark, without their times.
std::string LogLinesSince(size_t mark)
{
    std::string lines;
    std::istringstream text(MainLog.GetText().substr(mark));
    for (std::string line; std::getline(text, line);)
        lines += line.substr(line.find(" - ") + 3) + "\n";
    return lines;
}

bool LogEndsWith(size_t mark, const std::string& line)
{
    std::string text = MainLog.GetText().substr(mark);
    return text.size() >= line.size() && text.compare(text.size() - line.size(), line.size(), line) == 0;
}

TEST(ScenePack, WrittenPackParsesBackEveryField)
{
    Scene written = MakeFullPack();
    ASSERT_TRUE(written.IsInitialized());
    std::string bytes;
    ASSERT_TRUE(PackWriter::SerializePack(written, &bytes));

    Scene read;
    ASSERT_TRUE(Parse(bytes, &read));
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(written, read));

    // What the writer's helpers put where readers look for it.
    const ScenePack::Mesh& mesh = read.geomobject(0).meshframe(0).mesh(0);
    EXPECT_EQ(mesh.vertexformat(), 0x112);
    EXPECT_EQ(mesh.numvertices(), 3);
    EXPECT_EQ(mesh.vertices().size(), 96u);
    EXPECT_EQ(mesh.indices(), std::string("\0\0\1\0\2\0", 6));
    const ScenePack::ObjectProperties& object = read.geomobject(0).object();
    EXPECT_EQ(object.animtimestart(), 0);
    EXPECT_EQ(object.animtimeend(), 33);
    EXPECT_EQ(object.matrixframe(0).matrix().values(12), 1.0f);
    EXPECT_EQ(object.parentname(), "Ground");
    EXPECT_EQ(read.camera(0).projectionmatrix().values(11), 1.0f);
    EXPECT_EQ(read.light(0).type(), ScenePack::Light::SPOT);
    EXPECT_EQ(read.material(0).texturemap(0).addressmodes(), 40);
}

TEST(ScenePack, AddressModesPackIntoTheirBits)
{
    EXPECT_EQ(PackWriter::AddressModes(1, 1), 0); // wrap, wrap
    EXPECT_EQ(PackWriter::AddressModes(3, 3), 40); // clamp, clamp
    EXPECT_EQ(PackWriter::AddressModes(2, 4, true, false), 4 | 48 | 1); // mirror U, border V, two-level alpha
    EXPECT_EQ(PackWriter::AddressModes(1, 1, false, true), 2);
}

TEST(ScenePack, PackFileIsWrittenWhole)
{
    const TempFolder folder("scene-pack");
    const std::string path = folder / "written.SSS";
    ASSERT_TRUE(PackWriter::WritePack(MakeFullPack(), path));
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string bytes(1 << 16, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    Scene read;
    EXPECT_TRUE(Parse(bytes, &read));
    EXPECT_EQ(read.geomobject(0).object().name(), "Rock01");

    Scene incomplete;
    incomplete.add_material()->set_name("NoColours");
    EXPECT_FALSE(PackWriter::WritePack(incomplete, path));
}

TEST(ScenePack, EmptyStreamIsAnEmptyScene)
{
    Scene scene;
    EXPECT_TRUE(Parse("", &scene));
    EXPECT_EQ(scene.ByteSizeLong(), 0u);
}

TEST(ScenePack, TruncatedPackIsRefusedOrEndsOnAFieldBoundary)
{
    std::string bytes = Serialize(MakeFullPack());
    int refused = 0;
    for (size_t length = 1; length < bytes.size(); ++length) {
        Scene scene;
        size_t mark = MainLog.GetText().size();
        std::string prefix = bytes.substr(0, length);
        if (Parse(prefix, &scene)) {
            // Only a cut between whole top-level fields parses, and gives exactly those fields.
            EXPECT_EQ(Serialize(scene), prefix) << "cut at " << length;
        } else {
            ++refused;
            EXPECT_EQ(scene.ByteSizeLong(), 0u) << "cut at " << length;
            EXPECT_TRUE(LogEndsWith(mark, "FAILED to parse scene file: fixture.SSS\n"));
        }
    }
    EXPECT_GT(refused, int(bytes.size()) * 9 / 10);
}

TEST(ScenePack, CorruptedBytesNeverGetPastTheChecks)
{
    std::string bytes = Serialize(MakeFullPack());
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (char flip : {'\xff', '\x01', '\x80'}) {
            std::string corrupt = bytes;
            corrupt[at] ^= flip;
            Scene scene;
            std::string problem;
            if (Parse(corrupt, &scene))
                EXPECT_TRUE(ScenePack::CheckScene(scene, &problem)) << problem;
            else
                EXPECT_EQ(scene.ByteSizeLong(), 0u);
        }
    }
}

struct Inconsistency {
    const char* name;
    std::function<void(Scene&)> spoil;
    const char* problem; // the start of the logged reason
};

ScenePack::Mesh& FirstMesh(Scene& scene) { return *scene.mutable_geomobject(0)->mutable_meshframe(0)->mutable_mesh(0); }

// Data the runtime cannot parse is refused with its reason and the parse
// failure logged, and nothing of it kept.
void ExpectRefused(const Inconsistency& c)
{
    SCOPED_TRACE(c.name);
    Scene spoilt = MakeFullPack();
    c.spoil(spoilt);
    Scene scene;
    size_t mark = MainLog.GetText().size();
    EXPECT_FALSE(Parse(Serialize(spoilt), &scene));
    EXPECT_EQ(scene.ByteSizeLong(), 0u);
    std::string log = MainLog.GetText().substr(mark);
    EXPECT_NE(log.find("Scene pack fixture.SSS: "), std::string::npos) << log;
    EXPECT_NE(log.find(c.problem), std::string::npos) << log;
    EXPECT_TRUE(LogEndsWith(mark, "FAILED to parse scene file: fixture.SSS\n"));
}

// The spoilt record is left out with its reason logged; the rest of the pack stays.
void ExpectLeftOut(const Inconsistency& c)
{
    SCOPED_TRACE(c.name);
    Scene spoilt = MakeFullPack();
    c.spoil(spoilt);
    Scene scene;
    size_t mark = MainLog.GetText().size();
    EXPECT_TRUE(Parse(Serialize(spoilt), &scene));
    std::string log = MainLog.GetText().substr(mark);
    EXPECT_NE(log.find("Scene pack fixture.SSS: "), std::string::npos) << log;
    EXPECT_NE(log.find(c.problem), std::string::npos) << log;
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
    std::string problem;
    EXPECT_TRUE(ScenePack::CheckScene(scene, &problem)) << problem;
    // The full pack holds one record of each kind: the spoilt one is gone.
    const Scene full = MakeFullPack();
    EXPECT_EQ(scene.geomobject_size() + scene.light_size() + scene.camera_size(),
              full.geomobject_size() + full.light_size() + full.camera_size() - 1);
    EXPECT_EQ(scene.material_size(), full.material_size());
    EXPECT_EQ(scene.textureimage_size(), full.textureimage_size());
}

TEST(ScenePack, RecordWhoseCountsDisagreeWithItsBytesIsLeftOut)
{
    const Inconsistency cases[] = {
        {"one vertex more than the bytes hold", [](Scene& s) { FirstMesh(s).set_numvertices(4); }, "vertex bytes"},
        {"vertex bytes cut short", [](Scene& s) { FirstMesh(s).mutable_vertices()->resize(95); }, "vertex bytes"},
        {"negative vertex count", [](Scene& s) { FirstMesh(s).set_numvertices(-1); }, "vertex bytes"},
        {"format with a bigger vertex", [](Scene& s) { FirstMesh(s).set_vertexformat(0x212); }, "vertex bytes"},
        {"pre-transformed positions", [](Scene& s) { FirstMesh(s).set_vertexformat(0x104); }, "unknown vertex format"},
        {"index count not whole triangles", [](Scene& s) { FirstMesh(s).set_numindices(2); }, "index bytes"},
        {"index bytes cut short", [](Scene& s) { FirstMesh(s).mutable_indices()->resize(5); }, "index bytes"},
        {"indices without their count", [](Scene& s) { FirstMesh(s).clear_numindices(); }, "index bytes"},
        {"index past the vertices", [](Scene& s) { (*FirstMesh(s).mutable_indices())[4] = 3; }, "index 2 is 3"},
        {"bone index 255", [](Scene& s) { FirstMesh(s).mutable_bone(0)->set_index(255); }, "bone"},
        {"key frame of 15 values",
         [](Scene& s) {
             s.mutable_geomobject(0)
                 ->mutable_object()
                 ->mutable_matrixframe(1)
                 ->mutable_matrix()
                 ->mutable_values()
                 ->RemoveLast();
         },
         "object 'Rock01': key frame 1 holds 15"},
        {"camera key frame of 17 values",
         [](Scene& s) {
             s.mutable_camera(0)->mutable_object()->mutable_matrixframe(0)->mutable_matrix()->add_values(1);
         },
         "object 'Camera01': key frame 0 holds 17"},
        {"light key frame without values",
         [](Scene& s) {
             s.mutable_light(0)->mutable_object()->mutable_matrixframe(0)->mutable_matrix()->clear_values();
         },
         "object 'Spot01'"},
    };
    for (const Inconsistency& c : cases)
        ExpectLeftOut(c);
}

TEST(ScenePack, MissingRequiredFieldsAreRefused)
{
    const Inconsistency cases[] = {
        {"material without twoSided", [](Scene& s) { s.mutable_material(0)->clear_twosided(); },
         "material[0].twoSided"},
        {"map without channel", [](Scene& s) { s.mutable_material(0)->mutable_texturemap(0)->clear_texcoordchannel(); },
         "texCoordChannel"},
        {"mesh without vertices", [](Scene& s) { FirstMesh(s).clear_vertices(); }, "vertices"},
        {"colour without alpha", [](Scene& s) { s.mutable_environment()->mutable_ambient()->clear_a(); },
         "environment.ambient.a"},
        {"light without type", [](Scene& s) { s.mutable_light(0)->clear_type(); }, "light[0].type"},
    };
    for (const Inconsistency& c : cases)
        ExpectRefused(c);
}

std::string LengthDelimited(int field, const std::string& body)
{
    std::string out(1, char(field << 3 | 2));
    size_t length = body.size();
    do {
        char byte = char(length & 0x7f);
        length >>= 7;
        out.push_back(length ? char(byte | 0x80) : byte);
    } while (length);
    return out + body;
}

TEST(ScenePack, UnknownFieldsAreSkipped)
{
    Scene source = MakeFullPack();
    // GeomObject's field 2 is not used: a varint there is skipped.
    std::string geom = source.geomobject(0).SerializeAsString() + "\x10\x05";
    Scene scene;
    ASSERT_TRUE(Parse(LengthDelimited(3, geom), &scene));
    EXPECT_EQ(scene.geomobject(0).object().name(), "Rock01");
    EXPECT_EQ(scene.geomobject(0).meshframe_size(), 1);
}

TEST(ScenePack, EightBitNamesAreKeptByteForByte)
{
    // Names are code-page text, not UTF-8: "Fougère" in Windows-1252.
    const std::string name = "Foug\xe8re";
    Scene scene;
    ASSERT_TRUE(Parse(LengthDelimited(3, LengthDelimited(1, LengthDelimited(1, name))), &scene));
    EXPECT_EQ(scene.geomobject(0).object().name(), name);
}

TEST(ScenePack, PackedMatrixValuesReadLikeSingleOnes)
{
    std::vector<float> values(16);
    for (int i = 0; i < 16; ++i)
        values[i] = float(i) * 0.5f;
    std::string frame = std::string("\x08\x00", 2) + LengthDelimited(2, LengthDelimited(1, Bytes(values)));
    std::string object = LengthDelimited(1, "Packed") + LengthDelimited(5, frame);
    Scene scene;
    ASSERT_TRUE(Parse(LengthDelimited(3, LengthDelimited(1, object)), &scene));
    const ScenePack::Matrix& matrix = scene.geomobject(0).object().matrixframe(0).matrix();
    ASSERT_EQ(matrix.values_size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix.values(i), values[i]);
}

TEST(ScenePack, UnknownLightTypeLeavesTheTypeMissing)
{
    ScenePack::Light light = MakeFullPack().light(0);
    light.clear_type();
    Scene scene;
    EXPECT_FALSE(Parse(LengthDelimited(4, light.SerializePartialAsString() + "\x10\x03"), &scene));
}

// Endless copies of the scene's metadata field: a stream past the pack limit.
class EndlessMetadataStream : public google::protobuf::io::ZeroCopyInputStream {
public:
    EndlessMetadataStream()
        : m_Block(LengthDelimited(7, std::string(125, 'x'))) // 128 bytes a field
    {
        for (int i = 0; i < 10; ++i)
            m_Block += m_Block;
    }
    bool Next(const void** data, int* size) override
    {
        *data = m_Block.data();
        *size = int(m_Block.size());
        m_nDelivered += m_Block.size();
        return true;
    }
    void BackUp(int count) override { m_nDelivered -= count; }
    bool Skip(int count) override
    {
        m_nDelivered += count;
        return true;
    }
    int64_t ByteCount() const override { return int64_t(m_nDelivered); }

private:
    std::string m_Block;
    size_t m_nDelivered = 0;
};

TEST(ScenePack, StreamPastTheLimitIsRefused)
{
    EndlessMetadataStream stream;
    Scene scene;
    EXPECT_FALSE(ScenePack::ParseScene(&stream, &scene, "endless.SSS"));
    EXPECT_GE(stream.ByteCount(), ScenePack::kMaxPackBytes);
    EXPECT_FALSE(scene.has_metadata());
}

// Hands out the bytes a block at a time, each block in the same buffer, as
// the storage's stream does: bytes handed out before are overwritten.
class OneBufferStream : public google::protobuf::io::ZeroCopyInputStream {
public:
    OneBufferStream(const std::string& bytes, int block)
        : m_Bytes(bytes)
        , m_Buffer(size_t(block), '\0')
    {
    }
    bool Next(const void** data, int* size) override
    {
        if (m_nPosition >= m_Bytes.size())
            return false;
        const size_t count = std::min(m_Buffer.size(), m_Bytes.size() - m_nPosition);
        std::memcpy(m_Buffer.data(), m_Bytes.data() + m_nPosition, count);
        m_nPosition += count;
        *data = m_Buffer.data();
        *size = int(count);
        return true;
    }
    void BackUp(int count) override { m_nPosition -= size_t(count); }
    bool Skip(int count) override
    {
        m_nPosition = std::min(m_Bytes.size(), m_nPosition + size_t(count));
        return m_nPosition < m_Bytes.size();
    }
    int64_t ByteCount() const override { return int64_t(m_nPosition); }

private:
    const std::string& m_Bytes;
    std::string m_Buffer;
    size_t m_nPosition = 0;
};

// Packs parsed on every core, from streams that hand out few or many bytes at
// a time (so objects are split between buffers or lie whole in one), give the
// one-piece parse's message and log; what is not well formed is refused with
// nothing logged, for the one-piece parse to say what.
TEST(ScenePack, ParseOnEveryCoreGivesTheOnePieceParse)
{
    Scene pack = MakeFullPack();
    for (int i = 0; i < 6; ++i) {
        *pack.add_geomobject() = pack.geomobject(0);
        pack.mutable_geomobject(i + 1)->mutable_object()->set_name("Rock" + std::to_string(i + 2));
        if (i % 2 == 0)
            *pack.add_light() = pack.light(0);
    }
    (*FirstMesh(pack).mutable_indices())[4] = 3; // left out, with its reason logged
    const std::string whole = Serialize(pack);
    // Objects between other records, and fields the schema does not know.
    std::string mixed;
    for (int i = 0; i < pack.geomobject_size(); ++i)
        mixed += LengthDelimited(3, pack.geomobject(i).SerializeAsString()) +
                 LengthDelimited(2, pack.material(0).SerializeAsString()) + "\x48\x07";
    mixed += LengthDelimited(6, pack.environment().SerializeAsString());
    Scene nameless = pack;
    nameless.mutable_geomobject(3)->mutable_object()->clear_name();
    const struct {
        const char* name;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"written pack", whole, true},
        {"objects among other records", mixed, true},
        {"empty pack", "", true},
        {"object without its name", Serialize(nameless), false},
        {"zero tag before more records", whole + std::string(1, '\0') + whole, false},
        {"group at the top level", "\x4b\x08\x01\x4c" + whole, false},
        {"pack cut short", whole.substr(0, whole.size() - 40), false},
        {"pack cut in an object", mixed.substr(0, mixed.size() / 2), false},
        {"tag of ten bytes", whole + std::string("\x90\xff\xff\xff\xff\xff\xff\xff\xff\x4a\x12"), false},
        {"tag of five bytes past 32 bits", whole + std::string("\x90\xff\xff\xff\x7f\x00", 6), false},
    };
    for (unsigned threads : {1u, 4u}) {
        CWorkerPool::ResizeInstance(threads);
        for (const auto& c : cases)
            for (int block : {1, 61, 500, 700, 1000, int(c.bytes.size()) + 1}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(block) + "-byte buffers, " +
                             std::to_string(threads) + " threads");
                Scene onePiece;
                const size_t oneMark = MainLog.GetText().size();
                google::protobuf::io::ArrayInputStream oneStream(c.bytes.data(), int(c.bytes.size()), block);
                const bool oneAccepted = ScenePack::ParseScene(&oneStream, &onePiece, "fixture.SSS");
                const std::string oneLog = LogLinesSince(oneMark);

                Scene everyCore;
                const size_t mark = MainLog.GetText().size();
                OneBufferStream stream(c.bytes, block);
                EXPECT_EQ(ScenePack::ParseSceneOnEveryCore(&stream, &everyCore, "fixture.SSS"), c.accepted);
                const std::string log = LogLinesSince(mark);
                if (c.accepted) {
                    EXPECT_TRUE(oneAccepted);
                    EXPECT_EQ(everyCore.SerializePartialAsString(), onePiece.SerializePartialAsString());
                    EXPECT_EQ(log, oneLog);
                } else {
                    EXPECT_EQ(log, "");
                }
            }
    }
    CWorkerPool::ResizeInstance(0);
}

TEST(ScenePack, VertexSizesFollowTheFormatRules)
{
    struct {
        uint32_t fvf;
        unsigned size;
    } const cases[] = {
        {0x002, 12}, // position
        {0x012, 24}, // + normal
        {0x112, 32}, // + one set
        {0x212, 40}, // two sets
        {0x312, 48}, // three sets
        {0x052, 28}, // + diffuse
        {0x10cu | 0x1000, 36}, // four blend values (the last four byte indices) + one set
        {0x00e, 32}, // five blend values
        {0x10112, 36}, // first set has three floats
        {0x30212, 36}, // first set one float
        {0x004, 0}, // pre-transformed
        {0x4002, 0}, // position with w
        {0x001, 0}, // reserved bit
        {0x40112, 0}, // a size for a set that does not exist
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScenePack::GetVertexSize(c.fvf), c.size) << std::hex << c.fvf;
}

} // namespace
