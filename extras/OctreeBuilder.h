// Building the scene's octree of static geometry: finding the static objects,
// giving each its world box, splitting the space into an octree (kind 1) or a
// quadtree (kind 2) whose nodes list the objects that lie wholly inside them,
// switching culling, counting and dumping. The scene's per-frame step culls
// whatever tree was built here.
#pragma once

#include "Scene/Octree.h"

#include <array>
#include <string>
#include <utility>

class GeomObject;
class Object;
class Scene;

enum { OCTREE_KIND_OCTREE = 1, OCTREE_KIND_QUADTREE = 2 };

// Lists the scene's static geometry objects (without bones, billboards and
// exclusions) as entries of its octree manager, and makes the bone objects
// and the root's other children dynamic. Entries and nodes of an earlier
// build are released first.
void CollectStaticObjects(Scene& scene);
// Refreshes every entry's box, then builds the tree from a new root to depth.
void BuildOctreeNodes(COctreeManager& manager, int kind, int depth);
// Both of the above.
void BuildOctree(Scene& scene, int kind, int depth);

// The object's world box without descendants; a zero box, logged, for an
// object without meshes.
void UpdateBoundingPoints(COctreeEntry& entry);
// node's box and objects come from its parent (or, for the root, from all
// entries); children are made down to depth.
void BuildOctreeNode(COctreeNode& node, const std::list<COctreeEntry*>& entries, int kind, const COctreeNode* parent,
                     int depth);
// 8 for an octree, 4 for a quadtree, 0 otherwise.
int GetOctreeChildCount(int kind);
// False, outputs untouched, for an unknown kind or index.
bool GetOctreeChildBox(const COctreeNode& node, int kind, int index, D3DXVECTOR3* maximum, D3DXVECTOR3* minimum);

// Switching culling off clears every culled mark; switching it on only stores.
void SetOctreeEnabled(COctreeManager& manager, bool enabled);
void MarkAllOctreeVisible(COctreeManager& manager);
// The per-mesh frustum test of every static object's meshes.
void SetOctreeMeshCulling(COctreeManager& manager, bool culling);
int GetOctreeCulledCount(const COctreeManager& manager);
// The two statistics lines drawn on screen.
std::array<std::string, 2> GetOctreeCountTexts(const COctreeManager& manager);
// The two statistics lines on the debug overlay's text panel.
void DrawOctreeCounts(const COctreeManager& manager);
// The counts, the empty leaves in red and every entry's box in white, on
// the debug overlay.
void DrawOctreeStatistics(const COctreeManager& manager);
// Every node without children and objects as a red box, from node down.
void DrawEmptyLeaves(const COctreeNode& node);
// A box as twelve lines on the debug overlay, in the octree's edge order.
void DrawBoundingBox(const D3DXCOLOR& color, const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum);
void DumpStaticObjects(const COctreeManager& manager);
// False, logged, when the scene has no geometry object of that name.
bool AddExcludedStaticObject(Scene& scene, const std::string& name);
void AddExcludedStaticObject(Scene& scene, GeomObject* object);
// Takes a geometry object out of the tree; other objects are not in it.
void RemoveFromOctree(Scene& scene, Object* object);

// The corners of a box in the octree's fixed order, and its twelve edges in
// drawing order, for the debug boxes.
std::array<D3DXVECTOR3, 8> GetBoxCorners(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum);
std::array<std::pair<D3DXVECTOR3, D3DXVECTOR3>, 12> GetBoxEdges(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum);
