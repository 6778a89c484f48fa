#include "Scene/Octree.h"

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"

#include <algorithm>

COctreeNode::~COctreeNode()
{
    for (COctreeNode* child : m_Children)
        delete child;
}

void COctreeNode::TestFrustum()
{
    m_bVisible = true;
    m_bFullyInside = false;
    size_t inside = 0;
    for (const D3DXPLANE& plane : FrustumPlanes) {
        size_t here = 0;
        for (const D3DXVECTOR3& corner : m_Corners)
            if (D3DXPlaneDotCoord(&plane, &corner) > 0.0f)
                ++here;
        inside += here;
        if (here == 0) {
            m_bVisible = false;
            break;
        }
    }
    m_bFullyInside = m_bVisible && inside == 6 * m_Corners.size() && !m_Corners.empty();
}

void COctreeNode::CullFrustum()
{
    if (m_Objects.empty())
        return;
    TestFrustum();
    if (m_bVisible && !m_bFullyInside) {
        for (COctreeNode* child : m_Children)
            child->CullFrustum();
        return;
    }
    for (COctreeEntry* entry : m_Objects)
        entry->object->m_bCulled = !m_bVisible;
}

void COctreeNode::RemoveObject(const GeomObject* object)
{
    const auto it = std::find_if(m_Objects.begin(), m_Objects.end(),
                                 [object](const COctreeEntry* entry) { return entry->object == object; });
    if (it != m_Objects.end())
        m_Objects.erase(it);
    for (COctreeNode* child : m_Children)
        child->RemoveObject(object);
}

COctreeManager::COctreeManager()
    : m_pRoot(new COctreeNode)
{
}

COctreeManager::~COctreeManager()
{
    delete m_pRoot;
    for (COctreeEntry* entry : m_Entries)
        delete entry;
}

void COctreeManager::Cull()
{
    if (!m_bEnabled || m_Entries.empty())
        return;
    for (COctreeEntry* entry : m_Entries)
        entry->object->m_bCulled = false;
    m_pRoot->CullFrustum();
}

void COctreeManager::RemoveObject(GeomObject* object)
{
    const auto it = std::find_if(m_Entries.begin(), m_Entries.end(),
                                 [object](const COctreeEntry* entry) { return entry->object == object; });
    if (it == m_Entries.end())
        return;
    m_pRoot->RemoveObject(object);
    delete *it;
    m_Entries.erase(it);
    object->m_bCulled = false;
}
