#include "OctreeBuilder.h"
#include "Graphics/DebugInfo.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/StringUtils.h"

#include <algorithm>
#include <cfloat>

namespace {

bool Contains(const std::vector<GeomObject*>& list, const GeomObject* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

void ReleaseEntries(COctreeManager& manager)
{
    for (COctreeEntry* entry : manager.m_Entries) {
        entry->object->m_bCulled = false;
        delete entry;
    }
    manager.m_Entries.clear();
    delete manager.m_pRoot;
    manager.m_pRoot = new COctreeNode;
}

bool BoxInside(const COctreeEntry& entry, const COctreeNode& node)
{
    return entry.boxMax.x <= node.m_vBoundsMax.x && entry.boxMax.y <= node.m_vBoundsMax.y &&
           entry.boxMax.z <= node.m_vBoundsMax.z && node.m_vBoundsMin.x <= entry.boxMin.x &&
           node.m_vBoundsMin.y <= entry.boxMin.y && node.m_vBoundsMin.z <= entry.boxMin.z;
}

} // namespace

void CollectStaticObjects(Scene& scene)
{
    COctreeManager& manager = *scene.m_pOctree;
    ReleaseEntries(manager);
    std::vector<GeomObject*> boneObjects;
    for (const auto& [name, object] : scene.m_Objects) {
        if (!object || object->GetType() != Object::TYPE_GEOMOBJECT)
            continue;
        GeomObject* geometry = static_cast<GeomObject*>(object);
        geometry->m_pOctree = &manager;
        if (geometry->m_Meshes.empty() || geometry->m_bBillboard)
            continue;
        bool hasBones = false;
        for (const Mesh* mesh : geometry->m_Meshes)
            for (const Mesh::Bone& bone : mesh->m_Bones) {
                hasBones = true;
                GeomObject* boneObject = scene.FindGeomObject(bone.name);
                if (boneObject && !Contains(boneObjects, boneObject))
                    boneObjects.push_back(boneObject);
            }
        if (hasBones || Contains(manager.m_Excluded, geometry))
            continue;
        geometry->m_bStatic = true;
        manager.m_Entries.push_back(new COctreeEntry{geometry});
    }
    for (GeomObject* boneObject : boneObjects)
        boneObject->MakeDynamic();
    for (Object* child : scene.m_pRoot->m_Children)
        if (!child->m_bStatic)
            child->MakeDynamic();
}

void UpdateBoundingPoints(COctreeEntry& entry)
{
    if (entry.object->m_Meshes.empty()) {
        LogPrintf(&MainLog,
                  "Error while updating bounding points for static object %s, object doesn't contain meshes.\n",
                  entry.object->m_sName.c_str());
        entry.boxMax = entry.boxMin = D3DXVECTOR3(0, 0, 0);
        return;
    }
    entry.boxMax = entry.object->GetBoundingBoxMax(false);
    entry.boxMin = entry.object->GetBoundingBoxMin(false);
}

int GetOctreeChildCount(int kind) { return kind == OCTREE_KIND_OCTREE ? 8 : kind == OCTREE_KIND_QUADTREE ? 4 : 0; }

bool GetOctreeChildBox(const COctreeNode& node, int kind, int index, D3DXVECTOR3* maximum, D3DXVECTOR3* minimum)
{
    if (index < 0 || index >= GetOctreeChildCount(kind))
        return false;
    const D3DXVECTOR3 centre = (node.m_vBoundsMin + node.m_vBoundsMax) * 0.5f;
    // Children run x low/high fastest, then y high/low, then (octree) z high/low.
    const bool highX = index % 2 == 1;
    const bool highY = (index / 2) % 2 == 0;
    *minimum = D3DXVECTOR3(highX ? centre.x : node.m_vBoundsMin.x, highY ? centre.y : node.m_vBoundsMin.y,
                           node.m_vBoundsMin.z);
    *maximum = D3DXVECTOR3(highX ? node.m_vBoundsMax.x : centre.x, highY ? node.m_vBoundsMax.y : centre.y,
                           node.m_vBoundsMax.z);
    if (kind == OCTREE_KIND_OCTREE) {
        const bool highZ = index < 4;
        minimum->z = highZ ? centre.z : node.m_vBoundsMin.z;
        maximum->z = highZ ? node.m_vBoundsMax.z : centre.z;
    }
    return true;
}

void BuildOctreeNode(COctreeNode& node, const std::list<COctreeEntry*>& entries, int kind, const COctreeNode* parent,
                     int depth)
{
    node.m_Objects.clear();
    if (!parent) {
        node.m_Objects = entries;
        node.m_vBoundsMax = D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        node.m_vBoundsMin = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
        for (const COctreeEntry* entry : entries) {
            D3DXVec3Maximize(&node.m_vBoundsMax, &node.m_vBoundsMax, &entry->boxMax);
            D3DXVec3Minimize(&node.m_vBoundsMin, &node.m_vBoundsMin, &entry->boxMin);
        }
    } else {
        for (COctreeEntry* entry : parent->m_Objects)
            if (BoxInside(*entry, node))
                node.m_Objects.push_back(entry);
    }
    const auto corners = GetBoxCorners(node.m_vBoundsMin, node.m_vBoundsMax);
    node.m_Corners.assign(corners.begin(), corners.end());

    for (COctreeNode* child : node.m_Children)
        delete child;
    node.m_Children.clear();
    if (depth <= 0)
        return;
    for (int i = 0; i < GetOctreeChildCount(kind); ++i) {
        COctreeNode* child = new COctreeNode;
        node.m_Children.push_back(child);
        GetOctreeChildBox(node, kind, i, &child->m_vBoundsMax, &child->m_vBoundsMin);
        BuildOctreeNode(*child, node.m_Objects, kind, &node, depth - 1);
    }
}

void BuildOctreeNodes(COctreeManager& manager, int kind, int depth)
{
    for (COctreeEntry* entry : manager.m_Entries)
        UpdateBoundingPoints(*entry);
    delete manager.m_pRoot;
    manager.m_pRoot = new COctreeNode;
    BuildOctreeNode(*manager.m_pRoot, manager.m_Entries, kind, nullptr, depth);
}

void BuildOctree(Scene& scene, int kind, int depth)
{
    CollectStaticObjects(scene);
    BuildOctreeNodes(*scene.m_pOctree, kind, depth);
}

void SetOctreeEnabled(COctreeManager& manager, bool enabled)
{
    if (manager.m_bEnabled && !enabled)
        MarkAllOctreeVisible(manager);
    manager.m_bEnabled = enabled;
}

void MarkAllOctreeVisible(COctreeManager& manager)
{
    for (COctreeEntry* entry : manager.m_Entries)
        entry->object->m_bCulled = false;
}

void SetOctreeMeshCulling(COctreeManager& manager, bool culling)
{
    for (COctreeEntry* entry : manager.m_Entries)
        for (Mesh* mesh : entry->object->m_Meshes)
            mesh->m_bCulling = culling;
}

int GetOctreeCulledCount(const COctreeManager& manager)
{
    return int(std::count_if(manager.m_Entries.begin(), manager.m_Entries.end(),
                             [](const COctreeEntry* entry) { return entry->object->m_bCulled; }));
}

std::array<std::string, 2> GetOctreeCountTexts(const COctreeManager& manager)
{
    return {FormatString("Total object count: %zu", manager.m_Entries.size()),
            FormatString("Cctree occluded count: %d", GetOctreeCulledCount(manager))};
}

void DrawOctreeCounts(const COctreeManager& manager)
{
    const std::array<std::string, 2> texts = GetOctreeCountTexts(manager);
    CDebugInfo* debug = CDebugInfo::GetInstance();
    debug->DrawText(200, 100, texts[0], D3DXCOLOR(1, 1, 1, 1), false);
    debug->DrawText(200, 120, texts[1], D3DXCOLOR(1, 1, 1, 1), false);
}

void DrawOctreeStatistics(const COctreeManager& manager)
{
    DrawOctreeCounts(manager);
    if (manager.m_pRoot)
        DrawEmptyLeaves(*manager.m_pRoot);
    for (const COctreeEntry* entry : manager.m_Entries)
        DrawBoundingBox(D3DXCOLOR(1, 1, 1, 1), entry->boxMin, entry->boxMax);
}

void DrawEmptyLeaves(const COctreeNode& node)
{
    if (node.m_Children.empty() && node.m_Objects.empty())
        DrawBoundingBox(D3DXCOLOR(1, 0, 0, 1), node.m_vBoundsMin, node.m_vBoundsMax);
    for (const COctreeNode* child : node.m_Children)
        DrawEmptyLeaves(*child);
}

void DrawBoundingBox(const D3DXCOLOR& color, const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum)
{
    CDebugInfo* debug = CDebugInfo::GetInstance();
    for (const auto& [from, to] : GetBoxEdges(minimum, maximum))
        debug->AddLine(from, to, color);
}

void DumpStaticObjects(const COctreeManager& manager)
{
    static const char* line = "==================================================\n";
    LogPrintf(&MainLog, "%s", line);
    LogPrintf(&MainLog, "= Scene static objects (%d)\n", int(manager.m_Entries.size()));
    int number = 0;
    for (const COctreeEntry* entry : manager.m_Entries)
        LogPrintf(&MainLog, "(% 4i) Static object: \"%s\"\n", ++number, entry->object->m_sName.c_str());
    LogPrintf(&MainLog, "%s", line);
}

bool AddExcludedStaticObject(Scene& scene, const std::string& name)
{
    GeomObject* object = scene.FindGeomObject(name);
    if (!object) {
        LogPrintf(&MainLog, "Error at function COctreeManager::AddExcludedStaticObject no object with name %s\n",
                  name.c_str());
        return false;
    }
    scene.m_pOctree->m_Excluded.push_back(object);
    return true;
}

void AddExcludedStaticObject(Scene& scene, GeomObject* object) { scene.m_pOctree->m_Excluded.push_back(object); }

void RemoveFromOctree(Scene& scene, Object* object)
{
    if (object && object->GetType() == Object::TYPE_GEOMOBJECT)
        scene.m_pOctree->RemoveObject(static_cast<GeomObject*>(object));
}

std::array<D3DXVECTOR3, 8> GetBoxCorners(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum)
{
    const D3DXVECTOR3& a = minimum;
    const D3DXVECTOR3& b = maximum;
    return {D3DXVECTOR3(a.x, a.y, a.z), D3DXVECTOR3(b.x, b.y, b.z), D3DXVECTOR3(a.x, a.y, b.z),
            D3DXVECTOR3(a.x, b.y, b.z), D3DXVECTOR3(b.x, a.y, b.z), D3DXVECTOR3(b.x, a.y, a.z),
            D3DXVECTOR3(b.x, b.y, a.z), D3DXVECTOR3(a.x, b.y, a.z)};
}

std::array<std::pair<D3DXVECTOR3, D3DXVECTOR3>, 12> GetBoxEdges(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum)
{
    static const int order[12][2] = {{7, 3}, {3, 1}, {1, 6}, {6, 7}, {0, 2}, {2, 4},
                                     {4, 5}, {5, 0}, {7, 0}, {3, 2}, {1, 4}, {6, 5}};
    const auto corners = GetBoxCorners(minimum, maximum);
    std::array<std::pair<D3DXVECTOR3, D3DXVECTOR3>, 12> edges;
    for (int i = 0; i < 12; ++i)
        edges[i] = {corners[order[i][0]], corners[order[i][1]]};
    return edges;
}
