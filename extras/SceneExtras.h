// Further operations on a scene and its geometry objects: iteration by name
// pattern, materials by position, light switches, per-object render-state
// overrides, sizes and mesh removal.
#pragma once

#include <d3d9.h>
#include <d3d9types.h>
#include <d3dx9math.h>

#include <functional>
#include <string>
#include <vector>

class Camera;
class GeomObject;
class Material;
class Mesh;
class Object;
class Scene;
class SoftwareMesh;
struct TriangleTreeNode;

// Calls back for every object (or material) whose whole name matches the
// ECMAScript pattern, in name order. A pattern that does not compile is
// logged and visits nothing.
void ForEachObject(Scene& scene, const std::string& pattern, const std::function<void(Object*)>& callback);
void ForEachMaterial(Scene& scene, const std::string& pattern, const std::function<void(Material*)>& callback);
int GetMaterialCount(const Scene& scene);
// The material at that position in name order; null past the end.
Material* GetMaterial(const Scene& scene, int index);
void DisableAllLights(Scene& scene);
void EnableAllLights(Scene& scene);
void DisableOccluders(Scene& scene);
void EnableOccluders(Scene& scene);
// The free camera, started from the current one, becomes the current camera.
Camera* UseControlledCamera(Scene& scene);
// Called before and after loading builds an object or material whose whole
// name matches pattern; replaces a callback stored under the same pattern.
void SetLoadCallback(Scene& scene, const std::string& pattern, const std::function<void(bool before)>& callback);
// Owners whose whole name matches draw with the second tangent set.
void AddTangentSetPattern(Scene& scene, const std::string& pattern);
// The scene's texture cache by file name and index (the map kind the
// material loading files a texture under): a texture stored again under the
// same pair replaces the first, the cache owning one reference; null when
// none is stored.
void AddCachedTexture(Scene& scene, const std::string& fileName, int index, IDirect3DBaseTexture9* texture);
IDirect3DBaseTexture9* FindCachedTexture(Scene& scene, const std::string& fileName, int index);

// Object-space size of the meshes' box; zero without meshes.
D3DXVECTOR3 GetSize(const GeomObject& object);
void SetAlphaTestOverride(GeomObject& object, DWORD value);
void SetAlphaBlendOverride(GeomObject& object, bool value);
void SetAlphaRef(GeomObject& object, int value);
void RemoveRenderState(GeomObject& object, D3DRENDERSTATETYPE state);
void SetMeshAnimationSpeed(GeomObject& object, float speed);
// The first or last mesh frame's time in milliseconds; 0 without mesh frames.
int GetFirstMeshFrameTime(const GeomObject& object);
int GetLastMeshFrameTime(const GeomObject& object);
// Takes the first occurrence out of the mesh list and releases that reference.
void RemoveMesh(GeomObject& object, Mesh* mesh);
// The bone-info switch of every mesh. Switched on, a mesh with blend data
// gets its bone stream (bones looked up in scene) and every mesh is drawn
// without its own frustum test, as its bones may carry it anywhere.
void SetBoneInfo(GeomObject& object, bool on, const Scene& scene);
// True when every mesh has the switch on (so for an object without meshes).
bool HasBoneInfo(const GeomObject& object);

// The hit of the ray with the object's meshes nearest to origin (the first
// of equal distances); false, point untouched, without a hit.
bool IntersectRay(const GeomObject& object, D3DXVECTOR3* point, const D3DXVECTOR3& origin,
                  const D3DXVECTOR3& direction);
// Every mesh drawn with oldMaterial draws with newMaterial.
void ReplaceMaterial(GeomObject& object, Material* newMaterial, Material* oldMaterial);
// The frame rate of the animated map of that type (the material's map slot)
// in every mesh whose material has it.
void SetMapFrameRate(GeomObject& object, unsigned rate, int mapType);
// Appends a mesh frame at timeMs milliseconds: one frame mesh per mesh,
// each referenced once more by the object.
void AddMeshFrame(GeomObject& object, unsigned timeMs, const std::vector<SoftwareMesh*>& meshes);
// The triangle tree of every mesh, in mesh order.
std::vector<TriangleTreeNode> BuildTriangleTrees(const GeomObject& object);
