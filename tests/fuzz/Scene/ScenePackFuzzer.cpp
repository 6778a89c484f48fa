// The checking parse of scene packs over arbitrary bytes: it must refuse
// cleanly or give a pack whose counts, lengths and key frames hold, so that
// building objects, lights and cameras from it stays in bounds. The parse on
// every core, fed a few bytes at a time, must give the same pack or refuse.
#include "Scene/Camera.h"
#include "Scene/Light.h"
#include "Scene/ScenePackParser.h"
#include "Scene/VertexFormat.h"

#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void TouchEveryIndexedVertex(const ScenePack::Mesh& mesh)
{
    size_t vertexSize = ScenePack::GetVertexSize(static_cast<DWORD>(mesh.vertexformat()));
    const std::string& indices = mesh.indices();
    const std::string& vertices = mesh.vertices();
    for (size_t i = 0; i + 1 < indices.size(); i += 2) {
        uint16_t index;
        std::memcpy(&index, indices.data() + i, 2);
        size_t last = (size_t(index) + 1) * vertexSize - 1;
        if (last >= vertices.size())
            std::abort(); // the checks let through an index past the vertices
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScenePack::Scene scene;
    const bool accepted = ScenePack::ParseScene(data, size, &scene, "fuzz.SSS");
    ScenePack::Scene everyCore;
    google::protobuf::io::ArrayInputStream stream(data, int(size), 97);
    if (ScenePack::ParseSceneOnEveryCore(&stream, &everyCore, "fuzz.SSS") &&
        (!accepted || everyCore.SerializePartialAsString() != scene.SerializePartialAsString()))
        std::abort(); // the two parses disagree
    if (!accepted) {
        if (scene.ByteSizeLong() != 0)
            std::abort(); // a refused pack must leave nothing behind
        return 0;
    }
    for (const ScenePack::GeomObject& geom : scene.geomobject()) {
        Object object(geom.object());
        object.StartAnimation(0, 100000, 1.0f, -1, false, false, 0);
        object.UpdateTransform(object.m_mWorld);
        for (const ScenePack::MeshFrame& frame : geom.meshframe()) {
            for (const ScenePack::Mesh& mesh : frame.mesh())
                TouchEveryIndexedVertex(mesh);
        }
    }
    for (const ScenePack::Light& pack : scene.light()) {
        Light light(pack);
        light.m_bEnabled = true;
        light.UpdateTransform(light.m_mWorld);
    }
    for (const ScenePack::Camera& pack : scene.camera()) {
        Camera camera(pack);
        camera.Apply();
    }
    Camera::CurrentCamera = nullptr;
    return 0;
}
