/*
 * Draws the night sky: up to three space spheres, then one mesh of star quads, all turned by the
 * astronomical clock and centred on the current camera. SetupTuning has to run before Create,
 * which passes the stored tuning control on to the sun. Create makes the material, reads the
 * stars, finds the spheres and builds the buffers; several setters build the buffers again when
 * their value changes. Each Render first calls Update for the matrices and twinkle phases and then
 * draws between a push and a pop of the device states.
 */
#include "StarrySky.h"

#include "AstronomicalClock.h"
#include "SkyFrame.h"
#include "StarField.h"

#include "Graphics/DXUtil.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/Material.h"
#include "Graphics/Pass.h"
#include "Graphics/Technique.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/TuningControl/TuningControl.h"

#include <Random.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// A change smaller than this is no change.
const float ValueEpsilon = 1.1920929e-7f;
// The space spheres are unit spheres blown up to surround the whole scene.
const float SpaceSphereScale = 10000.0f;

struct TuningDefault {
    const char* name;
    float value;
};

// The keys the sky gives a default when the tuning file lacks them, in the order it
// creates them.
const TuningDefault TuningDefaults[] = {
    {"StarrySky.Stars.EarthMode.MinVisibleMagnitude", 7.0f},
    {"StarrySky.Stars.EarthMode.MinVisibleScale", 0.5f},
    {"StarrySky.Stars.EarthMode.MaxVisibleScale", 2.0f},
    {"StarrySky.Stars.EarthMode.AlphaBegin", 0.2f},
    {"StarrySky.Stars.EarthMode.AlphaEnd", 0.8f},
    {"StarrySky.Stars.TwinkleSpeed", 1.0f},
    {"StarrySky.Stars.TwinkleAmbient", 0.5f},
    {"StarrySky.Space.Roll", -0.19f},
    {"StarrySky.Space.Pitch", 0.46f},
    {"StarrySky.Space.Yaw", -1.02f},
    {"StarrySky.Space.Scale", 1.0f},
    {"StarrySky.Space.Offset", 0.0f},
    {"StarrySky.Space.Visible", 1.0f},
    {"StarrySky.Stars.Visible", 1.0f},
    {"StarrySky.GeoLocation.Latitude", 37.0105552673f},
    {"StarrySky.GeoLocation.Longitude", -110.2427749634f},
    {"StarrySky.ScalePowerFactor", 1.0f},
    {"StarrySky.MipMapLodBias", -0.5f},
};

// The two twinkle phases, shared by every sky of the process.
float& TwinklePhase1()
{
    // With a rand() that ends at 32767, as in Microsoft's C runtime, the product lies between 0
    // and about 3.14159. The static is set on the first call only and keeps growing afterwards.
    static float phase = static_cast<float>(rand() * 9.5876726845745e-05);
    return phase;
}

float& TwinklePhase2()
{
    // A random draw of its own lets this phase start apart from the first one.
    static float phase = static_cast<float>(rand() * 9.5876726845745e-05);
    return phase;
}

// Tells the setters whether a new value is worth rebuilding the star buffers for; the difference
// is absolute, not relative to the value's size.
bool Changed(float before, float after) { return std::fabs(after - before) > ValueEpsilon; }

// Render states with which a pass could leave pixels of its mesh unwritten or blend
// them with what lies behind.
const D3DRENDERSTATETYPE CoverageStates[] = {
    D3DRS_ALPHATESTENABLE, D3DRS_ALPHAFUNC,
    D3DRS_ALPHAREF,        D3DRS_ALPHABLENDENABLE,
    D3DRS_SRCBLEND,        D3DRS_DESTBLEND,
    D3DRS_BLENDOP,         D3DRS_COLORWRITEENABLE,
    D3DRS_CULLMODE,        D3DRS_FILLMODE,
    D3DRS_STENCILENABLE,   D3DRS_ZENABLE,
    D3DRS_ZFUNC,           D3DRS_SEPARATEALPHABLENDENABLE,
    D3DRS_CLIPPLANEENABLE,
};

bool IsCoverageState(D3DRENDERSTATETYPE state)
{
    return std::find(std::begin(CoverageStates), std::end(CoverageStates), state) != std::end(CoverageStates);
}

// Every pass of the material's technique leaves the coverage states as they are.
bool KeepsCoverage(Material* material)
{
    // A material that cannot be judged from its passes counts as not keeping the coverage, which
    // is the cautious answer for PaintsWholeSky.
    if (!material || material->m_bPassCountOverride)
        return false;
    const Technique* technique = material->m_Effect.GetTechnique();
    if (!technique || technique->GetPasses().empty())
        return false;
    // Merely naming a coverage state is enough to fail, whatever value the pass gives it, so no
    // value has to be interpreted here.
    for (const Pass& pass : technique->GetPasses())
        for (const Pass::RenderStateEntry& entry : pass.m_RenderStates)
            if (IsCoverageState(entry.state))
                return false;
    return true;
}
} // namespace

CStarrySky::CStarrySky()
{
    // D3DX leaves a new matrix unset, so both get the identity until tuning and the first Update
    // fill them.
    D3DXMatrixIdentity(&m_mSky);
    D3DXMatrixIdentity(&m_mSpaceRotation);
}

CStarrySky::~CStarrySky()
{
    // Gives up the reference that CreateMaterial got from loading the texture.
    if (m_pStarTexture)
        m_pStarTexture->Release();
}

void CStarrySky::SetupTuning(TuningControl* tuning)
{
    m_pTuning = tuning;
    // The defaults go in before the callbacks are registered, so that the keys of the table exist
    // by then; a value from the tuning file stays.
    for (const TuningDefault& key : TuningDefaults)
        tuning->GetValuePtrWithDefault(key.name, key.value);

    // The callbacks capture this object, so it has to live as long as they can be called. The
    // place needs storing only, as each Update works out the sky's rotation afresh.
    tuning->Register2("StarrySky.GeoLocation.Latitude", "StarrySky.GeoLocation.Longitude",
                      [this](float latitude, float longitude) {
                          m_fLatitude = latitude;
                          m_fLongitude = longitude;
                      });
    // These three share one callback because the minimum scale is limited by the maximum.
    tuning->Register3("StarrySky.Stars.EarthMode.MinVisibleMagnitude", "StarrySky.Stars.EarthMode.MinVisibleScale",
                      "StarrySky.Stars.EarthMode.MaxVisibleScale",
                      [this](float magnitude, float minScale, float maxScale) {
                          SetMagnitudeAndScales(magnitude, minScale, maxScale);
                      });
    tuning->Register2("StarrySky.Stars.EarthMode.AlphaBegin", "StarrySky.Stars.EarthMode.AlphaEnd",
                      [this](float begin, float end) { SetAlphas(begin, end); });
    tuning->Register("StarrySky.Stars.TwinkleSpeed", [this](float speed) { m_fTwinkleSpeed = speed; });
    tuning->Register("StarrySky.Stars.TwinkleAmbient", [this](float ambient) { SetTwinkleAmbient(ambient); });
    // Scale and Offset are tunable but place nothing.
    tuning->Register5("StarrySky.Space.Roll", "StarrySky.Space.Pitch", "StarrySky.Space.Yaw", "StarrySky.Space.Scale",
                      "StarrySky.Space.Offset",
                      [this](float roll, float pitch, float yaw, float, float) { SetSpaceRotation(roll, pitch, yaw); });
    tuning->Register("StarrySky.ScalePowerFactor", [this](float factor) { SetScalePowerFactor(factor); });
    tuning->Register("StarrySky.Space.Visible", [this](float value) { m_bSpaceVisible = value > 0.5f; });
    tuning->Register("StarrySky.Stars.Visible", [this](float value) { m_bStarsVisible = value > 0.5f; });
    // Nothing draws star names; the key is kept so the panel shows it.
    tuning->Register("StarrySky.Stars.DrawNames", [this](float value) { m_bDrawNames = value > 0.5f; });
    tuning->Register("StarrySky.MipMapLodBias", [this](float bias) { m_fMipMapLodBias = bias; });
}

void CStarrySky::SetMagnitudeAndScales(float magnitude, float minScale, float maxScale)
{
    const float before = m_fMinVisibleMagnitude;
    m_fMinVisibleMagnitude = magnitude;
    // The maximum is settled first because it bounds the minimum: 3 and 2 become 2 and 2, and a
    // negative maximum makes both 0.
    m_fMaxVisibleScale = std::max(maxScale, 0.0f);
    m_fMinVisibleScale = std::min(std::max(minScale, 0.0f), m_fMaxVisibleScale);
    if (m_bBuilt && Changed(before, magnitude))
        BuildStarBuffers();
}

void CStarrySky::SetAlphas(float begin, float end)
{
    // Clamping comes before comparing, so a move from 1.2 to 1.5 is 1.0 both times and causes no
    // rebuild.
    begin = std::clamp(begin, 0.0f, 1.0f);
    end = std::clamp(end, 0.0f, 1.0f);
    const bool changed = Changed(m_fAlphaBegin, begin) || Changed(m_fAlphaEnd, end);
    m_fAlphaBegin = begin;
    m_fAlphaEnd = end;
    // Until Create has finished, the values are only stored; its own build then picks them up.
    if (m_bBuilt && changed)
        BuildStarBuffers();
}

void CStarrySky::SetTwinkleAmbient(float ambient)
{
    const bool changed = Changed(m_fTwinkleAmbient, ambient);
    m_fTwinkleAmbient = ambient;
    if (changed)
        BuildStarBuffers();
}

void CStarrySky::SetScalePowerFactor(float factor)
{
    const bool changed = Changed(m_fScalePowerFactor, factor);
    m_fScalePowerFactor = factor;
    if (changed)
        BuildStarBuffers();
}

void CStarrySky::SetSpaceRotation(float roll, float pitch, float yaw)
{
    // D3DX wants yaw first while the tuning group delivers roll first, hence the turned order. The
    // angles are radians, and the roll is applied before the pitch and the yaw.
    D3DXMatrixRotationYawPitchRoll(&m_mSpaceRotation, yaw, pitch, roll);
}

void CStarrySky::Create(Scene* scene)
{
    m_pScene = scene;
    CreateMaterial();
    // The stars have to be loaded before BuildStarBuffers turns them into a mesh, and m_bBuilt is
    // set only after that first build.
    LoadStars();
    FindSpaceObjects();
    BuildStarBuffers();
    m_bBuilt = true;
    m_Sun.SetupObservers(scene, m_pTuning);
}

void CStarrySky::CreateMaterial()
{
    m_pMaterial = std::make_unique<Material>();
    m_pMaterial->m_sName = "Stars";
    m_pStarTexture = DXUtil::LoadTextureFromStorage("Star01.dds");
    if (m_pStarTexture)
        m_pMaterial->m_Effect.m_DiffuseAlpha.AddTextureFrame(m_pStarTexture);
    else
        LogPrintf(&MainLog, "FAILED to load the star texture Star01.dds\n");
    // The slot is marked as present even when the texture failed to load, so the effect is set up
    // the same way in both cases.
    m_pMaterial->m_Effect.m_Slots[MaterialEffect::SlotDiffuseAlpha].present = true;
    m_pMaterial->m_Effect.m_sEffectPattern = "StarsEffect";
    m_pMaterial->m_bChanged = true;
    // The material is updated at once because the technique is asked for its variable right below.
    m_pMaterial->Update();
    if (Technique* technique = m_pMaterial->m_Effect.GetTechnique())
        m_pStarsParams = technique->GetVariable("StarsParams");
}

void CStarrySky::LoadStars()
{
    const std::vector<uint8_t> catalogue = StarCatalogue::Read();
    // The raw bytes go away with this method; the parsed stars stay, so a tuning change can
    // rebuild the mesh without reading the catalogue again.
    m_Stars = StarCatalogue::Parse(catalogue.data(), catalogue.size());
}

void CStarrySky::FindSpaceObjects()
{
    // The order of the names is the drawing order, so a later sphere lies over an earlier one. A
    // missing sphere is skipped, and the list may end up shorter or empty.
    for (const char* name : {"Space01", "Space02", "Space03"}) {
        GeomObject* object = m_pScene->FindGeomObject(name);
        if (!object)
            continue;
        // Source times one plus destination times zero is a plain overwrite although blending is
        // on. PaintsWholeSky looks for exactly this pair.
        object->m_SrcBlend = {true, D3DBLEND_ONE};
        object->m_DestBlend = {true, D3DBLEND_ZERO};
        object->m_AlphaBlend = {true, TRUE};
        object->m_CustomRenderStates[D3DRS_COLORWRITEENABLE] = 0xFFFFFFFF;
        object->m_FogEnable = {true, FALSE};
        // The spheres leave no depth behind, so they cannot hide anything that is drawn after
        // them.
        object->m_dwZWrite = FALSE;
        if (!object->m_Meshes.empty())
            object->m_Meshes[0]->m_bCulling = false;
        // Hidden with its geometry children, so the scene's own pass never draws it.
        object->SetVisible(false, true);
        m_SpaceObjects.push_back(object);
    }
}

void CStarrySky::BuildStarBuffers()
{
    StarFieldTuning tuning;
    tuning.minVisibleMagnitude = m_fMinVisibleMagnitude;
    tuning.minVisibleScale = m_fMinVisibleScale;
    tuning.maxVisibleScale = m_fMaxVisibleScale;
    tuning.alphaBegin = m_fAlphaBegin;
    tuning.alphaEnd = m_fAlphaEnd;
    tuning.scalePowerFactor = m_fScalePowerFactor;
    // The tuning goes into the vertices themselves, which is why a changed value needs a new mesh
    // and not just a new shader constant.
    const StarFieldMesh mesh = StarField::Build(m_Stars, tuning);
    m_nVisibleStars = static_cast<int>(mesh.starCount);
    // A star is a quad of four vertices, drawn as two triangles: 1000 stars take 4000 vertices and
    // 2000 triangles.
    m_nStarVertices = 4 * m_nVisibleStars;
    // Buffers come from the device's pools; without a device there is nothing to draw on.
    if (!m_nVisibleStars || !CDeviceStateManager::Instance()->m_pDevice) {
        // Zero counts make DrawStars return early, so buffers left from an earlier build are not
        // drawn.
        m_nVisibleStars = 0;
        m_nStarVertices = 0;
        return;
    }
    const UINT vertexBytes = static_cast<UINT>(mesh.vertices.size() * sizeof(StarVertex));
    const UINT indexBytes = static_cast<UINT>(mesh.indices.size() * sizeof(uint32_t));
    // The format describes 12 bytes of position, 4 of colour and two texture coordinate pairs of
    // 8, together 32. StarVertex has to match this, as its size is the stride in DrawStars.
    std::shared_ptr<CManagedVertexBuffer> vertices = CVertexBufferManager::Instance()->CreateBuffer(
        vertexBytes, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2, 0, D3DPOOL_DEFAULT, false, "Stars");
    std::memcpy(vertices->Lock(true), mesh.vertices.data(), vertexBytes);
    // Indices of 16 bits would reach vertex 65535 at most, which 16384 stars of four vertices
    // already use up.
    std::shared_ptr<CManagedIndexBuffer> indices =
        CIndexBufferManager::Instance()->CreateBuffer(indexBytes, D3DFMT_INDEX32, 0, D3DPOOL_DEFAULT, false, "Stars");
    std::memcpy(indices->Lock(true), mesh.indices.data(), indexBytes);
    // Both members are replaced only once both new buffers are filled, so they always belong to
    // the same mesh.
    m_pVertexBuffer = std::move(vertices);
    m_pIndexBuffer = std::move(indices);
}

void CStarrySky::Render()
{
    Update(static_cast<float>(m_Timer.GetElapsedTime()));

    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->PushStates();
    DWORD bias;
    // The sampler state takes the float's bits in a DWORD, so they are copied and not converted.
    std::memcpy(&bias, &m_fMipMapLodBias, sizeof(bias));
    for (DWORD sampler = 0; sampler < 4; sampler++)
        states->SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, bias);
    if (m_bSpaceVisible) {
        // A sphere painted over by a later one is never seen.
        for (size_t k = FirstShownSpaceObject(); k < m_SpaceObjects.size(); k++) {
            GeomObject* object = m_SpaceObjects[k];
            for (unsigned i = 0; i < object->m_Meshes.size(); i++) {
                // The sphere is shown for this one draw and hidden again, or the scene's own pass
                // could draw it too.
                object->SetVisible(true, true);
                object->RenderMesh(i);
                object->SetVisible(false, true);
            }
        }
    }
    // The stars come last because the spheres overwrite what lies under them.
    if (m_bStarsVisible)
        DrawStars();
    states->PopStates();
}

bool CStarrySky::PaintsWholeSky(const GeomObject& object)
{
    // Each test below can only say no. A needless no costs the drawing of a hidden sphere, while a
    // wrong yes would drop spheres that should show, so doubtful cases give false.
    const CDeviceStateManager* states = CDeviceStateManager::Instance();
    if (object.m_Meshes.empty() || (object.m_bCulled && object.m_bCullable))
        return false;
    // Replacing blending, as the sky sets it for its spheres.
    const bool replaces = (object.m_SrcBlend.bEnabled && object.m_SrcBlend.dwValue == D3DBLEND_ONE &&
                           object.m_DestBlend.bEnabled && object.m_DestBlend.dwValue == D3DBLEND_ZERO) ||
                          (object.m_AlphaBlend.bEnabled && object.m_AlphaBlend.dwValue == FALSE);
    if (!replaces)
        return false;
    // The object's own alpha test setting wins; without one the device's current state decides, so
    // the answer depends on when the question is asked.
    const DWORD alphaTest =
        object.m_AlphaTest.bEnabled ? object.m_AlphaTest.dwValue : states->GetRenderState(D3DRS_ALPHATESTENABLE);
    // A test that always passes rejects no pixel and does no harm to the coverage.
    if (alphaTest && states->GetRenderState(D3DRS_ALPHAFUNC) != D3DCMP_ALWAYS)
        return false;
    if (states->GetRenderState(D3DRS_STENCILENABLE))
        return false;
    // The one coverage state an object may set is a colour mask with all four channels: 0xFFFFFFFF
    // passes, while 0x7 lacks alpha and fails.
    for (const auto& [state, value] : object.m_CustomRenderStates)
        if (IsCoverageState(state) && !(state == D3DRS_COLORWRITEENABLE && (value & 0xF) == 0xF))
            return false;
    for (Mesh* mesh : object.m_Meshes) {
        // The technique the draw will apply: a changed material selects it first.
        if (mesh->m_bApplyMaterial && mesh->m_pMaterial && mesh->m_pMaterial->m_bChanged)
            mesh->m_pMaterial->Update();
        // A mesh without triangles paints nothing, and one that does not apply its own material
        // would draw with states that cannot be checked here.
        if (mesh->m_bCulling || mesh->m_dwCullModeOverride != 0 || mesh->m_dwTriangleCount == 0 ||
            !mesh->m_bApplyMaterial || !KeepsCoverage(mesh->m_pMaterial))
            return false;
    }
    return true;
}

size_t CStarrySky::LastCoveringSpaceObject()
{
    // The test looks at k before lowering it, so the body sees the last index down to 0 and stops
    // there, although the type is unsigned. Searching from the end finds the sphere that hides the
    // most others.
    for (size_t k = m_SpaceObjects.size(); k-- > 0;)
        if (PaintsWholeSky(*m_SpaceObjects[k]))
            return k;
    // The size, which is no valid index, stands for no covering sphere.
    return m_SpaceObjects.size();
}

size_t CStarrySky::FirstShownSpaceObject()
{
    const size_t covering = LastCoveringSpaceObject();
    // With three spheres and the middle one covering, drawing starts at 1 and skips sphere 0. When
    // none covers, it starts at 0 and draws them all.
    return covering < m_SpaceObjects.size() ? covering : 0;
}

// Spheres that are switched off cover nothing, so the switch is tested first. The search may
// update changed materials, so this is more than a plain query.
bool CStarrySky::CoversSky() { return m_bSpaceVisible && LastCoveringSpaceObject() < m_SpaceObjects.size(); }

void CStarrySky::DrawStars()
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    IDirect3DDevice9* device = states->m_pDevice;
    // A star count above zero also means that both buffers exist, which the calls below rely on.
    if (!m_nVisibleStars || !m_pMaterial || !device)
        return;
    states->SetTransform(D3DTS_WORLD, &m_mSky);
    if (FAILED(m_pMaterial->Apply(device, 0)))
        return;
    m_pIndexBuffer->Update();
    device->SetIndices(m_pIndexBuffer->GetBuffer());
    m_pVertexBuffer->Update();
    device->SetStreamSource(0, m_pVertexBuffer->GetBuffer(), m_pVertexBuffer->GetOffset(), sizeof(StarVertex));
    // The start is counted in indices, so the byte offset is divided by the index size: 400 bytes
    // with 4-byte indices start at index 100. The vertex offset stays in bytes and is already
    // given with the stream, so the base vertex is 0.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(m_nStarVertices),
                                 m_pIndexBuffer->GetOffset() / m_pIndexBuffer->GetElementSize(),
                                 static_cast<UINT>(2 * m_nVisibleStars));
}

void CStarrySky::Update(float dt)
{
    const double julianDay = CAstronomicalClock::GetInstance()->GetJulianDay();
    m_mSky = SkyFrame::SkyRotation(julianDay, m_fLatitude, m_fLongitude);
    // Moving the sky along with the camera keeps the stars from shifting as the viewer walks.
    // Without a current camera the sky stays centred on the origin.
    if (const Camera* camera = Camera::CurrentCamera) {
        const D3DXVECTOR3* position = camera->GetPosition();
        D3DXMATRIX move;
        D3DXMatrixTranslation(&move, position->x, position->y, position->z);
        // D3DX matrices apply from left to right, so the sky is turned about its own centre first
        // and moved afterwards.
        m_mSky *= move;
    }

    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, SpaceSphereScale, SpaceSphereScale, SpaceSphereScale);
    for (GeomObject* object : m_SpaceObjects) {
        // The scale has to stand before the sky matrix: after it, a camera at x = 5 would push the
        // sphere's centre out to 50000.
        object->m_mWorld = m_mSpaceRotation * scale * m_mSky;
        if (object->m_bStatic)
            object->MakeDynamic();
    }

    // The phases belong to the process, so each sky that updates moves them on for all.
    TwinklePhase1() += dt * m_fTwinkleSpeed;
    // With a rand() that ends at 32767 the random factor lies between 1 and 2. At speed 1 and a
    // step of 0.02 seconds the first phase gains 0.02 and this one 0.02 to 0.04, so the two drift
    // apart irregularly.
    TwinklePhase2() += static_cast<float>((rand() * 3.0518509447574615e-05 + 1) * dt * m_fTwinkleSpeed);
    if (m_pStarsParams)
        m_pStarsParams->SetVector(m_fTwinkleAmbient, TwinklePhase1(), TwinklePhase2(), 1.0f);

    m_Sun.Update();
}
