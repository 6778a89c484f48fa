// The octree of static geometry objects: nodes list every object whose box
// touches them; each frame the nodes are tested against the frustum and the
// objects of a node wholly outside one plane are marked culled.
#pragma once

#include <d3dx9math.h>

#include <list>
#include <memory>
#include <vector>

class GeomObject;

struct COctreeEntry {
    GeomObject* object;
    // World box of the object without its descendants, set when the tree is built.
    D3DXVECTOR3 boxMax{0, 0, 0};
    D3DXVECTOR3 boxMin{0, 0, 0};
};

class COctreeNode {
public:
    COctreeNode() = default;
    ~COctreeNode();
    COctreeNode(const COctreeNode&) = delete;
    COctreeNode& operator=(const COctreeNode&) = delete;

    // Marks the objects of this subtree against the published frustum.
    void CullFrustum();
    // Sets only this node's visible and fully-inside flags from its corners.
    void TestFrustum();
    // Removes the object's first entry here and in every child.
    void RemoveObject(const GeomObject* object);

    std::vector<COctreeNode*> m_Children; // owned
    std::list<COctreeEntry*> m_Objects;
    std::vector<D3DXVECTOR3> m_Corners;
    D3DXVECTOR3 m_vBoundsMin{0, 0, 0};
    D3DXVECTOR3 m_vBoundsMax{0, 0, 0};
    bool m_bVisible = true;
    bool m_bFullyInside = false;
};

class COctreeManager {
public:
    COctreeManager();
    ~COctreeManager();
    COctreeManager(const COctreeManager&) = delete;
    COctreeManager& operator=(const COctreeManager&) = delete;

    // Clears every entry's culled mark, then culls from the root; nothing
    // while disabled or empty.
    void Cull();
    // Takes the object out of the tree and clears its culled mark.
    void RemoveObject(GeomObject* object);

    std::list<COctreeEntry*> m_Entries; // owned
    std::vector<GeomObject*> m_Excluded;
    COctreeNode* m_pRoot;
    bool m_bEnabled = true;
};
