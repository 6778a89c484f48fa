#include "SceneExtras.h"

#include "Graphics/Material.h"
#include "Scene/ControlledCamera.h"
#include "Scene/GeomObject.h"
#include "Scene/OccluderManager.h"
#include "Scene/Light.h"
#include "Scene/Scene.h"
#include "Scene/SoftwareMesh.h"
#include "TriangleTree.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cfloat>
#include <regex>

namespace {

bool Compile(const std::string& pattern, std::regex* expression)
{
    try {
        expression->assign(pattern, std::regex::ECMAScript);
        return true;
    } catch (const std::regex_error& error) {
        LogPrintf(&MainLog, "Error: bad name pattern \"%s\": %s\n", pattern.c_str(), error.what());
        return false;
    }
}

void SetAllLights(Scene& scene, bool enabled)
{
    for (Light* light : scene.m_Lights)
        light->m_bEnabled = enabled;
    scene.RenumberLights();
}

} // namespace

namespace {

// Visits the values of a name-keyed map whose whole name matches the pattern.
template <typename NameMap, typename Visit>
void ForEachMatching(const NameMap& map, const std::string& pattern, Visit visit)
{
    std::regex expression;
    if (!Compile(pattern, &expression))
        return;
    for (const auto& [name, value] : map)
        if (std::regex_match(name, expression))
            visit(value);
}

} // namespace

void ForEachObject(Scene& scene, const std::string& pattern, const std::function<void(Object*)>& callback)
{
    ForEachMatching(scene.m_Objects, pattern, callback);
}

void ForEachMaterial(Scene& scene, const std::string& pattern, const std::function<void(Material*)>& callback)
{
    ForEachMatching(scene.m_Materials, pattern,
                    [&](const std::shared_ptr<Material>& material) { callback(material.get()); });
}

int GetMaterialCount(const Scene& scene) { return int(scene.m_Materials.size()); }

Material* GetMaterial(const Scene& scene, int index)
{
    if (index < 0 || index >= GetMaterialCount(scene))
        return nullptr;
    return std::next(scene.m_Materials.begin(), index)->second.get();
}

void DisableAllLights(Scene& scene) { SetAllLights(scene, false); }

void EnableAllLights(Scene& scene) { SetAllLights(scene, true); }

void DisableOccluders(Scene& scene)
{
    if (scene.m_pOccluders)
        scene.m_pOccluders->SetEnabled(false);
}

void EnableOccluders(Scene& scene)
{
    if (scene.m_pOccluders)
        scene.m_pOccluders->SetEnabled(true);
}

Camera* UseControlledCamera(Scene& scene)
{
    scene.m_pCurrentCamera = CControlledCamera::GetInstance(scene.m_pCurrentCamera);
    return scene.m_pCurrentCamera;
}

void SetLoadCallback(Scene& scene, const std::string& pattern, const std::function<void(bool before)>& callback)
{
    scene.m_LoadCallbacks[pattern] = callback;
}

void AddTangentSetPattern(Scene& scene, const std::string& pattern) { scene.m_SmoothingPatterns.push_back(pattern); }

D3DXVECTOR3 GetSize(const GeomObject& object)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR3 lowest(FLT_MAX, FLT_MAX, FLT_MAX), highest(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    bool any = false;
    for (const Mesh* mesh : object.m_Meshes) {
        if (mesh->m_dwVertexCount == 0)
            continue;
        D3DXVECTOR3 lo, hi;
        mesh->ComputeBounds(identity, &lo, &hi);
        D3DXVec3Minimize(&lowest, &lowest, &lo);
        D3DXVec3Maximize(&highest, &highest, &hi);
        any = true;
    }
    return any ? highest - lowest : D3DXVECTOR3(0, 0, 0);
}

void SetAlphaTestOverride(GeomObject& object, DWORD value)
{
    object.m_AlphaTest.bEnabled = true;
    object.m_AlphaTest.dwValue = value;
}

void SetAlphaBlendOverride(GeomObject& object, bool value)
{
    object.m_AlphaBlend.bEnabled = true;
    object.m_AlphaBlend.dwValue = value ? TRUE : FALSE;
}

void SetAlphaRef(GeomObject& object, int value)
{
    for (Mesh* mesh : object.m_Meshes)
        if (mesh->m_pMaterial)
            mesh->m_pMaterial->m_iAlphaRef = value;
}

void RemoveRenderState(GeomObject& object, D3DRENDERSTATETYPE state) { object.m_CustomRenderStates.erase(state); }

void SetMeshAnimationSpeed(GeomObject& object, float speed) { object.m_MeshAnimation.Clock.SetSpeed(speed); }

int GetFirstMeshFrameTime(const GeomObject& object)
{
    const std::vector<float>& times = object.m_MeshAnimation.FrameTimes;
    return times.empty() ? 0 : int(times.front() * 1000.0f);
}

int GetLastMeshFrameTime(const GeomObject& object)
{
    const std::vector<float>& times = object.m_MeshAnimation.FrameTimes;
    return times.empty() ? 0 : int(times.back() * 1000.0f);
}

void RemoveMesh(GeomObject& object, Mesh* mesh)
{
    const auto it = std::find(object.m_Meshes.begin(), object.m_Meshes.end(), mesh);
    if (it == object.m_Meshes.end())
        return;
    object.m_Meshes.erase(it);
    mesh->Release();
}

bool IntersectRay(const GeomObject& object, D3DXVECTOR3* point, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction)
{
    bool found = false;
    float nearest = FLT_MAX;
    for (const Mesh* mesh : object.m_Meshes) {
        D3DXVECTOR3 hit;
        uint32_t triangle = 0;
        if (!mesh->IntersectRay(&hit, &triangle, origin, direction, object.m_mWorld))
            continue;
        const D3DXVECTOR3 offset = hit - origin;
        const float distance = D3DXVec3Length(&offset);
        if (distance < nearest) {
            nearest = distance;
            *point = hit;
            found = true;
        }
    }
    return found;
}

void ReplaceMaterial(GeomObject& object, Material* newMaterial, Material* oldMaterial)
{
    for (Mesh* mesh : object.m_Meshes)
        if (mesh->m_pMaterial == oldMaterial)
            mesh->SetMaterial(newMaterial);
}

void SetMapFrameRate(GeomObject& object, unsigned rate, int mapType)
{
    for (Mesh* mesh : object.m_Meshes) {
        if (!mesh->m_pMaterial || mapType < 0)
            continue;
        std::vector<MaterialEffect::MapSlot>& slots = mesh->m_pMaterial->m_Effect.m_Slots;
        if (size_t(mapType) < slots.size() && slots[mapType].present && slots[mapType].map)
            slots[mapType].map->SetFrameRate(float(rate));
    }
}

void AddMeshFrame(GeomObject& object, unsigned timeMs, const std::vector<SoftwareMesh*>& meshes)
{
    const float time = float(timeMs) * 0.001f;
    for (SoftwareMesh* mesh : meshes)
        mesh->AddRef();
    object.m_MeshFrames.push_back({time, meshes});
    object.m_MeshAnimation.FrameTimes.push_back(time);
}

std::vector<TriangleTreeNode> BuildTriangleTrees(const GeomObject& object)
{
    std::vector<TriangleTreeNode> trees;
    for (const Mesh* mesh : object.m_Meshes)
        trees.push_back(BuildTriangleTree(*mesh));
    return trees;
}

void SetBoneInfo(GeomObject& object, bool on, const Scene& scene)
{
    for (Mesh* mesh : object.m_Meshes) {
        mesh->m_bBoneInfo = on;
        if (!on)
            continue;
        if (!mesh->m_SkinData.empty())
            mesh->CreateBoneInfoBuffer(scene);
        mesh->m_bCulling = false;
    }
}

bool HasBoneInfo(const GeomObject& object)
{
    return std::all_of(object.m_Meshes.begin(), object.m_Meshes.end(),
                       [](const Mesh* mesh) { return mesh->HasBoneInfo(); });
}

void AddCachedTexture(Scene& scene, const std::string& fileName, int index, IDirect3DBaseTexture9* texture)
{
    scene.m_Textures.AddTexture(fileName, index, texture);
}

IDirect3DBaseTexture9* FindCachedTexture(Scene& scene, const std::string& fileName, int index)
{
    return scene.m_Textures.FindTexture(fileName, index);
}
