#include "Fireflies.h"

#include "Graphics/DeviceStateManager.h"
#include "Scene/Camera.h"
#include "Utils/TuningControl/TuningControl.h"

#include <windows.h>

#include <cmath>

namespace {
// The camera the last set was drawn with, for the time wrap.
Camera* LastCamera = nullptr;

D3DMATRIX Transposed(const D3DMATRIX& m)
{
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, static_cast<const D3DXMATRIX*>(&m));
    return t;
}
} // namespace

CFireflies::CSwarm::CSwarm(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax)
    : m_vBoxMin(boxMin)
    , m_vBoxMax(boxMax)
{
    for (int i = 0; i < 8; ++i)
        m_Corners[i] =
            D3DXVECTOR3(i & 2 ? boxMax.x : boxMin.x, i & 1 ? boxMax.y : boxMin.y, i & 4 ? boxMax.z : boxMin.z);
}

void CFireflies::CSwarm::CreateBuffers()
{
    const int32_t count = int32_t(m_Positions.size());
    if (count <= m_nCapacity)
        return;
    constexpr DWORD usage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    // Own Direct3D buffers: the vertices are bound at offset 0.
    m_pIndices = CIndexBufferManager::Instance()->CreateBuffer(UINT(24 * count), D3DFMT_INDEX32, usage, D3DPOOL_DEFAULT,
                                                               true, "Fireflies");
    m_pVertices = CVertexBufferManager::Instance()->CreateBuffer(UINT(112 * count), VertexFvf, usage, D3DPOOL_DEFAULT,
                                                                 true, "Fireflies");
    m_nCapacity = count;
}

void CFireflies::CSwarm::FillVertices()
{
    auto* vertex = static_cast<Vertex*>(m_pVertices->Lock(true));
    const float s = m_fSpread * 0.5f;
    static const float Uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const D3DXVECTOR3& p : m_Positions) {
        const float angle = float(rand()) * 0.000191753f;
        const float factor = float(rand()) / 32767.0f * 2 * s + (1 - s);
        for (int k = 0; k < 4; ++k, ++vertex) {
            const float a = angle + float(k) * D3DX_PI / 2;
            *vertex = {p.x, p.y, p.z, Uvs[k][0], Uvs[k][1], 0.5f * factor * std::cos(a), 0.5f * factor * std::sin(a)};
        }
    }
}

bool CFireflies::CSwarm::IsVisible(Camera& camera) const
{
    ClipPlanesFromMatrix(camera.m_mView * camera.m_mProjection, camera.m_FrustumPlanes);
    for (const D3DXPLANE& plane : camera.m_FrustumPlanes) {
        bool allOutside = true;
        for (const D3DXVECTOR3& corner : m_Corners)
            if (D3DXPlaneDotCoord(&plane, &corner) > 0) {
                allOutside = false;
                break;
            }
        if (allOutside)
            return false;
    }
    return true;
}

void CFireflies::CSwarm::Render(Camera& camera)
{
    IDirect3DDevice9* device = CDeviceStateManager::Instance()->m_pDevice;
    if (m_Positions.empty() || !device || !IsVisible(camera))
        return;
    const UINT count = UINT(m_Positions.size());
    if (m_bDirty) {
        CreateBuffers();
        auto* index = static_cast<uint32_t*>(m_pIndices->Lock(true));
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t quad[6] = {4 * k, 4 * k + 3, 4 * k + 1, 4 * k + 1, 4 * k + 3, 4 * k + 2};
            std::copy(quad, quad + 6, index + 6 * k);
        }
        FillVertices();
        m_bDirty = false;
    }
    m_pVertices->Update();
    m_pIndices->Update();
    device->SetStreamSource(0, m_pVertices->GetBuffer(), 0, sizeof(Vertex));
    device->SetIndices(m_pIndices->GetBuffer());
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4 * count,
                                 m_pIndices->GetOffset() / m_pIndices->GetElementSize(), 2 * count);
}

CFireflies::CFireflies() { m_Timer.SetTime(0); }

CFireflies::~CFireflies() = default;

void CFireflies::RegisterTuning(TuningControl& tuning, const std::string& prefix)
{
    const std::pair<const char*, float> defaults[] = {
        {".FireflySizeMin", 30},   {".FireflySizeMax", 60}, {".Speed", 0.1f},    {".Scale1", 1},
        {".Scale2", 0.001f},       {".Strength1", 200},     {".Strength2", 200}, {".Color.r", 1},
        {".Color.g", 1},           {".Color.b", 1},         {".Color.a", 1},     {".NumFirefliesMin", 50},
        {".NumFirefliesMax", 150},
    };
    for (const auto& [suffix, value] : defaults)
        tuning.GetValuePtrWithDefault(prefix + suffix, value);

    const std::weak_ptr<const void> alive = m_pLifetime;
    const std::string p = prefix;
    tuning.Register2(p + ".FireflySizeMin", p + ".FireflySizeMax", [this, alive](float minimum, float maximum) {
        if (alive.expired())
            return;
        m_fSize = (minimum + maximum) * 0.5f;
        m_fSizeSpread = m_fSize != 0 ? (maximum - minimum) / m_fSize : 0.0f;
        UpdateEffectParams();
        m_bRegenerate = true;
    });
    tuning.Register3(p + ".Speed", p + ".Scale1", p + ".Scale2", [this, alive](float speed, float s1, float s2) {
        if (alive.expired())
            return;
        m_fSpeed = speed, m_fScale1 = s1, m_fScale2 = s2;
        UpdateEffectParams();
    });
    tuning.Register2(p + ".Strength1", p + ".Strength2", [this, alive](float s1, float s2) {
        if (alive.expired())
            return;
        m_fStrength1 = s1, m_fStrength2 = s2;
        UpdateEffectParams();
    });
    tuning.Register4(p + ".Color.r", p + ".Color.g", p + ".Color.b", p + ".Color.a",
                     [this, alive](float r, float g, float b, float a) {
                         if (alive.expired())
                             return;
                         m_Color[0] = r, m_Color[1] = g, m_Color[2] = b, m_Color[3] = a;
                         UpdateEffectParams();
                     });
    tuning.Register2(p + ".NumFirefliesMin", p + ".NumFirefliesMax", [this, alive](float minimum, float maximum) {
        if (alive.expired())
            return;
        m_nNumMin = int32_t(minimum);
        m_nNumMax = int32_t(maximum);
        m_bRegenerate = true;
    });
    tuning.Register4(p + ".Blink.Amplitude", p + ".Blink.Bias", p + ".Blink.CoordScale", p + ".Blink.Speed",
                     [this, alive](float amplitude, float bias, float coordScale, float speed) {
                         if (alive.expired())
                             return;
                         m_Blink[0] = amplitude, m_Blink[1] = bias, m_Blink[2] = coordScale, m_Blink[3] = speed;
                         UpdateEffectParams();
                     });
}

bool CFireflies::ReloadEffect()
{
    Effect* effect = EffectManager::Instance()->GetEffect("Fireflies");
    if (!effect || effect->GetTechniques().empty())
        return false;
    m_Effect = *effect;
    m_Technique = effect->GetTechniques().front();
    m_bEffectLoaded = true;
    UpdateEffectParams();
    return true;
}

void CFireflies::OnEffectsUpdated(std::shared_ptr<Effect>&) { ReloadEffect(); }

void CFireflies::UpdateEffectParams()
{
    if (!m_bEffectLoaded)
        return;
    m_Technique.SetVector("FireflyParams", {m_fSize, m_fSpeed, m_fScale1, m_fScale2});
    m_Technique.SetVector("Strength", {m_fStrength1, m_fStrength2, 0, 0});
    m_Technique.SetVector("Color", {m_Color[0], m_Color[1], m_Color[2], m_Color[3]});
    m_Technique.SetVector("BlinkParams", {m_Blink[0], m_Blink[1], m_Blink[2], m_Blink[3]});
}

void CFireflies::Regenerate()
{
    for (auto& swarm : m_Swarms) {
        swarm->m_Positions.clear();
        swarm->m_bDirty = true;
        swarm->m_fSpread = m_fSizeSpread;
        // A count range upside down gives the minimum.
        const int32_t range = std::max(m_nNumMax - m_nNumMin + 1, 1);
        const int32_t count = std::max(m_nNumMin + rand() % range, 0);
        const D3DXVECTOR3& lo = swarm->m_vBoxMin;
        const D3DXVECTOR3& hi = swarm->m_vBoxMax;
        for (int32_t i = 0; i < count; ++i) {
            D3DXVECTOR3 p;
            p.z = float(rand()) / 32767.0f * (hi.z - lo.z) + lo.z;
            p.y = float(rand()) / 32767.0f * (hi.y - lo.y) + lo.y;
            p.x = float(rand()) / 32767.0f * (hi.x - lo.x) + lo.x;
            if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z)
                swarm->m_Positions.push_back(p);
        }
    }
    m_bRegenerate = false;
}

void CFireflies::Render(Camera& camera)
{
    if (!m_bEffectLoaded)
        ReloadEffect();
    if (m_bRegenerate)
        Regenerate();
    // The noise loses precision at large times: start again, but only where a
    // camera change hides the jump.
    if (&camera != LastCamera) {
        LastCamera = &camera;
        if (m_Timer.GetTime() > 1000)
            m_Timer.SetTime(0);
    }
    // Without its effect there is nothing that could place the quads.
    if (!m_bEffectLoaded)
        return;

    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->PushStates();
    if (IDirect3DDevice9* device = states->m_pDevice) {
        D3DMATERIAL9 material = {};
        material.Diffuse = material.Ambient = {1, 1, 1, 1};
        material.Power = 1;
        device->SetMaterial(&material);
    }
    m_Technique.SetTexture("Diffuse", m_pTexture);
    m_Technique.SetMatrix("ViewMatrix", Transposed(*states->GetTransform(D3DTS_VIEW)));
    m_Technique.SetMatrix("ProjectionMatrix", Transposed(*states->GetTransform(D3DTS_PROJECTION)));
    const D3DXVECTOR3 eye = *camera.GetPosition();
    m_Technique.SetVector("EyePosition", {eye.x, eye.y, eye.z, 0});
    m_Technique.SetVector("Time", {float(m_Timer.GetTime()), 0, 0, 0});
    if (m_Technique.GetUpdateCallback())
        m_Technique.GetUpdateCallback()(m_Technique);
    if (!m_Technique.GetPasses().empty())
        m_Technique.GetPasses().front().Apply();
    for (auto& swarm : m_Swarms)
        swarm->Render(camera);
    states->PopStates();
}
