// The scene graph: owns every object built from the scene packs and finds
// them by name, keeps the materials, the light list, the occluders and the
// render queue, loads packs through the main storage with progress reports,
// and runs all of it once per frame for the current camera.
#pragma once

#include "Graphics/EffectManager.h"
#include "Graphics/TextureCache.h"
#include "Scene/OccluderManager.h"
#include "Scene/Octree.h"
#include "Scene/RenderQueue.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ScenePack {
class Material;
class Scene;
class TextureImage;
} // namespace ScenePack
class Camera;
class GeomObject;
class Light;
class LightList;
class Material;
class Object;
class TuningControl;

// An effect update observer: reloaded effects bind the materials' tunable
// values again.
class Scene : public EffectUpdateObserver {
public:
    class CLoadingProgressHandler {
    public:
        // index: the item just built, counted over all kinds from 0.
        virtual void OnLoadingProgress(int index, int total) = 0;

    protected:
        ~CLoadingProgressHandler() = default;
    };

    using ImageMap = std::map<std::string, const ScenePack::TextureImage*>;
    // How the scene gets its materials; the graphics side installs it.
    // Without it a pack's materials are counted but not built. A mesh whose
    // material is not in the scene gets a default one of that name, which
    // has no effect and so draws nothing.
    struct MaterialSource {
        std::function<std::shared_ptr<Material>(const ScenePack::Material&, const ImageMap&, Scene&)> create;
    };
    // Called with true before and false after an object or material whose
    // whole name matches its pattern is built.
    using LoadCallback = std::function<void(bool before)>;
    static MaterialSource Materials;

    Scene();
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Loads one pack by name; failures are logged and leave the scene as it
    // was. A pack that could not be opened is tried again by the next Load.
    void Load(const std::string& fileName, CLoadingProgressHandler* handler);
    // Parses a pack for a later Load; returns its item count (0 when it
    // cannot be opened).
    int ParseSceneFile(const std::string& fileName);

    // False (logged) when the name is taken: the object is neither added nor
    // deleted.
    bool AddObject(Object* object);
    // Takes the object out of the scene: the name map, its parent (its
    // children move to that parent), the render queue, the lights, the
    // occluders, the octree and the current camera. The scene's object is
    // handed to the caller (dropping the result frees it); null for an
    // object the scene did not own.
    std::unique_ptr<Object> RemoveObject(Object* object);
    Object* FindObject(const std::string& name, int type) const;
    GeomObject* FindGeomObject(const std::string& name) const;
    Camera* FindCamera(const std::string& name) const;
    Material* FindMaterial(const std::string& name) const;
    // The geometry objects whose whole name matches the ECMAScript pattern,
    // in name order.
    std::vector<GeomObject*> FindObjects(const std::string& pattern) const;
    bool IsSmoothedName(const std::string& name) const;
    void RenumberLights();
    // The per-frame step: objects, camera, culling, lights, render queue.
    void Update();
    // After loading: the tangent pass (tangent frames for every mesh whose
    // material needs them and that has none yet), then, when there is a
    // device, every mesh's buffers made and uploaded at once, so that no
    // frame waits for them. The per-mesh work runs on every core.
    void PrepareMeshes();

    // Spaces and dots become underscores (tuning keys).
    static std::string SanitizeName(const std::string& name);

    // Binds the lights and the materials to tunable parameters below prefix
    // (the world scene gives "Scene."); values already in the tree take
    // effect at once. A null tuning control binds nothing.
    void InitTuning(TuningControl* tuning, const std::string& prefix);
    void BindLightTuning(const std::string& prefix);
    void BindMaterialTuning(const std::string& prefix);
    void OnEffectsUpdated(std::shared_ptr<Effect>& effect) override;

    std::string m_sPackName;
    std::string m_sFirstPackName;
    std::multimap<std::string, Object*> m_Objects; // owned
    // Pack objects whose names were taken: kept attached, owned here.
    std::vector<std::unique_ptr<Object>> m_Unnamed;
    GeomObject* m_pRoot;
    // Textures the materials loaded; released with the scene.
    CTextureCache m_Textures;
    std::map<std::string, std::shared_ptr<Material>> m_Materials;
    std::vector<Light*> m_Lights;
    Camera* m_pCurrentCamera = nullptr;
    std::unique_ptr<LightList> m_pLightList;
    DWORD m_dwAmbientColor = 0;
    std::unique_ptr<COccluderManager> m_pOccluders;
    std::unique_ptr<COctreeManager> m_pOctree;
    RenderQueue m_RenderQueue;
    std::unordered_map<std::string, std::unique_ptr<ScenePack::Scene>> m_ParsedPacks;
    int m_nLoadTotal = 0;
    std::vector<std::string> m_SmoothingPatterns;
    std::map<std::string, LoadCallback> m_LoadCallbacks; // by ECMAScript pattern
    TuningControl* m_pTuningControl = nullptr; // not owned
    // Expires with the scene: the tuning tree may outlive it, and callbacks
    // bound to its lights must then do nothing.
    std::shared_ptr<const void> m_pLifetime = std::make_shared<int>(0);

private:
    void Build(const ScenePack::Scene& pack, CLoadingProgressHandler* handler);
    void BindMaterials(GeomObject& object);
    void NotifyLoadCallbacks(const std::string& name, bool before);
    // Attaches each new object to its parent, refusing links that would
    // close a cycle.
    void Link(const std::multimap<std::string, Object*>& created);
};
