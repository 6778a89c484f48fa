#include "Scene/GeomObject.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/Light.h"
#include "Scene/SceneDeviceState.h"
#include "Scene/Octree.h"
#include "Scene/Prefetch.h"
#include "Scene/Scene.h"
#include "Scene/Scene.pb.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>

const std::vector<Light*>* GeomObject::AppliedLights = nullptr;

namespace {

// Opaque parts are drawn grouped by the shared pool buffer that holds their
// vertices, numbered in order of first sight while a scene lives.
std::map<const void*, int>& VertexGroups()
{
    static std::map<const void*, int> groups;
    return groups;
}

int VertexGroup(Mesh& mesh)
{
    const void* buffer = nullptr;
    if (CDeviceStateManager::Instance()->m_pDevice && mesh.m_dwVertexCount > 0) {
        mesh.CreateDeviceBuffers();
        mesh.m_pVertexBuffer->Update();
        buffer = mesh.m_pVertexBuffer->GetBuffer();
    }
    const auto [it, added] = VertexGroups().emplace(buffer, int(VertexGroups().size()));
    return it->second;
}

} // namespace

void GeomObjectPart::ForgetVertexGroups() { VertexGroups().clear(); }

GeomObjectPart::GeomObjectPart(GeomObject* owner, unsigned meshIndex)
    : m_pOwner(owner)
    , m_nMeshIndex(meshIndex)
    , m_bTransparent(owner->m_Meshes[meshIndex]->m_bTransparent)
{
    m_nPriority = m_bTransparent ? TRANSPARENT_PRIORITY : OPAQUE_PRIORITY;
}

void GeomObjectPart::UpdateSortKey()
{
    float distance = 0.0f;
    if (Camera::CurrentCamera) {
        const D3DXVECTOR3 d = *Camera::CurrentCamera->GetPosition() - *m_pOwner->GetPosition();
        distance = D3DXVec3Length(&d);
    }
    if (std::isnan(distance))
        distance = 0.0f;
    m_fSortKey = distance + float(m_nMeshIndex) * 0.0001f;
    if (m_bTransparent)
        m_fSortKey = -m_fSortKey;
    if (!m_bTransparent && !m_bPriorityAssigned) {
        m_nPriority = OPAQUE_PRIORITY + VertexGroup(*m_pOwner->m_Meshes[m_nMeshIndex]);
        m_bPriorityAssigned = true;
    }
}

void GeomObjectPart::Render()
{
    // Transparent parts blend over what is drawn; these states stay for the next part.
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    if (m_bTransparent) {
        states->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        states->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        states->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    } else {
        states->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    states->SetRenderState(D3DRS_ALPHATESTENABLE, m_bTransparent ? TRUE : FALSE);
    m_pOwner->RenderMesh(m_nMeshIndex);
    const std::vector<Mesh*>& meshes = m_pOwner->m_Meshes;
    if (m_nMeshIndex < meshes.size()) {
        const Mesh* mesh = meshes[m_nMeshIndex];
        m_Seen = {meshes.data(), mesh, mesh->m_pIndexBuffer.get(), mesh->m_pVertexBuffer.get()};
    }
}

void GeomObjectPart::Prefetch() const
{
    const GeomObject* owner = m_pOwner;
    PrefetchBytes(&owner->m_mWorld, sizeof(owner->m_mWorld));
    PrefetchBytes(&owner->m_Meshes, sizeof(owner->m_Meshes));
    PrefetchBytes(&owner->m_ExcludingLights, size_t(reinterpret_cast<const char*>(&owner->m_bLightRangeTest + 1) -
                                                    reinterpret_cast<const char*>(&owner->m_ExcludingLights)));
    PrefetchBytes(m_Seen.meshList, sizeof(Mesh*) * (m_nMeshIndex + 1));
    PrefetchBytes(m_Seen.mesh, sizeof(Mesh));
    PrefetchBytes(m_Seen.indexBuffer, sizeof(CManagedIndexBuffer));
    PrefetchBytes(m_Seen.vertexBuffer, sizeof(CManagedVertexBuffer));
}

GeomObject::GeomObject(const std::string& name)
    : Object(name)
{
}

GeomObject::GeomObject(const ScenePack::GeomObject& object, bool smoothNormals)
    : Object(object.object())
{
    const int frames = object.meshframe_size();
    for (int f = 0; f < frames; ++f) {
        const ScenePack::MeshFrame& frame = object.meshframe(f);
        if (f == 0) {
            // Only a still mesh may reorder its vertices: the frames blend
            // into them by vertex number.
            unsigned index = 0;
            for (const ScenePack::Mesh& mesh : frame.mesh()) {
                Mesh* m = new Mesh(mesh, m_sName, index++, frames == 1 && Mesh::OptimizeMeshes, smoothNormals);
                m->AddRef();
                m_Meshes.push_back(m);
            }
        }
        if (frames < 2)
            continue;
        const float time = float(frame.time()) * 0.001f;
        m_MeshAnimation.FrameTimes.push_back(time);
        MeshFrame& entry = m_MeshFrames.emplace_back(MeshFrame{time, {}});
        for (const ScenePack::Mesh& mesh : frame.mesh()) {
            auto* soft = new SoftwareMesh(mesh);
            soft->AddRef();
            entry.Meshes.push_back(soft);
        }
    }
    if (m_Meshes.empty())
        return;
    m_vBoundsMin = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
    m_vBoundsMax = D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const Mesh* mesh : m_Meshes) {
        D3DXVec3Minimize(&m_vBoundsMin, &m_vBoundsMin, &mesh->m_vBoundsMin);
        D3DXVec3Maximize(&m_vBoundsMax, &m_vBoundsMax, &mesh->m_vBoundsMax);
    }
}

GeomObject::GeomObject(const GeomObject& source, const std::string& name, bool deep)
    : Object(source, name)
    , RenderQueueObject(source)
    , m_MeshAnimation(source.m_MeshAnimation)
    , m_MeshFrames(source.m_MeshFrames)
    , m_MeshAnimationEvents(source.m_MeshAnimationEvents)
    , m_fPrevMeshEventTime(source.m_fPrevMeshEventTime)
    , m_ExcludingLights(source.m_ExcludingLights)
    , m_bHasExcludingLights(source.m_bHasExcludingLights)
    , m_dwZWrite(source.m_dwZWrite)
    , m_dwAmbient(source.m_dwAmbient)
    , m_bAmbientOverride(source.m_bAmbientOverride)
    , m_SrcBlend(source.m_SrcBlend)
    , m_DestBlend(source.m_DestBlend)
    , m_FogColor(source.m_FogColor)
    , m_AlphaTest(source.m_AlphaTest)
    , m_FogEnable(source.m_FogEnable)
    , m_DepthBias(source.m_DepthBias)
    , m_AlphaBlend(source.m_AlphaBlend)
    , m_FogDensity(source.m_FogDensity)
    , m_CustomRenderStates(source.m_CustomRenderStates)
    , m_bVisible(source.m_bVisible)
    , m_bOccludable(source.m_bOccludable)
    , m_bCullable(source.m_bCullable)
    , m_vBoundsMin(source.m_vBoundsMin)
    , m_vBoundsMax(source.m_vBoundsMax)
    , m_bLightRangeTest(source.m_bLightRangeTest)
{
    for (const MeshFrame& frame : m_MeshFrames)
        for (SoftwareMesh* soft : frame.Meshes)
            soft->AddRef();
    for (const Mesh* mesh : source.m_Meshes) {
        Mesh* copy = deep ? mesh->Clone() : new Mesh(*mesh);
        copy->AddRef();
        m_Meshes.push_back(copy);
    }
}

GeomObject::~GeomObject()
{
    m_Parts.clear();
    for (const MeshFrame& frame : m_MeshFrames)
        for (SoftwareMesh* soft : frame.Meshes)
            soft->Release();
    for (Mesh* mesh : m_Meshes)
        mesh->Release();
}

GeomObject* GeomObject::Clone(const std::string& suffix, Scene* scene, Object* parent, bool deep, bool attach,
                              bool recursive)
{
    return CloneUnder(suffix, scene, attach ? (parent ? parent : m_pParent) : nullptr, deep, attach && scene,
                      recursive);
}

GeomObject* GeomObject::CloneUnder(const std::string& suffix, Scene* scene, Object* home, bool deep, bool addToScene,
                                   bool recursive)
{
    auto* copy = new GeomObject(*this, m_sName + suffix, deep);
    if (scene) {
        for (Mesh* mesh : copy->m_Meshes) {
            if (!mesh->m_pMaterial)
                continue;
            const std::string name = mesh->m_pMaterial->m_sName + suffix;
            Material* material = scene->FindMaterial(name);
            if (!material) {
                auto made = std::make_shared<Material>(*mesh->m_pMaterial, name);
                material = made.get();
                scene->m_Materials[name] = std::move(made);
            }
            mesh->SetMaterial(material);
        }
    }
    // A copy the caller owns hangs under no parent that could outlive it.
    if (copy->m_pParent != home) {
        if (copy->m_pParent)
            copy->m_pParent->RemoveChild(copy);
        copy->m_pParent = nullptr;
        if (home)
            home->AddChild(copy);
    }
    if (recursive) {
        const std::vector<Object*> children = m_Children;
        for (Object* child : children)
            if (child->GetType() == TYPE_GEOMOBJECT)
                static_cast<GeomObject*>(child)->CloneUnder(suffix, scene, copy, deep, addToScene, true);
    }
    // A copy whose name is taken stays in the tree, owned by the scene.
    if (addToScene && !scene->AddObject(copy))
        scene->m_Unnamed.emplace_back(copy);
    return copy;
}

bool GeomObject::PrepareMeshes()
{
    CDeviceStateManager::Instance()->SetTransform(D3DTS_WORLD, &m_mWorld);
    bool inside = false;
    for (Mesh* mesh : m_Meshes)
        inside = mesh->IsInFrustum(true, m_mWorld) || inside;
    return inside;
}

void GeomObject::UpdateMeshAnimation()
{
    if (m_bStatic || !m_MeshAnimation.bPlaying)
        return;
    unsigned k = 0;
    float blend = 0.0f, time = 0.0f;
    GetMeshFrame(&k, &blend, &time);
    FireEvents(m_MeshAnimationEvents, m_MeshAnimation.fStartTime, m_MeshAnimation.fDuration, &m_fPrevMeshEventTime,
               time);
    if (k + 1 >= m_MeshFrames.size())
        return;
    const std::vector<SoftwareMesh*>& from = m_MeshFrames[k].Meshes;
    const std::vector<SoftwareMesh*>& to = m_MeshFrames[k + 1].Meshes;
    for (size_t i = 0; i < to.size() && i < from.size() && i < m_Meshes.size(); ++i)
        m_Meshes[i]->InterpolateFrames(*from[i], *to[i], blend);
}

bool GeomObject::IsTransparent() const
{
    return !m_Meshes.empty() && m_Meshes[0]->m_pMaterial && m_Meshes[0]->m_bTransparent;
}

RenderQueueObjectPart* GeomObject::GetPart(unsigned index)
{
    if (index >= m_Meshes.size())
        return nullptr;
    while (m_Parts.size() <= index)
        m_Parts.push_back(std::make_shared<GeomObjectPart>(this, unsigned(m_Parts.size())));
    return m_Parts[index].get();
}

void GeomObject::StartMeshAnimation(unsigned from, unsigned to, unsigned offset, float speed, int loops,
                                    bool returnToStart)
{
    MeshAnimation& a = m_MeshAnimation;
    if (a.FrameTimes.size() < 2 || from >= to)
        return;
    const float start = float(from) * 0.001f, end = float(to) * 0.001f;
    if (end != start) {
        a.nLoops = loops;
        a.fStartTime = start;
        a.fDuration = end - start;
        a.Clock.SetSpeed(speed);
        a.bReturnToStart = returnToStart;
        a.bPlaying = true;
        a.Clock.SetTime(float(offset) * 0.001f);
    }
    if (m_bStatic)
        MakeDynamic();
    // The blend rewrites the vertices every frame.
    for (Mesh* mesh : m_Meshes)
        mesh->SetUsage(mesh->GetUsage() | D3DUSAGE_DYNAMIC);
}

bool GeomObject::GetMeshFrame(unsigned* index, float* blend, float* time)
{
    MeshAnimation& a = m_MeshAnimation;
    *index = 0;
    if (!a.bPlaying)
        return false;
    *blend = 0.0f;
    const float t = float(a.Clock.GetTime());
    // A clock behind its start wraps into the loop instead of going negative.
    float h = std::fmod(t, a.fDuration);
    if (h < 0.0f)
        h += a.fDuration;
    if (a.nLoops != -1 && std::floor(t / a.fDuration) >= float(a.nLoops)) {
        a.bPlaying = false;
        h = a.bReturnToStart ? 0.0f : a.fDuration;
    }
    const float c = h + a.fStartTime;
    if (time)
        *time = c;

    const std::vector<float>& T = a.FrameTimes;
    const int n = int(T.size());
    const float span = T[n - 1] - T[0];
    const float guess = span > 0.0f ? (c - T[0]) * float(n - 1) / span : 0.0f;
    if (!(guess >= 0.0f) || guess >= float(n))
        return true; // before the first frame (or past the last): frame 0
    int m = int(guess);
    if (m == n - 1) {
        *index = unsigned(n - 2);
        *blend = 1.0f;
        return true;
    }
    if (c >= T[m]) {
        while (m + 1 < n && c > T[m + 1])
            ++m;
    } else {
        --m;
        while (m >= 0 && c < T[m])
            --m;
    }
    if (m < 0 || m + 1 >= n)
        return true;
    *index = unsigned(m);
    const float gap = T[m + 1] - T[m];
    *blend = gap > 0.0f ? (c - T[m]) / gap : 0.0f;
    return true;
}

void GeomObject::MakeDynamic()
{
    if (m_pOctree)
        m_pOctree->RemoveObject(this);
    Object::MakeDynamic();
}

void GeomObject::SetVisible(bool visible, bool recursive)
{
    m_bVisible = visible;
    if (!recursive)
        return;
    for (Object* child : m_Children)
        if (child->GetType() == TYPE_GEOMOBJECT)
            static_cast<GeomObject*>(child)->SetVisible(visible, true);
}

bool GeomObject::RenderMesh(unsigned meshIndex)
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    IDirect3DDevice9* device = states->m_pDevice;
    if (!device)
        return false;
    if (m_Meshes.empty() || meshIndex >= m_Meshes.size() || !m_bVisible || (m_bCulled && m_bCullable)) {
        // A hidden object still shows its debug display, so a picked one can be found.
        if (m_iDebugBits != 0) {
            states->PushStates();
            states->SetTransform(D3DTS_WORLD, &m_mWorld);
            DrawDebugInfo(meshIndex);
            states->PopStates();
        }
        return false;
    }
    states->SetTransform(D3DTS_WORLD, &m_mWorld);
    Mesh& mesh = *m_Meshes[meshIndex];
    if (mesh.m_bCulling) {
        if (!mesh.IsInFrustum(true, m_mWorld))
            return false;
        mesh.TestOcclusion(m_mWorld, m_bOccludable);
        if (mesh.m_bOccluded)
            return false;
    }
    states->PushStates();
    ApplyRenderStates();
    const std::vector<Light*> switchedOff = DisableLights();
    mesh.Render(device);
    if (m_iDebugBits != 0)
        DrawDebugInfo(meshIndex);
    RestoreLights(switchedOff);
    states->PopStates();
    return true;
}

void GeomObject::ApplyRenderStates() const
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->SetRenderState(D3DRS_ZWRITEENABLE, m_dwZWrite);
    if (m_bAmbientOverride)
        states->SetRenderState(D3DRS_AMBIENT, m_dwAmbient);
    const std::pair<D3DRENDERSTATETYPE, const RenderStateOverride*> named[] = {
        {D3DRS_SRCBLEND, &m_SrcBlend},           {D3DRS_DESTBLEND, &m_DestBlend},  {D3DRS_FOGCOLOR, &m_FogColor},
        {D3DRS_ALPHATESTENABLE, &m_AlphaTest},   {D3DRS_FOGENABLE, &m_FogEnable},  {D3DRS_DEPTHBIAS, &m_DepthBias},
        {D3DRS_ALPHABLENDENABLE, &m_AlphaBlend}, {D3DRS_FOGDENSITY, &m_FogDensity}};
    for (const auto& [state, entry] : named)
        if (entry->bEnabled)
            states->SetRenderState(state, entry->dwValue);
    for (const auto& [state, value] : m_CustomRenderStates)
        states->SetRenderState(state, value);
}

std::vector<Light*> GeomObject::DisableLights()
{
    std::vector<Light*> off;
    ISceneDeviceState* state = GetSceneDeviceState();
    if (!state)
        return off;
    auto switchOff = [&](Light* light) {
        if (light->m_nIndex >= 0 && light->m_nIndex < 8 && state->IsLightEnabled(DWORD(light->m_nIndex)))
            state->LightEnable(DWORD(light->m_nIndex), FALSE);
        off.push_back(light);
    };
    for (Light* light : m_ExcludingLights)
        if (light->m_bEnabled)
            switchOff(light);
    if (!m_bLightRangeTest || !AppliedLights || AppliedLights->empty())
        return off;
    // Only once every material has picked its technique does the object
    // know which lights its effects read.
    const bool techniquesChosen = std::all_of(m_Meshes.begin(), m_Meshes.end(), [](const Mesh* mesh) {
        return !mesh->m_pMaterial || mesh->m_pMaterial->m_Effect.GetTechnique();
    });
    if (techniquesChosen)
        for (Light* light : *AppliedLights)
            if (light->m_bEnabled && light->m_Light.Type != D3DLIGHT_DIRECTIONAL &&
                !LightReachesBox(m_vBoundsMin, m_vBoundsMax, light->m_fLoadedRange, m_mWorld, *light->GetPosition()))
                switchOff(light);
    return off;
}

void GeomObject::RestoreLights(const std::vector<Light*>& lights)
{
    ISceneDeviceState* state = GetSceneDeviceState();
    for (Light* light : lights)
        if (light->m_bEnabled && light->m_nIndex >= 0 && light->m_nIndex < 8 &&
            !state->IsLightEnabled(DWORD(light->m_nIndex)))
            state->LightEnable(DWORD(light->m_nIndex), TRUE);
}

bool LightReachesBox(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax, float range, const D3DXMATRIX& world,
                     const D3DXVECTOR3& lightPosition)
{
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &world))
        return true; // a degenerate placement: keep the light rather than guess
    const D3DXVECTOR3 reach = lightPosition + D3DXVECTOR3(0, 0, range);
    D3DXVECTOR3 p, q;
    D3DXVec3TransformCoord(&p, &lightPosition, &inverse);
    D3DXVec3TransformCoord(&q, &reach, &inverse);
    const D3DXVECTOR3 r = q - p;
    float d2 = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float v = p[axis], lo = boxMin[axis], hi = boxMax[axis];
        if (v < lo)
            d2 += (lo - v) * (lo - v);
        else if (v > hi)
            d2 += (v - hi) * (v - hi);
    }
    return D3DXVec3LengthSq(&r) >= d2;
}

void GeomObject::GetBoundingBox(bool recursive, D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) const
{
    for (const Mesh* mesh : m_Meshes) {
        D3DXVECTOR3 lo, hi;
        mesh->ComputeBounds(m_mWorld, &lo, &hi);
        if (mesh->m_dwVertexCount == 0)
            continue;
        D3DXVec3Minimize(minimum, minimum, &lo);
        D3DXVec3Maximize(maximum, maximum, &hi);
    }
    if (!recursive)
        return;
    for (const Object* child : m_Children)
        if (child->GetType() == TYPE_GEOMOBJECT)
            static_cast<const GeomObject*>(child)->GetBoundingBox(true, minimum, maximum);
}

D3DXVECTOR3 GeomObject::GetBoundingBoxMin(bool recursive) const
{
    D3DXVECTOR3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    GetBoundingBox(recursive, &lo, &hi);
    return lo;
}

D3DXVECTOR3 GeomObject::GetBoundingBoxMax(bool recursive) const
{
    D3DXVECTOR3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    GetBoundingBox(recursive, &lo, &hi);
    return hi;
}

void GeomObject::GetScreenBounds(const Camera& camera, const D3DVIEWPORT9& viewport, float* minX, float* minY,
                                 float* maxX, float* maxY) const
{
    ComputeScreenBounds(GetBoundingBoxMin(false), GetBoundingBoxMax(false), camera.m_mView * camera.m_mProjection,
                        viewport, minX, minY, maxX, maxY);
}

void ComputeScreenBounds(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax, const D3DXMATRIX& viewProjection,
                         const D3DVIEWPORT9& viewport, float* minX, float* minY, float* maxX, float* maxY)
{
    // The maxima start at the lowest float so that any point raises them.
    *minX = *minY = FLT_MAX;
    *maxX = *maxY = -FLT_MAX;
    D3DXPLANE planes[6];
    ClipPlanesFromMatrix(viewProjection, planes);
    const float width = float(viewport.Width), height = float(viewport.Height);

    auto extend = [&](const D3DXVECTOR3& p, bool clamp) {
        D3DXVECTOR4 c;
        D3DXVec3Transform(&c, &p, &viewProjection);
        float x = (c.x / c.w + 1.0f) * 0.5f * width;
        float y = (0.5f - c.y / (2.0f * c.w)) * height;
        if (clamp) {
            x = std::clamp(x, float(viewport.X), float(viewport.X) + width);
            y = std::clamp(y, float(viewport.Y), float(viewport.Y) + height);
        }
        *minX = std::min(*minX, x);
        *minY = std::min(*minY, y);
        *maxX = std::max(*maxX, x);
        *maxY = std::max(*maxY, y);
    };

    D3DXVECTOR3 corners[8];
    bool inside[8];
    bool anyOutside = false;
    for (int i = 0; i < 8; ++i) {
        corners[i] =
            D3DXVECTOR3((i & 1) ? boxMax.x : boxMin.x, (i & 2) ? boxMax.y : boxMin.y, (i & 4) ? boxMax.z : boxMin.z);
        inside[i] = true;
        for (const D3DXPLANE& plane : planes)
            inside[i] = inside[i] && D3DXPlaneDotCoord(&plane, &corners[i]) > 0.0f;
        if (inside[i])
            extend(corners[i], false);
        anyOutside = anyOutside || !inside[i];
    }
    if (!anyOutside)
        return;
    // The twelve edges join corners that differ in one bit.
    for (int a = 0; a < 8; ++a) {
        for (int bit = 1; bit < 8; bit <<= 1) {
            const int b = a | bit;
            if (b == a || (inside[a] && inside[b]))
                continue;
            const D3DXVECTOR3 direction = corners[b] - corners[a];
            for (int p = 0; p < 4; ++p) {
                const float denominator = D3DXPlaneDotNormal(&planes[p], &direction);
                if (std::fabs(denominator) <= 1.1920929e-7f)
                    continue;
                const float t = -D3DXPlaneDotCoord(&planes[p], &corners[a]) / denominator;
                if (t < 0.0f || t > 1.0f)
                    continue;
                const D3DXVECTOR3 point = corners[a] + direction * t;
                if (D3DXPlaneDotCoord(&planes[4], &point) > 0.0f)
                    extend(point, true);
            }
        }
    }
}
