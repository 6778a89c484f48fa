/*
 * Runs one steam system from elapsed time to draw call. Update turns the timer's reading into
 * fixed steps, lets the particle list advance by each, and then draws once. Draw has
 * CreateDeviceObjects prepare the buffers and effect and fill in the vertices, sets the effect's
 * variables, and draws as many quads as the list reports in m_uWritten. The vertex buffer is made
 * on demand, so it can be released at any time between draws and comes back with the next one.
 */
#include "SteamParticleRenderer.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateManager.h"
#include "Scene/Object.h"
#include "SteamParticleSimpleList.h"
#include "Utils/Log.h"
#include "Utils/TuningControl/TuningControl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

float SteamStepRemainder = 0.0f;

int TakeSteamSteps(float dt)
{
    // The remainder is taken off first, so the rest is close to a whole number of steps. The
    // factor is slightly above 1/0.03, which helps the product not to fall just below an integer
    // and lose a step in the cast. With 0.01 carried and dt 0.06, the sum 0.07 gives 2 steps and
    // leaves 0.01.
    const float carried = SteamStepRemainder + dt;
    const float remainder = std::fmod(carried, CSteamParticleRenderer::StepSeconds);
    SteamStepRemainder = remainder;
    return int((carried - remainder) * 33.333336f);
}

namespace {
// The vertex buffer's first room, in particles; it doubles as the steam grows.
constexpr unsigned FirstBufferParticles = 1024;
// Six indices for each quad. They are 32 bits wide because 30,000 quads have 120,000 vertices,
// more than 16-bit indices can address.
constexpr UINT IndexBufferBytes = CSteamParticleRenderer::MaxParticles * 6 * sizeof(uint32_t);

D3DMATRIX Transposed(const D3DMATRIX* matrix)
{
    D3DXMATRIX result;
    D3DXMatrixTranspose(&result, reinterpret_cast<const D3DXMATRIX*>(matrix));
    return result;
}
} // namespace

CSteamParticleRenderer::CSteamParticleRenderer()
    : m_pCollection(nullptr)
    , m_pDeviceState(CDeviceStateManager::Instance())
    , m_dwFVF(SteamParticleFVF)
    , m_Emitter(&m_Params, nullptr)
    , m_Timer(GetGlobalTimer())
{
    // These lines belong in the body: m_Params is declared after m_Emitter, so it is constructed
    // later, and its initializer would set m_pRenderer back to null. The emitter and the list keep
    // pointers into this object, which therefore cannot be copied.
    m_Params.m_pRenderer = this;
    m_pCollection = new CSteamParticleSimpleList(&m_Emitter, &m_Params);
}

CSteamParticleRenderer::~CSteamParticleRenderer()
{
    delete m_pCollection;
    // Releases only the vertex buffer; the index buffer has to be dropped separately.
    ReleaseDeviceResources();
    m_pIndexBuffer.reset();
}

void CSteamParticleRenderer::SetupTuning(const std::string& prefix, TuningControl* tuning)
{
    // Cuts the value to a whole number of at least 1, so 4.7 becomes 4 and 0.5 or -2 becomes 1.
    // The particle list divides by these fields and takes remainders with them, so zero must not
    // get through. Negative values are caught before the cast, which is undefined for them.
    auto atlas = [](unsigned* field) {
        return [field](float value) { *field = std::max(1u, value > 0 ? unsigned(value) : 0u); };
    };
    tuning->Register(prefix + ".Renderer.NumWidthParticles", atlas(&m_uAtlasColumns));
    tuning->Register(prefix + ".Renderer.NumHeightParticles", atlas(&m_uAtlasRows));
    tuning->Register(prefix + ".Renderer.NumParticlesOnTexture", atlas(&m_uAtlasCells));
    const std::pair<const char*, float> colorDefaults[] = {
        {".Color1.r", 1},    {".Color1.g", 1},    {".Color1.b", 1},    {".Height1", 20000},
        {".Color2.r", 0.5f}, {".Color2.g", 0.5f}, {".Color2.b", 0.2f}, {".Height2", 12000},
    };
    for (const auto& [suffix, value] : colorDefaults)
        tuning->GetValuePtrWithDefault(prefix + suffix, value);
    tuning->Register4(prefix + ".Color1.r", prefix + ".Color1.g", prefix + ".Color1.b", prefix + ".Height1",
                      [this](float r, float g, float b, float h) {
                          m_ColorHeight1 = {r, g, b, h};
                      });
    tuning->Register4(prefix + ".Color2.r", prefix + ".Color2.g", prefix + ".Color2.b", prefix + ".Height2",
                      [this](float r, float g, float b, float h) {
                          m_ColorHeight2 = {r, g, b, h};
                      });
    tuning->GetValuePtrWithDefault(prefix + ".Noise.Scale", 0.0004f);
    tuning->GetValuePtrWithDefault(prefix + ".Noise.Amplitude", 1000);
    tuning->Register2(prefix + ".Noise.Scale", prefix + ".Noise.Amplitude", [this](float scale, float amplitude) {
        m_NoiseParams = {scale, amplitude, 0, 0};
    });
}

void CSteamParticleRenderer::Step() { m_pCollection->Update(StepSeconds); }

void CSteamParticleRenderer::Update()
{
    // An elapsed time of 0.1 with nothing carried gives 3 steps. A frame with no step due still
    // draws, showing the particles where they were.
    const int steps = TakeSteamSteps(float(m_Timer.GetElapsedTime()));
    for (int i = 0; i < steps; ++i)
        Step();
    Draw();
    if (m_Emitter.m_bDrawDebug && m_Emitter.m_pDummy) {
        const D3DXVECTOR3 p = *m_Emitter.m_pDummy->GetPosition();
        const D3DXVECTOR3 up(0, 0, 1);
        const D3DXCOLOR white(1, 1, 1, 1);
        CDebugInfo* debug = CDebugInfo::GetInstance();
        debug->DrawDisc(p, up, m_Emitter.m_fAreaRadius, white);
        // The circle lies 5 units below the dummy, with the dispersion radius scaled by the same
        // 5.
        debug->DrawCircle(D3DXVECTOR3(p.x, p.y, p.z - 5), up, 5 * m_Emitter.m_fDispersionRadius, white);
    }
}

bool CSteamParticleRenderer::CreateDeviceObjects()
{
    IDirect3DDevice9* device = m_pDeviceState->m_pDevice;
    // After a failed vertex buffer creation m_bFailed stops further attempts, so the error is not
    // logged every frame.
    if (m_bFailed || !device)
        return false;
    if (!m_pIndexBuffer) {
        m_pIndexBuffer = CIndexBufferManager::Instance()->CreateBuffer(IndexBufferBytes, D3DFMT_INDEX32,
                                                                       D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                                       D3DPOOL_DEFAULT, false, "Particles");
        uint32_t* index = static_cast<uint32_t*>(m_pIndexBuffer->Lock(true));
        for (uint32_t k = 0; index && k < MaxParticles; ++k) {
            // Two triangles share the diagonal from corner 1 to corner 3. Particle 1 gets the
            // indices 4, 7, 5 and 5, 7, 6. The contents never depend on the particles, so they are
            // written once.
            const uint32_t first = 4 * k;
            for (uint32_t corner : {0u, 3u, 1u, 1u, 3u, 2u})
                *index++ = first + corner;
        }
    }
    // Room for the slots in use, up to the most that are drawn: each frame's
    // discarding lock renews a buffer of about the steam's size rather than one
    // of the most it could ever hold.
    const unsigned needed = std::min(m_pCollection->GetCount(), MaxParticles);
    if (m_pVertexBuffer && m_uBufferParticles < needed)
        ReleaseDeviceResources();
    if (!m_pVertexBuffer) {
        unsigned room = FirstBufferParticles;
        // For 5,000 particles the room grows from 1,024 to 8,192; for 20,000 it would reach 32,768
        // and is cut to 30,000.
        while (room < needed)
            room *= 2;
        room = std::min(room, MaxParticles);
        const HRESULT result = device->CreateVertexBuffer(UINT(room * 4 * sizeof(SteamParticleVertex)),
                                                          D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, m_dwFVF,
                                                          D3DPOOL_DEFAULT, &m_pVertexBuffer, nullptr);
        if (FAILED(result) || !m_pVertexBuffer) {
            LogPrintf(&MainLog, "Steam: CreateVertexBuffer FAILED: %s\n", DXGetErrorString(result));
            m_pVertexBuffer = nullptr;
            m_bFailed = true;
            return false;
        }
        m_uBufferParticles = room;
    }
    // The flag stays false while the effect cannot be found, so loading is tried again at the next
    // draw.
    if (!m_bEffectLoaded)
        LoadEffect();
    const unsigned count = m_pCollection->GetCount();
    if (count > MaxParticles && !m_bOverflowLogged) {
        LogPrintf(&MainLog, "Warning: steam of \"%s\" has %u particles; only the first %u are drawn\n",
                  m_Emitter.m_pDummy ? m_Emitter.m_pDummy->m_sName.c_str() : "", count, MaxParticles);
        m_bOverflowLogged = true;
    }
    // The result can be ignored: the list sets m_uWritten to 0 first and raises it only after a
    // successful lock, so a failed fill draws no particles.
    m_pCollection->FillVertexBuffer(m_pVertexBuffer);
    return true;
}

void CSteamParticleRenderer::SetVariables()
{
    const auto setTexture = [&](const char* name, IDirect3DBaseTexture9* texture) {
        if (!m_Technique.HasVariable(name)) {
            LogPrintf(&MainLog, "Error: Can't find variable \"%s\" in effect \"%s\"\n", name,
                      m_Effect.GetName().c_str());
            return;
        }
        m_Technique.GetVariable(name)->SetTexture(texture);
    };
    setTexture("Diffuse", m_pTexture);
    m_Technique.SetMatrix("ViewMatrix", Transposed(m_pDeviceState->GetTransform(D3DTS_VIEW)));
    m_Technique.SetMatrix("ProjectionMatrix", Transposed(m_pDeviceState->GetTransform(D3DTS_PROJECTION)));
    m_Technique.SetVector("ColorHeight1", m_ColorHeight1);
    m_Technique.SetVector("ColorHeight2", m_ColorHeight2);
    m_Technique.SetVector("NoiseParams", m_NoiseParams);
    if (!m_Technique.HasVariable("EyePosition")) {
        LogPrintf(&MainLog, "Error: Can't find variable \"%s\" in effect \"%s\"\n", "EyePosition",
                  m_Effect.GetName().c_str());
        return;
    }
    // Without a camera the eye is placed at the origin.
    const D3DXVECTOR3 eye = m_pCamera ? *m_pCamera->GetPosition() : D3DXVECTOR3(0, 0, 0);
    m_Technique.GetVariable("EyePosition")->SetVector(eye.x, eye.y, eye.z, 0);
}

void CSteamParticleRenderer::Draw()
{
    if (!m_pCollection || m_bFailed || !CreateDeviceObjects())
        return;
    IDirect3DDevice9* device = m_pDeviceState->m_pDevice;
    m_pDeviceState->PushStates();
    D3DMATERIAL9 white = {};
    white.Diffuse = white.Ambient = {1, 1, 1, 1};
    white.Power = 1;
    device->SetMaterial(&white);
    // The variables have to be in the technique before its first pass is applied.
    SetVariables();
    if (m_Technique.GetUpdateCallback())
        m_Technique.GetUpdateCallback()(m_Technique);
    if (!m_Technique.GetPasses().empty())
        m_Technique.GetPasses()[0].Apply();
    const unsigned count = m_pCollection->m_uWritten;
    device->SetStreamSource(0, m_pVertexBuffer, 0, sizeof(SteamParticleVertex));
    m_pIndexBuffer->Update();
    device->SetIndices(m_pIndexBuffer->GetBuffer());
    // 100 particles mean 400 vertices and 200 triangles. The start index is the byte offset
    // divided by the index size, as the managed indices need not begin at the start of their
    // buffer.
    if (count)
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, count * 4,
                                     m_pIndexBuffer->GetOffset() / m_pIndexBuffer->GetElementSize(), count * 2);
    m_pDeviceState->PopStates();
}

void CSteamParticleRenderer::ReleaseDeviceResources()
{
    // Clearing the pointer and the room makes repeated calls harmless and tells
    // CreateDeviceObjects to build a new buffer. Direct3D 9 needs default-pool buffers released
    // before a device reset.
    if (m_pVertexBuffer)
        m_pVertexBuffer->Release();
    m_pVertexBuffer = nullptr;
    m_uBufferParticles = 0;
}

void CSteamParticleRenderer::OnEffectsUpdated(std::shared_ptr<Effect>& effect)
{
    if (effect && effect->GetName() == "SteamParticle")
        LoadEffect();
}

void CSteamParticleRenderer::LoadEffect()
{
    Effect* effect = EffectManager::Instance()->GetEffect("SteamParticle");
    if (!effect)
        return;
    // The effect and its first technique are kept as members, which is why OnEffectsUpdated has to
    // load them again after a change.
    m_Effect = *effect;
    if (!m_Effect.GetTechniques().empty())
        m_Technique = m_Effect.GetTechniques()[0];
    m_bEffectLoaded = true;
}
