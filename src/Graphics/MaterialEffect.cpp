#include "Graphics/MaterialEffect.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Graphics/LightConstants.h"
#include "Graphics/LuaMetaText.h"
#include "Graphics/Material.h"
#include "Graphics/NormalizationCubeMap.h"
#include "Scene/Camera.h"
#include "Scene/Light.h"
#include "Scene/LightList.h"
#include "Utils/Log.h"

#include <cfloat>
#include <cstring>

namespace {

const char* const kSlotNames[MaterialEffect::SlotCount] = {"Diffuse",          "Diffuse2",   "Diffuse3", "Bump",
                                                           "Environment",      "Alpha",      "Light",    "Diffuse",
                                                           "EnvironmentAlpha", "Projection", "Specular"};

EffectVariablePtr Find(Technique& technique, const std::string& name)
{
    return technique.HasVariable(name) ? technique.GetVariable(name) : nullptr;
}

MaterialEffect::MapBinding BindMap(Technique& technique, const std::string& name)
{
    return {Find(technique, name),
            Find(technique, name + "TexCoordIndex"),
            Find(technique, name + "TransformMatrix"),
            Find(technique, name + "TransformFlags"),
            Find(technique, name + "AddressU"),
            Find(technique, name + "AddressV")};
}

D3DMATRIX Transposed(const D3DXMATRIX& m)
{
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &m);
    return t;
}

EffectVector4 ColourOf(DWORD colour)
{
    return {((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
            (colour >> 24) / 255.0f};
}

EffectVector4 ToVector(const D3DXVECTOR4& v) { return {v.x, v.y, v.z, v.w}; }

float AsFloat(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The scene's enabled lights in device-index order; empty without a light list.
const std::vector<Light*>& SceneLights()
{
    static const std::vector<Light*> none;
    const LightList* list = CDeviceStateManager::Instance()->m_pCurrentLightList;
    return list ? list->m_Applied : none;
}

EffectVector4 Product(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b, float alpha)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b, alpha};
}

// A light's ambient with the scene's global one, as the material takes it.
EffectVector4 LightMaterialAmbient(const EffectVector4& global, const D3DCOLORVALUE& light,
                                   const D3DCOLORVALUE& material)
{
    return {(global.x + light.r) * material.r, (global.y + light.g) * material.g, (global.z + light.b) * material.b, 0};
}

// The values worked out from the lights, singly or as arrays.
constexpr uint64_t kLightNames =
    EngineVariables::Bit(EngineVariables::LightPosition) | EngineVariables::Bit(EngineVariables::LightDirection) |
    EngineVariables::Bit(EngineVariables::LightRangeValues) | EngineVariables::Bit(EngineVariables::LightAttenuations) |
    EngineVariables::Bit(EngineVariables::LightRange) | EngineVariables::Bit(EngineVariables::ShaderLightParameters) |
    EngineVariables::Bit(EngineVariables::LightMaterialDiffuse) |
    EngineVariables::Bit(EngineVariables::LightMaterialSpecular) |
    EngineVariables::Bit(EngineVariables::LightMaterialAmbient);

void EnabledSlots(const CDeviceStateManager& state, bool enabled[8])
{
    for (int i = 0; i < 8; ++i)
        enabled[i] = state.m_Lights[i].enabled != FALSE;
}

} // namespace

float MaterialEffect::MultipassDepthBias = 0.001f;

MaterialEffect::MaterialEffect(Material* owner)
    : m_pOwner(owner)
{
    Attach(owner);
}

MaterialEffect::MaterialEffect(const MaterialEffect& other)
    : m_Effect(other.m_Effect)
    , m_bEffectFound(other.m_bEffectFound)
    , m_bNewEffect(other.m_bNewEffect)
    , m_sEffectPattern(other.m_sEffectPattern)
    , m_pOwner(other.m_pOwner)
    , m_Diffuse(other.m_Diffuse)
    , m_Diffuse2(other.m_Diffuse2)
    , m_Diffuse3(other.m_Diffuse3)
    , m_Bump(other.m_Bump)
    , m_Environment(other.m_Environment)
    , m_Alpha(other.m_Alpha)
    , m_Light(other.m_Light)
    , m_DiffuseAlpha(other.m_DiffuseAlpha)
    , m_EnvironmentAlpha(other.m_EnvironmentAlpha)
    , m_Projection(other.m_Projection)
    , m_Specular(other.m_Specular)
{
    Attach(other.m_pOwner);
    for (size_t i = 0; i < m_Slots.size(); ++i)
        m_Slots[i].present = other.m_Slots[i].present;
}

MaterialEffect& MaterialEffect::operator=(const MaterialEffect& other)
{
    if (this == &other)
        return *this;
    MaterialEffect copy(other);
    m_Effect = copy.m_Effect;
    m_bEffectFound = copy.m_bEffectFound;
    m_bNewEffect = copy.m_bNewEffect;
    m_sEffectPattern = copy.m_sEffectPattern;
    m_Diffuse = copy.m_Diffuse;
    m_Diffuse2 = copy.m_Diffuse2;
    m_Diffuse3 = copy.m_Diffuse3;
    m_Bump = copy.m_Bump;
    m_Environment = copy.m_Environment;
    m_Alpha = copy.m_Alpha;
    m_Light = copy.m_Light;
    m_DiffuseAlpha = copy.m_DiffuseAlpha;
    m_EnvironmentAlpha = copy.m_EnvironmentAlpha;
    m_Projection = copy.m_Projection;
    m_Specular = copy.m_Specular;
    for (size_t i = 0; i < m_Slots.size(); ++i)
        m_Slots[i].present = other.m_Slots[i].present;
    // The technique pointed into the other block's effect: select it again here.
    m_pTechnique = nullptr;
    m_MapBindings.clear();
    m_bReady = false;
    return *this;
}

void MaterialEffect::Attach(Material* owner)
{
    m_pOwner = owner;
    Map* maps[SlotCount] = {&m_Diffuse, &m_Diffuse2,     &m_Diffuse3,         &m_Bump,       &m_Environment, &m_Alpha,
                            &m_Light,   &m_DiffuseAlpha, &m_EnvironmentAlpha, &m_Projection, &m_Specular};
    m_Slots.resize(SlotCount, MapSlot{"", nullptr, false});
    for (int i = 0; i < SlotCount; ++i) {
        m_Slots[i].name = kSlotNames[i];
        m_Slots[i].map = maps[i];
    }
}

std::vector<std::string> MaterialEffect::PresentMapNames() const
{
    std::vector<std::string> names;
    for (const MapSlot& slot : m_Slots)
        if (slot.present)
            names.push_back(slot.name);
    return names;
}

void MaterialEffect::SelectEffect()
{
    m_bOmniPass = false;
    const std::vector<std::string> names = PresentMapNames();
    Effect* found = EffectManager::Instance()->FindEffectForMaps(names, m_sEffectPattern);
    if (found) {
        m_bEffectFound = m_bNewEffect = true;
        m_Effect = *found;
        m_pTechnique = nullptr;
    } else {
        LogPrintf(&MainLog, "%s: FAILED to find suitable effect \"%s\" with maps:", m_pOwner->m_sName.c_str(),
                  m_sEffectPattern.c_str());
        for (const std::string& name : names)
            LogPrintf(&MainLog, " %s", name.c_str());
        LogPrintf(&MainLog, "\n");
    }
    m_bReady = false;
}

void MaterialEffect::SelectTechnique()
{
    if (!m_bEffectFound)
        return;
    if (m_Effect.GetTechniques().empty()) {
        LogPrintf(&MainLog, "Can't find valid technique in selected effect %s\n%s", m_Effect.GetName().c_str(), "");
        return;
    }
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    state->PushStates();
    m_pTechnique = &m_Effect.GetTechniques()[0];
    m_MapBindings.assign(SlotCount, MapBinding{});
    for (int i = 0; i < SlotCount; ++i) {
        MapBinding& binding = m_MapBindings[i];
        binding = BindMap(*m_pTechnique, m_Slots[i].name);
        if (m_Slots[i].present) {
            m_Slots[i].map->Update();
            RefreshMap(binding, *m_Slots[i].map, true);
        }
    }
    m_bOmniPass = m_pTechnique->GetName() == "OmniPass";
    m_bHasAmbient = false;
    if (m_bOmniPass)
        SetUpAmbientEffect();
    bool enabled[8];
    EnabledSlots(*state, enabled);
    RefreshEngineVariables(FindEnabledLightSlot(0, enabled), *m_pTechnique);
    // Every pass makes its shaders and states now rather than in the first frame.
    m_iPassCount = GetPassCount();
    std::vector<Pass>& passes = m_pTechnique->GetPasses();
    for (int i = 0; i < m_iPassCount && i < static_cast<int>(passes.size()); ++i) {
        if (m_pTechnique->GetUpdateCallback())
            m_pTechnique->GetUpdateCallback()(*m_pTechnique);
        passes[i].Apply();
    }
    m_bReady = true;
    state->PopStates();
}

int MaterialEffect::GetPassCount()
{
    if (!m_pTechnique)
        return m_iPassCount = 1;
    const int passes = static_cast<int>(m_pTechnique->GetPasses().size());
    m_iPassCount =
        m_bOmniPass ? passes * static_cast<int>(CDeviceStateManager::Instance()->m_uEnabledLights) + AmbientPassCount()
                    : passes;
    return m_iPassCount;
}

HRESULT MaterialEffect::ApplyPass(int pass)
{
    m_bAppliedVertexShader = false;
    if (!m_bReady || !m_pTechnique)
        return E_FAIL;
    for (auto& [slot, channel] : m_TexCoordChannels) {
        const int32_t now = static_cast<int32_t>(m_Slots[slot].map->GetTexCoordIndex());
        if (now != channel)
            m_bTexCoordChanged = true;
        channel = now;
    }
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    std::vector<Pass>& passes = m_pTechnique->GetPasses();
    const int count = static_cast<int>(passes.size());
    bool enabled[8];
    EnabledSlots(*state, enabled);
    const OmniPassStep step = m_bOmniPass ? PlanOmniPass(pass, AmbientPassCount(), count, enabled)
                                          : OmniPassStep{false, pass, FindEnabledLightSlot(0, enabled)};
    if (step.ambient) {
        ApplyAmbientPass(step.techniquePass);
    } else if (m_bOmniPass && step.lightSlot < 0) {
        // Drawing it would light the surface with another light's constants.
        LogPrintf(&MainLog,
                  "FAILED to setup advanced lighting technique: can't find any light source for material %s.\n",
                  m_pOwner->m_sName.c_str());
        return S_FALSE;
    } else {
        for (int i = 0; i < SlotCount; ++i) {
            if (!m_Slots[i].present)
                continue;
            m_Slots[i].map->Update();
            RefreshMap(m_MapBindings[i], *m_Slots[i].map, false);
        }
        RefreshEngineVariables(step.lightSlot, *m_pTechnique);
        if (m_pTechnique->GetUpdateCallback())
            m_pTechnique->GetUpdateCallback()(*m_pTechnique);
        if (step.techniquePass >= 0 && step.techniquePass < count)
            m_bAppliedVertexShader = passes[step.techniquePass].Apply();
    }
    if (m_bOmniPass) {
        // Later passes add light to the depth the first one wrote.
        const float bias = pass == 0 ? 0.0f : MultipassDepthBias;
        DWORD biasBits;
        std::memcpy(&biasBits, &bias, 4);
        state->SetRenderState(D3DRS_ZWRITEENABLE, pass == 0 ? TRUE : FALSE);
        state->SetRenderState(D3DRS_DEPTHBIAS, biasBits);
    }
    return S_OK;
}

void MaterialEffect::RefreshMap(MapBinding& binding, Map& map, bool force)
{
    const bool animated = map.m_fFrameRate > 0 || map.m_iFixedFrame >= 0;
    if ((!map.HasFrames() || !animated) && !map.m_bDirty && !force)
        return;
    map.m_bDirty = false;
    if (binding.texture)
        binding.texture->SetTexture(map.GetCurrentTexture());
    if (binding.texCoordIndex)
        binding.texCoordIndex->SetDWORD(map.GetTexCoordIndex());
    if (binding.transformMatrix)
        binding.transformMatrix->SetMatrix(map.m_Transform);
    if (binding.transformFlags)
        binding.transformFlags->SetDWORD(map.GetTransformFlags());
    if (binding.addressU)
        binding.addressU->SetDWORD(map.m_AddressU);
    if (binding.addressV)
        binding.addressV->SetDWORD(map.m_AddressV);
}

BYTE MaterialEffect::TextureFactorAlpha()
{
    if (m_Slots[SlotDiffuse].present)
        return m_Diffuse.GetAlphaFactor();
    if (m_Slots[SlotProjection].present)
        return m_Projection.GetAlphaFactor();
    return m_DiffuseAlpha.GetAlphaFactor();
}

void MaterialEffect::RefreshEngineVariables(int lightSlot, Technique& t)
{
    EngineVariables& v = &t == m_pTechnique ? m_EngineVariables : m_AmbientEngineVariables;
    v.Bind(t);
    RefreshTransforms(v);
    RefreshSceneValues(v);
    if (!v.HasAny(kLightNames))
        return;
    if (&t == m_pTechnique)
        RefreshLightArrays(v);
    if (lightSlot >= 0)
        RefreshLightValues(v, lightSlot);
}

void MaterialEffect::RefreshTransforms(const EngineVariables& v)
{
    using E = EngineVariables;
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    const D3DXMATRIX world(*state->GetTransform(D3DTS_WORLD));
    const D3DXMATRIX view(*state->GetTransform(D3DTS_VIEW));
    const D3DXMATRIX projection(*state->GetTransform(D3DTS_PROJECTION));
    D3DXMATRIX inverse;
    if (v.HasAny(E::Bit(E::WorldViewProjectionMatrix) | E::Bit(E::WorldViewMatrix) |
                 E::Bit(E::InverseTransposeWorldViewMatrix))) {
        const D3DXMATRIX worldView = world * view;
        if (EffectVariable* variable = v[E::WorldViewProjectionMatrix])
            variable->SetMatrix(Transposed(worldView * projection));
        if (EffectVariable* variable = v[E::WorldViewMatrix])
            variable->SetMatrix(Transposed(worldView));
        if (EffectVariable* variable = v[E::InverseTransposeWorldViewMatrix];
            variable && D3DXMatrixInverse(&inverse, nullptr, &worldView))
            variable->SetMatrix(inverse);
    }
    if (EffectVariable* variable = v[E::ViewProjectionMatrix])
        variable->SetMatrix(Transposed(view * projection));
    if (EffectVariable* variable = v[E::WorldMatrix])
        variable->SetMatrix(Transposed(world));
    if (EffectVariable* variable = v[E::ProjectionMatrix])
        variable->SetMatrix(Transposed(projection));
    if (EffectVariable* variable = v[E::ViewMatrix])
        variable->SetMatrix(Transposed(view));
    if (v.HasAny(E::Bit(E::InverseWorldMatrix) | E::Bit(E::InverseTransposeWorldMatrix)) &&
        D3DXMatrixInverse(&inverse, nullptr, &world)) {
        if (EffectVariable* variable = v[E::InverseWorldMatrix])
            variable->SetMatrix(Transposed(inverse));
        if (EffectVariable* variable = v[E::InverseTransposeWorldMatrix])
            variable->SetMatrix(inverse);
    }
    if (EffectVariable* variable = v[E::InverseTransposeViewMatrix];
        variable && D3DXMatrixInverse(&inverse, nullptr, &view))
        variable->SetMatrix(inverse);
}

void MaterialEffect::RefreshSceneValues(const EngineVariables& v)
{
    using E = EngineVariables;
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    if (EffectVariable* variable = v[E::EyePosition]) {
        const D3DXVECTOR3* eye = Camera::CurrentCamera ? Camera::CurrentCamera->GetPosition() : nullptr;
        variable->SetVector(eye ? EffectVector4{eye->x, eye->y, eye->z, 0} : EffectVector4{0, 0, 0, 0});
    }
    if (EffectVariable* cubeMap = v[E::NormalizationCubeMap]) {
        if (IDirect3DCubeTexture9* cube = GetNormalizationCubeMap(state->m_pDevice))
            cubeMap->SetTexture(cube);
    }
    if (EffectVariable* variable = v[E::ClipPlane]) {
        const D3DXPLANE& plane = state->m_ClipPlane;
        variable->SetVector((state->GetRenderState(D3DRS_CLIPPLANEENABLE) & 1)
                                ? EffectVector4{plane.a, plane.b, plane.c, plane.d}
                                : EffectVector4{0, 0, 0, 1});
    }
    if (EffectVariable* variable = v[E::TextureFactor])
        variable->SetDWORD(static_cast<DWORD>(TextureFactorAlpha()) << 24);
    if (EffectVariable* variable = v[E::MaterialDiffuse]) {
        const D3DCOLORVALUE& diffuse = m_pOwner->m_D3DMaterial.Diffuse;
        variable->SetVector({diffuse.r, diffuse.g, diffuse.b, diffuse.a});
    }
    if (EffectVariable* variable = v[E::EnvironmentType])
        variable->SetDWORD(m_Environment.m_pCube ? 3 : 2);
    if (EffectVariable* variable = v[E::SpecularType])
        variable->SetDWORD(m_Specular.m_pCube ? 3 : 2);
    if (EffectVariable* variable = v[E::FogColor])
        variable->SetVector(ColourOf(state->GetRenderState(D3DRS_FOGCOLOR)));
    if (v.HasAny(E::Bit(E::FogDensity) | E::Bit(E::FogLinearParameters) | E::Bit(E::FogParams))) {
        const float density = AsFloat(state->GetRenderState(D3DRS_FOGDENSITY));
        const float fogStart = AsFloat(state->GetRenderState(D3DRS_FOGSTART));
        const float fogEnd = AsFloat(state->GetRenderState(D3DRS_FOGEND));
        // Equal start and end would divide by zero: such fog has no linear ramp.
        const float inverseSpan = fogEnd != fogStart ? 1 / (fogEnd - fogStart) : 0.0f;
        if (EffectVariable* variable = v[E::FogDensity])
            variable->SetVector({density, density, density, density});
        if (EffectVariable* variable = v[E::FogLinearParameters])
            variable->SetVector({inverseSpan, fogEnd, 0, 0});
        if (EffectVariable* variable = v[E::FogParams])
            variable->SetVector(
                {static_cast<float>(state->GetRenderState(D3DRS_FOGVERTEXMODE)), density, inverseSpan, fogEnd});
    }
    if (EffectVariable* variable = v[E::Ambient])
        variable->SetDWORD(state->GetRenderState(D3DRS_AMBIENT));
    if (EffectVariable* variable = v[E::AmbientColor])
        variable->SetVector(ColourOf(state->GetRenderState(D3DRS_AMBIENT)));
    if (EffectVariable* variable = v[E::Time]) {
        const float time = static_cast<float>(m_Timer.GetTime());
        variable->SetVector({time, time, time, time});
    }
    if (EffectVariable* variable = v[E::DepthBias])
        variable->SetVector({AsFloat(state->GetRenderState(D3DRS_DEPTHBIAS)), 0, 0, 0});
}

void MaterialEffect::RefreshLightValues(const EngineVariables& v, int lightSlot)
{
    using E = EngineVariables;
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    const D3DLIGHT9& light = state->m_Lights[lightSlot].light;
    // Range and smoothing live on the scene's light object when there is one.
    int ordinal = 0;
    for (int slot = 0; slot < lightSlot; ++slot)
        ordinal += state->m_Lights[slot].enabled ? 1 : 0;
    const std::vector<Light*>& lights = SceneLights();
    const Light* object = ordinal < static_cast<int>(lights.size()) ? lights[ordinal] : nullptr;
    const float range = object ? object->m_fLoadedRange : light.Range;
    const float smoothness = object ? object->m_fShaderAttenuationSmooth : 0.0f;
    const D3DMATERIAL9& material = m_pOwner->m_D3DMaterial;
    // The array forms are the light arrays' (RefreshLightArrays).
    auto single = [&](E::Name name) {
        EffectVariable* variable = v[name];
        return variable && variable->GetType() != TVVectorArray ? variable : nullptr;
    };
    if (EffectVariable* variable = single(E::LightPosition))
        variable->SetVector({light.Position.x, light.Position.y, light.Position.z, 0});
    if (EffectVariable* variable = single(E::LightDirection))
        variable->SetVector({light.Direction.x, light.Direction.y, light.Direction.z, 0});
    if (EffectVariable* variable = single(E::LightRangeValues))
        variable->SetVector(ToVector(LightRangeValues(light)));
    if (EffectVariable* variable = single(E::LightAttenuations))
        variable->SetVector({light.Attenuation0, light.Attenuation1, light.Attenuation2, 0});
    if (EffectVariable* variable = single(E::LightRange))
        variable->SetVector({range, range, range, range});
    if (EffectVariable* variable = single(E::ShaderLightParameters))
        variable->SetVector(ToVector(ShaderLightParameters(range, smoothness)));
    if (EffectVariable* variable = single(E::LightMaterialDiffuse))
        variable->SetVector(Product(material.Diffuse, light.Diffuse, 1));
    if (EffectVariable* variable = single(E::LightMaterialSpecular)) {
        EffectVector4 specular = Product(material.Specular, light.Specular, material.Specular.a * light.Specular.a);
        if (!m_bOmniPass)
            specular = {3.3f * specular.x, 3.3f * specular.y, 3.3f * specular.z, 3.3f * specular.w};
        variable->SetVector(specular);
    }
    if (EffectVariable* variable = single(E::LightMaterialAmbient)) {
        const EffectVector4 global = ColourOf(state->GetRenderState(D3DRS_AMBIENT));
        variable->SetVector(LightMaterialAmbient(global, light.Ambient, material.Ambient));
    }
}

void MaterialEffect::RefreshLightArrays(const EngineVariables& v)
{
    const std::vector<Light*>& lights = SceneLights();
    const uint32_t count = static_cast<uint32_t>(lights.size());
    const D3DMATERIAL9& material = m_pOwner->m_D3DMaterial;
    // Fills array i from each light; padded arrays run to the capacity with the filler.
    // Per-light arrays either stop at the capacity (clamped) or report the overflow.
    auto fill = [&](int i, EngineVariables::Name name, bool padded, const EffectVector4& filler, auto value,
                    bool clamped = false) {
        EffectVariable* variable = v[name];
        if (!variable || variable->GetType() != TVVectorArray)
            return;
        const uint32_t capacity = variable->GetCapacity();
        const uint32_t size = padded ? capacity : clamped ? std::min(count, capacity) : count;
        if (size == 0)
            return;
        std::vector<EffectVector4>& array = m_LightArrays[i];
        array.assign(std::max(size, count), filler);
        for (uint32_t light = 0; light < count && light < array.size(); ++light)
            array[light] = value(*lights[light]);
        variable->SetVectorArray(array.data(), size);
    };
    using E = EngineVariables;
    fill(0, E::LightRange, true, {0, 0, 0, 0}, [](const Light& l) {
        return EffectVector4{l.m_fLoadedRange, l.m_fLoadedRange, l.m_fLoadedRange, 0};
    });
    fill(1, E::LightDirection, true, {0, 0, 0, 0}, [](const Light& l) {
        return EffectVector4{l.m_Light.Direction.x, l.m_Light.Direction.y, l.m_Light.Direction.z, 0};
    });
    fill(
        2, E::ShaderLightParameters, false, {0, 0, 0, 0},
        [](const Light& l) { return ToVector(ShaderLightParameters(l.m_fLoadedRange, l.m_fShaderAttenuationSmooth)); },
        true);
    fill(3, E::LightPosition, true, {FLT_MAX, FLT_MAX, FLT_MAX, 0}, [](const Light& l) {
        return EffectVector4{l.m_mWorld._41, l.m_mWorld._42, l.m_mWorld._43, l.m_mWorld._44};
    });
    fill(4, E::LightMaterialDiffuse, true, {0, 0, 0, 0},
         [&](const Light& l) { return Product(material.Diffuse, l.m_Light.Diffuse, 1); });
    fill(
        5, E::LightMaterialSpecular, false, {0, 0, 0, 0},
        [&](const Light& l) {
            return Product(material.Specular, l.m_Light.Specular, material.Specular.a * l.m_Light.Specular.a);
        },
        true);
    if (v[E::LightMaterialAmbient]) {
        const EffectVector4 global = ColourOf(CDeviceStateManager::Instance()->GetRenderState(D3DRS_AMBIENT));
        fill(6, E::LightMaterialAmbient, false, {0, 0, 0, 0},
             [&](const Light& l) { return LightMaterialAmbient(global, l.m_Light.Ambient, material.Ambient); });
    }
    fill(7, E::LightRangeValues, false, {0, 0, 0, 0},
         [](const Light& l) { return ToVector(LightRangeValues(l.m_Light)); });
}

int MaterialEffect::AmbientPassCount() const
{
    return m_bHasAmbient ? static_cast<int>(m_AmbientTechnique.GetPasses().size()) : 0;
}

void MaterialEffect::SetUpAmbientEffect()
{
    const bool diffuse = m_Slots[SlotDiffuse].present || m_Slots[SlotDiffuseAlpha].present;
    const bool environment = m_Slots[SlotEnvironment].present;
    std::vector<std::string> names;
    if (diffuse)
        names.push_back("Diffuse");
    if (m_Slots[SlotLight].present)
        names.push_back("Light");
    if (environment) {
        names.push_back("Environment");
        if (m_Slots[SlotBump].present)
            names.push_back("Bump");
        if (m_Slots[SlotEnvironmentAlpha].present)
            names.push_back("EnvironmentAlpha");
    }
    Effect* ambient = EffectManager::Instance()->FindEffectForMaps(names, m_sAmbientPattern);
    if (ambient && ambient->IsMeta() && !ambient->IsCompiled()) {
        std::map<std::string, int32_t> values{
            {"BumpTexCoordIndex", static_cast<int32_t>(m_Bump.GetTexCoordIndex())},
            {"LightTexCoordIndex", static_cast<int32_t>(m_Light.GetTexCoordIndex())},
            {"EnvironmentAlphaTexCoordIndex", static_cast<int32_t>(m_EnvironmentAlpha.GetTexCoordIndex())}};
        ambient->GetMetaText().Parse();
        if (CompileMetaText(ambient->GetMetaText(), values, ambient->GetFileName()))
            ambient->LoadCompiledMetaEffect();
    }
    if (!ambient || ambient->GetTechniques().empty()) {
        LogPrintf(&MainLog, "%s: FAILED to find suitable ambient effect \"%s\" with maps:", m_pOwner->m_sName.c_str(),
                  m_sAmbientPattern.c_str());
        for (const std::string& name : names)
            LogPrintf(&MainLog, " %s", name.c_str());
        LogPrintf(&MainLog, "\n");
        return;
    }
    m_AmbientTechnique = ambient->GetTechniques()[0];
    m_bHasAmbient = true;
    m_sAmbientEffectName = ambient->GetName();
    const MapBinding none{};
    m_AmbientDiffuse = diffuse ? BindMap(m_AmbientTechnique, "Diffuse") : none;
    m_AmbientLight = m_Slots[SlotLight].present ? BindMap(m_AmbientTechnique, "Light") : none;
    m_AmbientTextureFactor = Find(m_AmbientTechnique, "TextureFactor");
    m_AmbientEnvironment = environment ? BindMap(m_AmbientTechnique, "Environment") : none;
    m_AmbientBump = environment && m_Slots[SlotBump].present ? BindMap(m_AmbientTechnique, "Bump") : none;
    m_AmbientEnvironmentAlpha =
        environment && m_Slots[SlotEnvironmentAlpha].present ? BindMap(m_AmbientTechnique, "EnvironmentAlpha") : none;
}

void MaterialEffect::ApplyAmbientPass(int pass)
{
    if (m_DiffuseAlpha.HasFrames())
        RefreshMap(m_AmbientDiffuse, m_DiffuseAlpha, true);
    else if (m_Diffuse.HasFrames())
        RefreshMap(m_AmbientDiffuse, m_Diffuse, true);
    if (m_Slots[SlotLight].present)
        RefreshMap(m_AmbientLight, m_Light, true);
    if (m_Slots[SlotEnvironment].present) {
        RefreshMap(m_AmbientEnvironment, m_Environment, true);
        if (m_Slots[SlotBump].present)
            RefreshMap(m_AmbientBump, m_Bump, true);
        if (m_Slots[SlotEnvironmentAlpha].present)
            RefreshMap(m_AmbientEnvironmentAlpha, m_EnvironmentAlpha, true);
    }
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    RefreshEngineVariables(-1, m_AmbientTechnique);
    if (m_AmbientTextureFactor)
        m_AmbientTextureFactor->SetDWORD(state->GetRenderState(D3DRS_AMBIENT));
    if (m_AmbientTechnique.GetUpdateCallback())
        m_AmbientTechnique.GetUpdateCallback()(m_AmbientTechnique);
    std::vector<Pass>& passes = m_AmbientTechnique.GetPasses();
    if (pass < static_cast<int>(passes.size()))
        m_bAppliedVertexShader = passes[pass].Apply();
    state->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    state->SetRenderState(D3DRS_LIGHTING, FALSE);
}
