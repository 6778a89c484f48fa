/*
 * Independent helpers for loading the world, which keep no state of their own.
 * DisableAlphaBlending and ComputeTangents walk the scene's object map, so they reach only objects
 * that are already in it. LoadEnvironmentCube goes from storage to memory to a device texture and
 * adds the result to the device manager's memory totals.
 */
#include "Scene/WorldLoading.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"
#include "Utils/SettingsTree.h"

#include <d3dx9tex.h>

#include <regex>

int CWorldLoading::GraphicsQuality(CSettingsTree& settings)
{
    if (!settings.Exists("GraphicsQuality", CSettingsValue::TypeInt))
        return 0;
    return settings.Get("GraphicsQuality").GetInt();
}

int CWorldLoading::CountLoadingSteps(Scene& scene, CSettingsTree& settings)
{
    int total = scene.ParseSceneFile(kScenePack);
    total += scene.ParseSceneFile(kBatPack);
    const bool soundDisabled =
        settings.Exists("DisableSound", CSettingsValue::TypeInt) && settings.Get("DisableSound").GetInt() != 0;
    if (!soundDisabled)
        total += kSoundLoadingSteps;
    return total;
}

D3DCOLOR CWorldLoading::ClearColor(float r, float g, float b)
{
    // The mask keeps a channel outside 0..1 from spilling into its neighbours' bits. The cast cuts
    // rather than rounds, so 0.5 gives 127.
    auto channel = [](float c) { return DWORD(int(c * 255.0f)) & 0xFF; };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

void CWorldLoading::DisableAlphaBlending(Scene& scene, const std::vector<std::string>& patterns)
{
    for (const std::string& line : patterns) {
        std::regex pattern;
        // A malformed expression throws; catching it for each line lets the remaining lines still
        // take effect.
        try {
            pattern = std::regex(line, std::regex::ECMAScript);
        } catch (const std::regex_error&) {
            LogPrintf(&MainLog, "Error: \"%s\" of the alpha-blending list is no regular expression\n", line.c_str());
            continue;
        }
        for (const auto& [name, object] : scene.m_Objects) {
            if (object->GetType() != Object::TYPE_GEOMOBJECT || !std::regex_match(name, pattern))
                continue;
            auto* geometry = static_cast<GeomObject*>(object);
            // The flag makes the object's own value count and the value itself turns blending off,
            // so both have to be set.
            geometry->m_AlphaBlend.bEnabled = true;
            geometry->m_AlphaBlend.dwValue = FALSE;
        }
    }
}

void CWorldLoading::ComputeTangents(Scene& scene)
{
    for (const auto& [name, object] : scene.m_Objects) {
        if (object->GetType() != Object::TYPE_GEOMOBJECT)
            continue;
        for (Mesh* mesh : static_cast<GeomObject*>(object)->m_Meshes) {
            // A mesh that has its tangents already is left alone, and one without a material has
            // nothing that could ask for them.
            if (!mesh || mesh->m_bHasTangents || !mesh->m_pMaterial)
                continue;
            Material* material = mesh->m_pMaterial;
            // Pending material changes are applied first, so that the question about tangents is
            // put to the current material.
            if (material->m_bChanged)
                material->Update();
            if (material->NeedsTangents())
                mesh->UpdateTangentSpace();
        }
    }
}

IDirect3DCubeTexture9* CWorldLoading::LoadEnvironmentCube()
{
    Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage->Open("Environment.dds");
    if (!file)
        return nullptr;
    std::vector<BYTE> data(file->GetSize());
    // Read gives 1 for the whole file, not a byte count.
    const bool read = !data.empty() && file->Read(data.data(), uint32_t(data.size())) == 1;
    // The bytes are in memory by now, so closing here serves the successful and the failed read
    // alike.
    storage->Close(file);
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    IDirect3DCubeTexture9* cube = nullptr;
    // A failed or empty read ends the test before D3DX is handed the buffer.
    if (!read ||
        FAILED(D3DXCreateCubeTextureFromFileInMemory(states->m_pDevice, data.data(), UINT(data.size()), &cube))) {
        LogPrintf(&MainLog, "Error: can't load the environment cube \"%s\"\n", "Environment.dds");
        return nullptr;
    }
    // Only a cube that was really made is counted. Its reference passes to the caller, since
    // nothing here keeps or releases it.
    const UINT bytes = GetCubeTextureMemorySize(cube);
    states->m_uTotalMemory += bytes;
    states->m_uLoadedTextureMemory += bytes;
    return cube;
}
