#include "Scene/Scene.h"

#include "Graphics/Material.h"
#include "Graphics/TexMap.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Light.h"
#include "Scene/LightList.h"
#include "Scene/Scene.pb.h"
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

// Alpha forced to 1, channels by the D3DX packing rule.
D3DCOLOR PackColor(const ScenePack::Color& c) { return D3DCOLOR(D3DXCOLOR(c.r(), c.g(), c.b(), 1.0f)); }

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
    // The process-wide camera slots must not outlive the cameras they name.
    auto forget = [](const Object* object) {
        if (Camera::CurrentCamera == object)
            Camera::CurrentCamera = nullptr;
        if (Object::BillboardCamera == object)
            Object::BillboardCamera = nullptr;
        if (Map::ViewCamera == object)
            Map::ViewCamera = nullptr;
    };
    for (auto& [name, object] : m_Objects)
        forget(object);
    for (const auto& object : m_Unnamed)
        forget(object.get());
    if (GeomObject::AppliedLights == &m_pLightList->m_Applied)
        GeomObject::AppliedLights = nullptr;
    for (auto& [name, object] : m_Objects)
        delete object;
    delete m_pRoot;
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
    {
        StorageFileInputStream stream(file);
        // Logs "FAILED to parse scene file" itself and leaves the message
        // empty, so nothing is built from malformed data.
        ScenePack::ParseScene(&stream, pack.get(), fileName.c_str());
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
    std::unique_ptr<ScenePack::Scene>& pack = m_ParsedPacks[fileName];
    if (!pack) {
        LogPrintf(&MainLog, "FAILED to load scene file: %s\n", fileName.c_str());
    } else {
        Build(*pack, handler);
        m_ParsedPacks.erase(fileName);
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
        if (Materials.create)
            if (std::shared_ptr<Material> made = Materials.create(material, images, *this))
                m_Materials[material.name()] = std::move(made);
        step();
    }

    const bool hasEnvironment = pack.has_environment();
    D3DCOLOR ambient = 0;
    std::vector<std::string> ambientExcluded;
    if (hasEnvironment) {
        ambient = PackColor(pack.environment().ambient());
        m_dwAmbientColor = ambient;
        ambientExcluded.assign(pack.environment().ambientexcludedobject().begin(),
                               pack.environment().ambientexcludedobject().end());
    }

    // Built objects by name, linked once all are there.
    std::multimap<std::string, Object*> created;
    std::vector<Light*> packLights;
    for (const ScenePack::Light& message : pack.light()) {
        Light* light = new Light(message);
        created.emplace(light->m_sName, light);
        packLights.push_back(light);
        step();
    }
    // Geometry objects are built a batch at a time on every core (their
    // meshes' reordering is most of the loading); the rest of each object's
    // set-up and the progress steps follow on this thread in pack order.
    CWorkerPool& pool = CWorkerPool::Instance();
    const size_t batch = size_t(pool.GetThreadCount()) * 4;
    std::vector<GeomObject*> built;
    for (int index = 0; index < pack.geomobject_size(); ++index) {
        if (size_t(index) % batch == 0) {
            built.assign(std::min(batch, size_t(pack.geomobject_size() - index)), nullptr);
            pool.ParallelFor(built.size(), [&](size_t i) {
                const ScenePack::GeomObject& message = pack.geomobject(index + int(i));
                built[i] = new GeomObject(message, IsSmoothedName(message.object().name()));
            });
        }
        auto* object = built[size_t(index) % batch];
        BindMaterials(*object);
        if (hasEnvironment &&
            std::find(ambientExcluded.begin(), ambientExcluded.end(), object->m_sName) == ambientExcluded.end()) {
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
        Camera* camera = new Camera(message);
        created.emplace(camera->m_sName, camera);
        step();
        if (!m_pCurrentCamera)
            m_pCurrentCamera = camera;
    }

    for (auto& [name, object] : created) {
        Object* parent = nullptr;
        if (!object->m_sParentName.empty()) {
            const auto sibling = created.find(object->m_sParentName);
            if (sibling != created.end())
                parent = sibling->second;
            else if (const auto known = m_Objects.find(object->m_sParentName); known != m_Objects.end())
                parent = known->second;
        }
        // An object naming itself as parent goes under the root.
        if (!parent || parent == object)
            parent = m_pRoot;
        parent->AddChild(object);
        if (!AddObject(object))
            m_Unnamed.emplace_back(object);
    }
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
        }
        mesh->m_pMaterial = material;
        mesh->m_bTransparent = material && Materials.isTransparent && Materials.isTransparent(*material);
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

void Scene::RemoveObject(Object* object)
{
    if (!object)
        return;
    for (auto it = m_Objects.begin(); it != m_Objects.end(); ++it)
        if (it->second == object) {
            m_Objects.erase(it);
            break;
        }
    if (object->GetType() == Object::TYPE_GEOMOBJECT)
        RenderQueueRemove(m_RenderQueue, static_cast<GeomObject*>(object));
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
