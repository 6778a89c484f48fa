// The scene's meshes made ready for drawing after loading: tangent frames
// where the materials need them, then the device buffers of all meshes
// filled on every core and uploaded in one go per pool.
#include "Scene/Scene.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/TangentCache.h"
#include "Utils/WorkerPool.h"

#include <map>

void Scene::PrepareMeshes()
{
    // Meshes sharing vertex data (copies of one mesh) are handled together,
    // one after the other, on one thread.
    std::map<const void*, std::vector<Mesh*>> shared;
    std::vector<std::vector<Mesh*>*> groups;
    for (const auto& [name, object] : m_Objects)
        if (object->GetType() == Object::TYPE_GEOMOBJECT)
            for (Mesh* mesh : static_cast<GeomObject*>(object)->m_Meshes) {
                std::vector<Mesh*>& group = shared[mesh->m_pVertexData.get()];
                if (group.empty())
                    groups.push_back(&group);
                group.push_back(mesh);
            }
    // Material updates choose effects and techniques: this thread only.
    std::vector<std::vector<Mesh*>> wanted(groups.size());
    for (size_t i = 0; i < groups.size(); ++i)
        for (Mesh* mesh : *groups[i]) {
            Material* material = mesh->m_pMaterial;
            if (mesh->m_bHasTangents || mesh->m_bHasSmoothedTangents || !material)
                continue;
            if (material->m_bChanged)
                material->Update();
            if (material->NeedsTangents())
                wanted[i].push_back(mesh);
        }
    // Cache files are read through the main storage, which is not shared
    // between threads.
    CWorkerPool one(1);
    (GetUseTangentCache() ? one : CWorkerPool::Instance()).ParallelFor(wanted.size(), [&](size_t i) {
        for (Mesh* mesh : wanted[i])
            mesh->UpdateTangentSpace();
    });

    if (!CDeviceStateManager::Instance()->m_pDevice)
        return;
    std::vector<Mesh*> fresh;
    for (std::vector<Mesh*>* group : groups)
        for (Mesh* mesh : *group)
            if (!mesh->m_pVertexBuffer || !mesh->m_pIndexBuffer) {
                mesh->AllocateDeviceBuffers();
                fresh.push_back(mesh);
            }
    CWorkerPool::Instance().ParallelFor(fresh.size(), [&](size_t i) { fresh[i]->FillDeviceBuffers(); });
    // The first update of a pool uploads every buffer placed in it.
    for (Mesh* mesh : fresh) {
        mesh->m_pIndexBuffer->Update();
        mesh->m_pVertexBuffer->Update();
        if (mesh->m_pTangentBuffer)
            mesh->m_pTangentBuffer->Update();
    }
}
