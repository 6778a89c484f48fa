#include "Scene/ScenePackParser.h"

#include "Scene/VertexFormat.h"
#include "Utils/Log.h"
#include "Utils/WorkerPool.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ScenePack {

namespace {

bool Fail(std::string* problem, const char* format, ...) __attribute__((format(printf, 2, 3)));

bool Fail(std::string* problem, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    *problem = text;
    return false;
}

bool CheckObject(const ObjectProperties& object, std::string* problem)
{
    for (int i = 0; i < object.matrixframe_size(); ++i) {
        int count = object.matrixframe(i).matrix().values_size();
        if (count != 16)
            return Fail(problem, "object '%.100s': key frame %d holds %d matrix values, not 16", object.name().c_str(),
                        i, count);
    }
    return true;
}

bool CheckMesh(const Mesh& mesh, const char* where, std::string* problem)
{
    UINT vertexSize = GetVertexSize(static_cast<DWORD>(mesh.vertexformat()));
    if (vertexSize == 0)
        return Fail(problem, "%s: unknown vertex format 0x%x", where, static_cast<unsigned>(mesh.vertexformat()));
    if (mesh.numvertices() < 0 || mesh.vertices().size() != static_cast<uint64_t>(mesh.numvertices()) * vertexSize)
        return Fail(problem, "%s: %zu vertex bytes do not hold %d vertices of %u bytes", where, mesh.vertices().size(),
                    mesh.numvertices(), vertexSize);
    if (mesh.numindices() < 0 || mesh.numindices() % 3 != 0 ||
        mesh.indices().size() != static_cast<uint64_t>(mesh.numindices()) * 2)
        return Fail(problem, "%s: %zu index bytes do not hold %d indices forming triangles", where,
                    mesh.indices().size(), mesh.numindices());
    const std::string& indices = mesh.indices();
    for (size_t i = 0; i < indices.size(); i += 2) {
        uint16_t index;
        std::memcpy(&index, indices.data() + i, 2); // little-endian on the platforms we build for
        if (index >= mesh.numvertices())
            return Fail(problem, "%s: index %zu is %u, past the %d vertices", where, i / 2, unsigned(index),
                        mesh.numvertices());
    }
    for (const Bone& bone : mesh.bone()) {
        if (bone.index() < 0 || bone.index() > 254)
            return Fail(problem, "%s: bone '%.100s' has index %d", where, bone.name().c_str(), bone.index());
    }
    return true;
}

bool CheckGeomObject(const GeomObject& geom, std::string* problem)
{
    if (!CheckObject(geom.object(), problem))
        return false;
    for (int f = 0; f < geom.meshframe_size(); ++f) {
        const MeshFrame& frame = geom.meshframe(f);
        for (int m = 0; m < frame.mesh_size(); ++m) {
            char where[200];
            snprintf(where, sizeof(where), "object '%.100s' mesh frame %d mesh %d", geom.object().name().c_str(), f, m);
            if (!CheckMesh(frame.mesh(m), where, problem))
                return false;
        }
    }
    return true;
}

bool CheckLight(const Light& light, std::string* problem) { return CheckObject(light.object(), problem); }
bool CheckCamera(const Camera& camera, std::string* problem) { return CheckObject(camera.object(), problem); }

// Takes every record that fails its check out of the list, logging why.
// The records are checked on every core (the index checks read every index
// of a large pack); the log lines and removals follow, last record first.
template <class Record>
void LeaveOutBad(google::protobuf::RepeatedPtrField<Record>* records, bool (*check)(const Record&, std::string*),
                 const char* fileName)
{
    std::vector<std::string> problems(size_t(records->size()));
    std::vector<char> passed(problems.size());
    CWorkerPool::Instance().ParallelFor(problems.size(),
                                        [&](size_t i) { passed[i] = check(records->Get(int(i)), &problems[i]); });
    for (int i = records->size() - 1; i >= 0; --i) {
        if (passed[size_t(i)])
            continue;
        LogPrintf(&MainLog, "Scene pack %s: %s; the record is left out\n", fileName, problems[size_t(i)].c_str());
        records->DeleteSubrange(i, 1);
    }
}

// Each geometry object's bytes, parsed side by side in batches: those still in
// the stream's buffer (until it is refilled) or a copy of those it split.
class CObjectBatches {
public:
    void Add(const void* data, int size) { m_Pending.push_back({static_cast<const uint8_t*>(data), size, {}}); }
    void Add(std::string bytes) { m_Pending.push_back({nullptr, int(bytes.size()), std::move(bytes)}); }

    // Parses what was added, each object with the nesting budget it has
    // inside the pack.
    bool Parse()
    {
        const size_t first = m_Parsed.size();
        m_Parsed.resize(first + m_Pending.size());
        std::vector<char> parsed(m_Pending.size());
        CWorkerPool::Instance().ParallelFor(m_Pending.size(), [&](size_t i) {
            const Pending& bytes = m_Pending[i];
            google::protobuf::io::CodedInputStream input(
                bytes.data ? bytes.data : reinterpret_cast<const uint8_t*>(bytes.copy.data()), bytes.size);
            input.SetRecursionLimit(google::protobuf::io::CodedInputStream::GetDefaultRecursionLimit() - 1);
            auto object = std::make_unique<GeomObject>();
            parsed[i] =
                object->ParsePartialFromCodedStream(&input) && input.ConsumedEntireMessage() && object->IsInitialized();
            m_Parsed[first + i] = std::move(object);
        });
        m_Pending.clear();
        return std::all_of(parsed.begin(), parsed.end(), [](char ok) { return ok != 0; });
    }

    void MoveInto(Scene* scene)
    {
        for (std::unique_ptr<GeomObject>& object : m_Parsed)
            scene->mutable_geomobject()->AddAllocated(object.release());
        m_Parsed.clear();
    }

private:
    struct Pending {
        const uint8_t* data;
        int size;
        std::string copy;
    };
    std::vector<Pending> m_Pending;
    std::vector<std::unique_ptr<GeomObject>> m_Parsed;
};

constexpr int kGeomObjectField = 3;
// The most bytes a tag and a length can take.
constexpr int kTagAndLengthBytes = 15;

// Walks the pack's top level: geometry objects go to the batches, every other
// field is copied to rest. The stream may refill its buffer only when no
// object added points into it.
bool SplitTopLevel(google::protobuf::io::CodedInputStream* input, CObjectBatches* objects, std::string* rest)
{
    using google::protobuf::internal::WireFormatLite;
    google::protobuf::io::StringOutputStream restStream(rest);
    google::protobuf::io::CodedOutputStream restOutput(&restStream);
    const void* buffer = nullptr;
    int available = 0;
    for (;;) {
        input->GetDirectBufferPointerInline(&buffer, &available);
        if (available < kTagAndLengthBytes && !objects->Parse())
            return false;
        // The one-core parse takes a tag of at most five bytes and 32 bits; the
        // stream's reader cuts longer ones down. Anything else is left to that parse.
        const int tagStart = input->CurrentPosition();
        const uint32_t tag = input->ReadTag();
        const int tagBytes = input->CurrentPosition() - tagStart;
        if (tagBytes > 5 || (tagBytes == 5 && (available < 5 || static_cast<const uint8_t*>(buffer)[4] >= 0x10)))
            return false;
        if (tag == 0)
            return input->ConsumedEntireMessage();
        const WireFormatLite::WireType type = WireFormatLite::GetTagWireType(tag);
        if (type == WireFormatLite::WIRETYPE_START_GROUP || type == WireFormatLite::WIRETYPE_END_GROUP)
            return false;
        if (WireFormatLite::GetTagFieldNumber(tag) != kGeomObjectField ||
            type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
            if (!objects->Parse() || !WireFormatLite::SkipField(input, tag, &restOutput))
                return false;
            continue;
        }
        uint32_t length = 0;
        if (!input->ReadVarint32(&length) || length > uint32_t(kMaxPackBytes))
            return false;
        input->GetDirectBufferPointerInline(&buffer, &available);
        if (int(length) <= available) {
            objects->Add(buffer, int(length));
            input->Skip(int(length));
            continue;
        }
        std::string bytes;
        if (!objects->Parse() || !input->ReadString(&bytes, int(length)))
            return false;
        objects->Add(std::move(bytes));
    }
}

} // namespace

bool CheckScene(const Scene& scene, std::string* problem)
{
    for (const GeomObject& geom : scene.geomobject())
        if (!CheckGeomObject(geom, problem))
            return false;
    for (const Light& light : scene.light())
        if (!CheckLight(light, problem))
            return false;
    for (const Camera& camera : scene.camera())
        if (!CheckCamera(camera, problem))
            return false;
    return true;
}

void LeaveOutBadRecords(Scene* scene, const char* fileName)
{
    LeaveOutBad(scene->mutable_geomobject(), &CheckGeomObject, fileName);
    LeaveOutBad(scene->mutable_light(), &CheckLight, fileName);
    LeaveOutBad(scene->mutable_camera(), &CheckCamera, fileName);
}

bool ParseScene(google::protobuf::io::ZeroCopyInputStream* stream, Scene* scene, const char* fileName)
{
    google::protobuf::io::CodedInputStream coded(stream);
    coded.SetTotalBytesLimit(kMaxPackBytes);
    if (scene->ParseFromCodedStream(&coded)) {
        LeaveOutBadRecords(scene, fileName);
        return true;
    }
    // The list of missing fields can be long; its start names the first ones.
    const std::string problem = scene->IsInitialized() ? "malformed or oversized data"
                                                       : "missing " + scene->InitializationErrorString().substr(0, 200);
    LogPrintf(&MainLog, "Scene pack %s: %s\n", fileName, problem.c_str());
    LogPrintf(&MainLog, "FAILED to parse scene file: %s\n", fileName);
    scene->Clear();
    return false;
}

bool ParseSceneOnEveryCore(google::protobuf::io::ZeroCopyInputStream* stream, Scene* scene, const char* fileName)
{
    CObjectBatches objects;
    std::string rest;
    {
        google::protobuf::io::CodedInputStream input(stream);
        input.SetTotalBytesLimit(kMaxPackBytes);
        if (!SplitTopLevel(&input, &objects, &rest) || !objects.Parse())
            return false;
    }
    google::protobuf::io::CodedInputStream others(reinterpret_cast<const uint8_t*>(rest.data()), int(rest.size()));
    if (!scene->ParsePartialFromCodedStream(&others) || !others.ConsumedEntireMessage() || !scene->IsInitialized())
        return false;
    objects.MoveInto(scene);
    LeaveOutBadRecords(scene, fileName);
    return true;
}

bool ParseScene(const void* data, size_t size, Scene* scene, const char* fileName)
{
    // The array stream takes an int length; a larger buffer is cut at the limit anyway.
    int length = size > static_cast<size_t>(kMaxPackBytes) ? kMaxPackBytes + 1 : static_cast<int>(size);
    google::protobuf::io::ArrayInputStream stream(data, length);
    return ParseScene(&stream, scene, fileName);
}

} // namespace ScenePack
