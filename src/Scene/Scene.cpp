#include "Scene/Scene.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/Material.h"
#include "Graphics/TexMap.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Light.h"
#include "Scene/LightList.h"
#include "Scene/Scene.pb.h"
#include "Scene/SceneEnvironment.h"
#include "Scene/ScenePackParser.h"
#include "Scene/StorageFileInputStream.h"
#include "Utils/DiskStorage.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"
#include "Utils/WorkerPool.h"

#include <windows.h>

#include <algorithm>
#include <regex>

Scene::MaterialSource Scene::Materials;

namespace {

// The process-wide camera slots must not outlive the cameras they name.
void ForgetCamera(const Object* object)
{
    if (Camera::CurrentCamera == object)
        Camera::CurrentCamera = nullptr;
    if (Object::BillboardCamera == object)
        Object::BillboardCamera = nullptr;
    if (Map::ViewCamera == object)
        Map::ViewCamera = nullptr;
}

template <class T>
void EraseFirst(std::vector<T*>& list, const void* item)
{
    const auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

} // namespace

Scene::Scene()
    : m_pRoot(new GeomObject("SceneRoot"))
    , m_pLightList(std::make_unique<LightList>())
    , m_pOccluders(std::make_unique<COccluderManager>())
    , m_pOctree(std::make_unique<COctreeManager>())
{
}

Scene::~Scene()
{
    for (auto& [name, object] : m_Objects)
        ForgetCamera(object);
    for (const auto& object : m_Unnamed)
        ForgetCamera(object.get());
    if (GeomObject::AppliedLights == &m_pLightList->m_Applied)
        GeomObject::AppliedLights = nullptr;
    // Effects read the lights of the current list: never those of a scene that is gone.
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    if (states->m_pCurrentLightList == m_pLightList.get())
        states->SetCurrentLightList(nullptr);
    for (auto& [name, object] : m_Objects)
        delete object;
    m_Unnamed.clear();
    delete m_pRoot;
    // The materials point into the texture cache; the textures go before
    // the device can.
    m_Materials.clear();
    m_Textures.Clear();
    GeomObjectPart::ForgetVertexGroups();
}

std::string Scene::SanitizeName(const std::string& name)
{
    std::string out = name;
    std::replace(out.begin(), out.end(), ' ', '_');
    std::replace(out.begin(), out.end(), '.', '_');
    return out;
}

std::vector<GeomObject*> Scene::FindObjects(const std::string& pattern) const
{
    const std::regex expression(pattern, std::regex::ECMAScript);
    std::vector<GeomObject*> found;
    for (const auto& [name, object] : m_Objects)
        if (object->GetType() == Object::TYPE_GEOMOBJECT && std::regex_match(name, expression))
            found.push_back(static_cast<GeomObject*>(object));
    return found;
}

bool Scene::IsSmoothedName(const std::string& name) const
{
    for (const std::string& pattern : m_SmoothingPatterns)
        if (std::regex_match(name, std::regex(pattern, std::regex::ECMAScript)))
            return true;
    return false;
}

int Scene::ParseSceneFile(const std::string& fileName)
{
    m_nLoadTotal = 0;
    Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage->Open(fileName);
    if (!file)
        return 0;
    auto pack = std::make_unique<ScenePack::Scene>();
    bool parsed;
    {
        StorageFileInputStream stream(file);
        parsed = ScenePack::ParseSceneOnEveryCore(&stream, pack.get(), fileName.c_str());
    }
    // A pack that is not well formed is read again in one piece, which logs
    // "FAILED to parse scene file" itself and leaves the message empty, so
    // nothing is built from malformed data.
    if (!parsed) {
        pack->Clear();
        if (file->Seek(0)) {
            StorageFileInputStream stream(file);
            ScenePack::ParseScene(&stream, pack.get(), fileName.c_str());
        } else {
            LogPrintf(&MainLog, "FAILED to parse scene file: %s\n", fileName.c_str());
        }
    }
    storage->Close(file);
    m_nLoadTotal = pack->textureimage_size() + pack->material_size() + pack->geomobject_size() + pack->light_size() +
                   pack->camera_size();
    m_ParsedPacks[fileName] = std::move(pack);
    return m_nLoadTotal;
}

void Scene::Load(const std::string& fileName, CLoadingProgressHandler* handler)
{
    m_sPackName = fileName;
    if (m_sFirstPackName.empty())
        m_sFirstPackName = fileName;

    // Loose textures beside the pack, behind the resources.
    std::unique_ptr<Storage::CDiskStorage> folder;
    if (fileName.size() > 4) {
        const std::string name = fileName.substr(0, fileName.size() - 4) + ".textures";
        const DWORD attributes = GetFileAttributesA(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            folder = std::make_unique<Storage::CDiskStorage>(name);
            Storage::CMainStorage::GetInstance()->Mount(folder.get(), false);
        }
    }

    if (!m_ParsedPacks.count(fileName))
        ParseSceneFile(fileName);
    const auto parsed = m_ParsedPacks.find(fileName);
    if (parsed == m_ParsedPacks.end() || !parsed->second) {
        LogPrintf(&MainLog, "FAILED to load scene file: %s\n", fileName.c_str());
    } else {
        Build(*parsed->second, handler);
        m_ParsedPacks.erase(parsed);
        m_pRoot->Update();
    }
    if (folder)
        Storage::CMainStorage::GetInstance()->Unmount(folder.get());
}

void Scene::Build(const ScenePack::Scene& pack, CLoadingProgressHandler* handler)
{
    int counter = 0;
    auto step = [&] {
        if (handler)
            handler->OnLoadingProgress(counter, m_nLoadTotal);
        ++counter;
    };

    ImageMap images;
    for (const ScenePack::TextureImage& image : pack.textureimage()) {
        images[image.name()] = &image;
        step();
    }
    for (const ScenePack::Material& material : pack.material()) {
        NotifyLoadCallbacks(material.name(), true);
        if (Materials.create)
            if (std::shared_ptr<Material> made = Materials.create(material, images, *this))
                m_Materials[material.name()] = std::move(made);
        NotifyLoadCallbacks(material.name(), false);
        step();
    }

    const SceneEnvironment environment =
        pack.has_environment() ? SceneEnvironment(pack.environment()) : SceneEnvironment();
    const D3DCOLOR ambient = D3DCOLOR(environment.ambient);
    if (environment.bHasAmbient)
        m_dwAmbientColor = ambient;

    // Built objects by name, linked once all are there.
    std::multimap<std::string, Object*> created;
    std::vector<Light*> packLights;
    for (const ScenePack::Light& message : pack.light()) {
        NotifyLoadCallbacks(message.object().name(), true);
        Light* light = new Light(message);
        NotifyLoadCallbacks(light->m_sName, false);
        created.emplace(light->m_sName, light);
        packLights.push_back(light);
        step();
    }
    // Geometry objects are built a batch at a time on every core (their
    // meshes' reordering is most of the loading); the load callbacks, the rest
    // of each object's set-up and the progress steps run on this thread in
    // pack order.
    CWorkerPool& pool = CWorkerPool::Instance();
    const size_t batch = size_t(pool.GetThreadCount()) * 4;
    std::vector<GeomObject*> built;
    for (int index = 0; index < pack.geomobject_size(); ++index) {
        if (size_t(index) % batch == 0) {
            built.assign(std::min(batch, size_t(pack.geomobject_size() - index)), nullptr);
            for (size_t i = 0; i < built.size(); ++i)
                NotifyLoadCallbacks(pack.geomobject(index + int(i)).object().name(), true);
            pool.ParallelFor(built.size(), [&](size_t i) {
                const ScenePack::GeomObject& message = pack.geomobject(index + int(i));
                built[i] = new GeomObject(message, IsSmoothedName(message.object().name()));
            });
        }
        auto* object = built[size_t(index) % batch];
        NotifyLoadCallbacks(object->m_sName, false);
        BindMaterials(*object);
        if (environment.TakesAmbient(object->m_sName)) {
            object->m_dwAmbient = ambient;
            object->m_bAmbientOverride = true;
        }
        for (Light* light : packLights) {
            const auto& names = light->m_ExcludedObjects;
            if (std::find(names.begin(), names.end(), object->m_sName) != names.end()) {
                object->m_ExcludingLights.push_back(light);
                object->m_bHasExcludingLights = true;
            }
        }
        created.emplace(object->m_sName, object);
        step();
    }
    for (const ScenePack::Camera& message : pack.camera()) {
        NotifyLoadCallbacks(message.object().name(), true);
        Camera* camera = new Camera(message);
        created.emplace(camera->m_sName, camera);
        NotifyLoadCallbacks(camera->m_sName, false);
        step();
        if (!m_pCurrentCamera)
            m_pCurrentCamera = camera;
    }

    Link(created);
}

void Scene::Link(const std::multimap<std::string, Object*>& created)
{
    for (const auto& [name, object] : created) {
        Object* parent = nullptr;
        if (!object->m_sParentName.empty()) {
            const auto sibling = created.find(object->m_sParentName);
            if (sibling != created.end())
                parent = sibling->second;
            else if (const auto known = m_Objects.find(object->m_sParentName); known != m_Objects.end())
                parent = known->second;
        }
        // A parent below the object itself (or the object) would make the
        // tree endless for every walk over it.
        bool cycle = false;
        for (const Object* above = parent; above && !cycle; above = above->m_pParent)
            cycle = above == object;
        if (cycle)
            LogPrintf(&MainLog, "ERROR: object \"%s\" cannot have \"%s\" as parent: the link would close a cycle\n",
                      name.c_str(), object->m_sParentName.c_str());
        if (!parent || cycle)
            parent = m_pRoot;
        parent->AddChild(object);
        if (!AddObject(object))
            m_Unnamed.emplace_back(object);
    }
}

void Scene::NotifyLoadCallbacks(const std::string& name, bool before)
{
    for (const auto& [pattern, callback] : m_LoadCallbacks)
        if (std::regex_match(name, std::regex(pattern, std::regex::ECMAScript)))
            callback(before);
}

void Scene::BindMaterials(GeomObject& object)
{
    for (Mesh* mesh : object.m_Meshes) {
        Material* material = FindMaterial(mesh->m_sMaterialName);
        if (!material) {
            // Drawing with no material at all would take whatever the last
            // pass left on the device.
            mesh->m_pDefaultMaterial = std::make_shared<Material>();
            mesh->m_pDefaultMaterial->m_sName = mesh->m_sMaterialName;
            material = mesh->m_pDefaultMaterial.get();
        } else if (material->m_Effect.m_Slots[MaterialEffect::SlotLight].present &&
                   GetFvfLayout(mesh->m_dwFVF).texCoordSetCount == 1) {
            // One coordinate set: the light map can only read that one.
            material->m_Effect.m_Light.m_uTexCoordChannel = 0;
            material->m_Effect.m_Light.m_bDirty = true;
        }
        mesh->SetMaterial(material);
    }
}

bool Scene::AddObject(Object* object)
{
    if (!object)
        return false;
    if (m_Objects.count(object->m_sName)) {
        LogPrintf(&MainLog, "ERROR: object \"%s\" already exists in the scene!\n", object->m_sName.c_str());
        return false;
    }
    m_Objects.emplace(object->m_sName, object);
    const std::string& name = object->m_sName;
    if (name.rfind("bb2_", 0) == 0) {
        object->m_bBillboard = true;
        object->m_bCameraFacing = false;
    } else if (name.rfind("bb_", 0) == 0) {
        object->m_bBillboard = true;
    }
    if (!object->m_pParent)
        m_pRoot->AddChild(object);
    if (object->GetType() == Object::TYPE_GEOMOBJECT) {
        auto* geom = static_cast<GeomObject*>(object);
        if (!geom->m_Meshes.empty()) {
            RenderQueueAdd(m_RenderQueue, geom);
            for (Mesh* mesh : geom->m_Meshes)
                mesh->m_pOccluders = m_pOccluders.get();
            if (name.size() >= 8 && name.find("Occluder") != std::string::npos) {
                m_pOccluders->AddOccluder(geom);
                geom->m_bOccludable = false;
                geom->m_bVisible = false;
            }
        }
    } else if (object->GetType() == Object::TYPE_LIGHT) {
        auto* light = static_cast<Light*>(object);
        light->m_bEnabled = true;
        m_pLightList->m_Lights.push_back(light);
        RenumberLights();
        m_Lights.push_back(light);
    }
    return true;
}

std::unique_ptr<Object> Scene::RemoveObject(Object* object)
{
    if (!object || object == m_pRoot)
        return nullptr;
    std::unique_ptr<Object> owned;
    for (auto it = m_Objects.begin(); it != m_Objects.end(); ++it)
        if (it->second == object) {
            m_Objects.erase(it);
            owned.reset(object);
            break;
        }
    for (auto it = m_Unnamed.begin(); !owned && it != m_Unnamed.end(); ++it)
        if (it->get() == object) {
            owned = std::move(*it);
            m_Unnamed.erase(it);
        }

    // Nothing of the scene may point at an object the caller may free.
    Object* parent = object->m_pParent ? object->m_pParent : m_pRoot;
    parent->RemoveChild(object);
    object->m_pParent = nullptr;
    for (Object* child : std::vector<Object*>(object->m_Children))
        parent->AddChild(child);
    if (object->GetType() == Object::TYPE_GEOMOBJECT) {
        auto* geom = static_cast<GeomObject*>(object);
        RenderQueueRemove(m_RenderQueue, geom);
        m_pOctree->RemoveObject(geom);
        geom->m_pOctree = nullptr;
        m_pOccluders->RemoveOccluder(geom);
        for (Mesh* mesh : geom->m_Meshes)
            mesh->m_pOccluders = nullptr;
    } else if (object->GetType() == Object::TYPE_LIGHT) {
        EraseFirst(m_Lights, object);
        EraseFirst(m_pLightList->m_Lights, object);
        EraseFirst(m_pLightList->m_Applied, object);
        for (auto& [name, other] : m_Objects)
            if (other->GetType() == Object::TYPE_GEOMOBJECT)
                EraseFirst(static_cast<GeomObject*>(other)->m_ExcludingLights, object);
        RenumberLights();
    }
    if (m_pCurrentCamera == object)
        m_pCurrentCamera = nullptr;
    ForgetCamera(object);
    return owned;
}

Object* Scene::FindObject(const std::string& name, int type) const
{
    const auto [first, last] = m_Objects.equal_range(name);
    for (auto it = first; it != last; ++it)
        if (type == Object::TYPE_OBJECT || it->second->GetType() == type)
            return it->second;
    return nullptr;
}

GeomObject* Scene::FindGeomObject(const std::string& name) const
{
    return static_cast<GeomObject*>(FindObject(name, Object::TYPE_GEOMOBJECT));
}

Camera* Scene::FindCamera(const std::string& name) const
{
    return static_cast<Camera*>(FindObject(name, Object::TYPE_CAMERA));
}

Material* Scene::FindMaterial(const std::string& name) const
{
    const auto it = m_Materials.find(name);
    return it == m_Materials.end() ? nullptr : it->second.get();
}

void Scene::RenumberLights()
{
    int index = 0;
    for (Light* light : m_pLightList->m_Lights)
        light->m_nIndex = light->m_bEnabled ? index++ : -1;
}

void Scene::Update()
{
    if (m_pCurrentCamera) {
        Object::BillboardCamera = m_pCurrentCamera;
        Map::ViewCamera = m_pCurrentCamera;
    }
    m_pRoot->Update();
    if (m_pCurrentCamera)
        m_pCurrentCamera->Apply();
    m_pOctree->Cull();
    m_pOccluders->Update(m_pCurrentCamera);
    m_pLightList->Apply();
    GeomObject::AppliedLights = &m_pLightList->m_Applied;
    RenderQueueRun(m_RenderQueue);
}
