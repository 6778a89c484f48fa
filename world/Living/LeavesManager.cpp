/*
 * Turns scene objects into Leaves and keeps them alive. AddLeaves moves the object out of the
 * scene into a new Leaves owned by m_Owned, while m_Leaves lists the same Leaves by raw pointer so
 * that the draw pass can reorder them. SetFog writes the fog to every listed source.
 */
#include "LeavesManager.h"

#include "Leaves.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"

#include <bit>

LeavesManager::LeavesManager(Scene* scene)
    : m_pScene(scene)
{
}

// Defined here, where Leaves is a complete type, because the unique_ptr members need that to
// delete it.
LeavesManager::~LeavesManager() = default;

Leaves* LeavesManager::AddLeaves(const std::string& name)
{
    GeomObject* object = m_pScene->FindGeomObject(name);
    if (!object) {
        LogPrintf(&MainLog, "Error while adding leaves. No object with name \"%s\"\n", name.c_str());
        return nullptr;
    }
    if (object->m_Meshes.empty()) {
        LogPrintf(&MainLog, "Error while initializing leaves. Leaves object contain 0 meshes. \n");
        LogPrintf(&MainLog, "Error while adding leaves. Failed to init leaves based on object \"%s\"\n", name.c_str());
        return nullptr;
    }
    auto leaves = std::make_unique<Leaves>(this);
    leaves->m_pScene = m_pScene;
    leaves->m_pSource = object;
    leaves->m_sName = object->GetName();
    leaves->m_bInitialised = true;
    // From now on only the leaves pass draws it.
    leaves->m_pOwnedSource = m_pScene->RemoveObject(object);
    m_Leaves.push_back(leaves.get());
    m_Owned.push_back(std::move(leaves));
    return m_Leaves.back();
}

void LeavesManager::SetFog(const LeavesFogSettings& settings)
{
    m_Fog = settings;
    for (Leaves* leaves : m_Leaves) {
        GeomObject* source = leaves->m_pSource;
        source->m_FogEnable = {true, settings.mode != 0};
        source->m_FogColor = {true, settings.color};
        // Render states are DWORDs, so the float goes in as its bit pattern: 1.0 becomes
        // 0x3F800000.
        source->m_FogDensity = {true, std::bit_cast<DWORD>(settings.density)};
    }
}
