// packwriter: writes a small sample scene pack, or checks a pack the way the
// renderer reads it.
//
//     packwriter sample Sample.SSS
//     packwriter check Quellmoor.SSS
#include "PackWriter.h"

#include "Scene/ScenePackParser.h"
#include "Utils/Log.h"

#include <d3d9types.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
};

const D3DXCOLOR kWhite(1, 1, 1, 1);
const D3DXCOLOR kBlack(0, 0, 0, 1);

ScenePack::Scene MakeSample()
{
    using namespace PackWriter;
    ScenePack::Scene scene;
    AddMaterial(scene, "Ground", D3DXCOLOR(0.3f, 0.5f, 0.3f, 1), kWhite, kBlack, kBlack, 8, false);

    const Vertex quad[4] = {{{-100, -100, 0}, {0, 0, 1}, {0, 0}},
                            {{100, -100, 0}, {0, 0, 1}, {1, 0}},
                            {{100, 100, 0}, {0, 0, 1}, {1, 1}},
                            {{-100, 100, 0}, {0, 0, 1}, {0, 1}}};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ScenePack::GeomObject* ground = AddGeomObject(scene, "Ground", "");
    AddMatrixFrame(*ground->mutable_object(), 0, identity);
    const uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL | (1 << D3DFVF_TEXCOUNT_SHIFT);
    AddMesh(*AddMeshFrame(*ground, 33), "Ground", fvf, quad, sizeof(quad), 4, {0, 1, 2, 0, 2, 3});

    // A pillar turning once a second, sampled at 30 frames a second as the exporter does.
    ScenePack::GeomObject* pillar = AddGeomObject(scene, "Pillar", "Ground");
    for (int frame = 0; frame <= 30; ++frame) {
        D3DXMATRIX turn, lift;
        D3DXMatrixRotationZ(&turn, 2 * D3DX_PI * frame / 30);
        D3DXMatrixTranslation(&lift, 0, 0, 10);
        AddMatrixFrame(*pillar->mutable_object(), frame * 1000 / 30, turn * lift);
    }
    AddMesh(*AddMeshFrame(*pillar, 33), "Ground", fvf, quad, sizeof(quad), 4, {0, 2, 1, 0, 3, 2});

    ScenePack::Light* lamp = AddLight(scene, "Lamp", ScenePack::Light::POINT, kWhite, kWhite, kBlack);
    lamp->set_range(1600);
    lamp->set_attenconst(0.01f);
    D3DXMATRIX above;
    AddMatrixFrame(*lamp->mutable_object(), 0, *D3DXMatrixTranslation(&above, 0, 0, 200));

    D3DXMATRIX projection, place;
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 16.0f / 9.0f, 1, 1000);
    ScenePack::Camera* camera = AddCamera(scene, "Camera01", projection);
    AddMatrixFrame(*camera->mutable_object(), 0, *D3DXMatrixTranslation(&place, 0, -300, 50));

    ScenePack::Environment* environment = scene.mutable_environment();
    SetColor(environment->mutable_ambient(), D3DXCOLOR(0.2f, 0.2f, 0.3f, 1));
    scene.set_metadata(R"({"exporter": "packwriter"})");
    return scene;
}

int Check(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "packwriter: cannot open %s\n", path);
        return 1;
    }
    std::ostringstream data;
    data << file.rdbuf();
    const std::string bytes = data.str();
    ScenePack::Scene scene;
    if (!ScenePack::ParseScene(bytes.data(), bytes.size(), &scene, path)) {
        std::fputs(MainLog.GetText().c_str(), stderr);
        return 1;
    }
    std::printf("%s: %d texture images, %d materials, %d geometry objects, %d lights, %d cameras\n", path,
                scene.textureimage_size(), scene.material_size(), scene.geomobject_size(), scene.light_size(),
                scene.camera_size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "sample") == 0) {
        if (!PackWriter::WritePack(MakeSample(), argv[2])) {
            std::fprintf(stderr, "packwriter: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "check") == 0)
        return Check(argv[2]);
    std::fprintf(stderr, "usage: packwriter sample <pack.SSS> | packwriter check <pack.SSS>\n");
    return 2;
}
