#include "Graphics/Material.h"

#include "Graphics/DeviceStateManager.h"
#include "Scene/Scene.pb.h"
#include "Graphics/LuaMetaText.h"
#include "Utils/Log.h"
#include "Utils/PackMetadata.h"
#include "Utils/StringUtils.h"

#include <filesystem>
#include <fstream>

namespace {

D3DCOLORVALUE ColourOf(const ScenePack::Color& colour) { return {colour.r(), colour.g(), colour.b(), colour.a()}; }

int MapKind(const std::string& typeName)
{
    static const char* const kinds[] = {"Diffuse", "Diffuse2",     "Diffuse3", "Bump",       "Environment", "Alpha",
                                        "Light",   "DiffuseAlpha", "EnvAlpha", "Projection", "Specular"};
    for (int i = 0; i < 11; ++i)
        if (typeName == kinds[i])
            return i;
    return 11;
}

int MixModeNumber(const std::string& mode)
{
    static const char* const modes[] = {"MULTIPLY", "OVERLAY", "ADD", "COLOR", "SCREEN"};
    for (int i = 0; i < 5; ++i)
        if (mode == modes[i])
            return i + 1;
    return 0;
}

} // namespace

bool Material::DumpCompiledMetaEffects = false;

Material::Material()
    : m_Effect(this)
{
    m_D3DMaterial = {};
    m_D3DMaterial.Diffuse = {1, 1, 1, 1};
    m_D3DMaterial.Ambient = {1, 1, 1, 1};
}

Material::Material(const ScenePack::Material& packMaterial, const TextureImages& textureImages, ITextureScene& scene)
    : m_Effect(this)
{
    m_sName = packMaterial.name();
    m_D3DMaterial = {};
    m_D3DMaterial.Diffuse = ColourOf(packMaterial.diffuse());
    m_D3DMaterial.Ambient = ColourOf(packMaterial.ambient());
    m_D3DMaterial.Specular = ColourOf(packMaterial.specular());
    m_D3DMaterial.Emissive = ColourOf(packMaterial.emissive());
    m_D3DMaterial.Power = packMaterial.power();
    m_bTwoSided = packMaterial.has_twosided() && packMaterial.twosided();
    m_iAlphaRef = packMaterial.has_alpharef() ? packMaterial.alpharef() : 0;
    if (packMaterial.has_metadata())
        m_Metadata = ParsePackMetadata(packMaterial.metadata(), "Material", m_sName);
    LoadMaps(packMaterial, textureImages, scene);
}

Material::Material(const Material& source, const std::string& newName)
    : m_Effect(source.m_Effect)
{
    m_D3DMaterial = source.m_D3DMaterial;
    m_sName = source.m_sName;
    m_bTwoSided = source.m_bTwoSided;
    m_iAlphaRef = source.m_iAlphaRef;
    m_StaticValues = source.m_StaticValues;
    m_LuaValues = source.m_LuaValues;
    m_Metadata = source.m_Metadata;
    m_Effect.Attach(this);
    // Selected again under the source's name, so a failure names the material it came from.
    m_Effect.SelectEffect();
    m_sName = newName;
    m_bChanged = true;
}

Material& Material::operator=(const Material& other)
{
    if (this == &other)
        return *this;
    m_D3DMaterial = other.m_D3DMaterial;
    m_sName = other.m_sName;
    m_bTwoSided = other.m_bTwoSided;
    m_Effect = other.m_Effect;
    m_Effect.Attach(this);
    m_iAlphaRef = other.m_iAlphaRef;
    m_StaticValues = other.m_StaticValues;
    m_LuaValues = other.m_LuaValues;
    m_bPassCountOverride = other.m_bPassCountOverride;
    m_iPassCountOverride = other.m_iPassCountOverride;
    m_bChanged = other.m_bChanged;
    m_Metadata = other.m_Metadata;
    return *this;
}

void Material::LoadMaps(const ScenePack::Material& packMaterial, const TextureImages& textureImages,
                        ITextureScene& scene)
{
    std::vector<MaterialEffect::MapSlot>& slots = m_Effect.m_Slots;
    for (const ScenePack::TextureMap& entry : packMaterial.texturemap()) {
        const int kind = MapKind(entry.typename_());
        switch (kind) {
        case 5: {
            MaterialEffect::MapSlot& diffuse = slots[MaterialEffect::SlotDiffuse];
            if (diffuse.present && (diffuse.map->m_uAddressModes & 2)) {
                m_Effect.m_DiffuseAlpha.LoadCombinedFromPack(entry, textureImages, scene, diffuse.map);
                diffuse.present = false;
                slots[MaterialEffect::SlotDiffuseAlpha].present = m_Effect.m_DiffuseAlpha.HasFrames();
            } else {
                m_Effect.m_Alpha.LoadFromPack(entry, textureImages, scene, "");
                slots[MaterialEffect::SlotAlpha].present = m_Effect.m_Alpha.HasFrames();
            }
            break;
        }
        case 7:
            m_Effect.m_DiffuseAlpha.LoadCombinedFromPack(entry, textureImages, scene, nullptr);
            slots[MaterialEffect::SlotDiffuseAlpha].present = m_Effect.m_DiffuseAlpha.HasFrames();
            break;
        case 9:
        case 10:
        case 11:
            LogPrintf(&MainLog, "ERROR: material %s, unknown map id %s\n", m_sName.c_str(), entry.typename_().c_str());
            break;
        default: {
            MaterialEffect::MapSlot& slot = slots[kind];
            slot.map->LoadFromPack(entry, textureImages, scene, "");
            slot.present =
                slot.map->HasFrames() || (kind == MaterialEffect::SlotEnvironment && m_Effect.m_Environment.m_pCube);
            break;
        }
        }
    }
    m_bChanged = true;
}

void Material::Update()
{
    m_Effect.SelectEffect();
    ApplyDiffuseMixSettings();
    CompileMetaEffect();
    if (!m_Effect.IsReady())
        m_Effect.SelectTechnique();
    m_bChanged = false;
}

void Material::ApplyDiffuseMixSettings()
{
    if (!m_Metadata.is_object() || !m_Metadata.contains("diffuseMixMode"))
        return;
    if (m_Effect.m_Effect.GetName().find("MatDiffMix") == std::string::npos) {
        m_Effect.m_sEffectPattern = "MatDiffMix.*";
        m_Effect.SelectEffect();
    }
    m_StaticValues["MatDiffMixType"].isStatic = true;
    m_StaticValues["MatDiffMixIndex"].isStatic = true;
    const nlohmann::json& modeValue = m_Metadata["diffuseMixMode"];
    const std::string mode = modeValue.is_string() ? modeValue.get<std::string>() : modeValue.dump();
    int number = MixModeNumber(mode);
    if (number == 0) {
        LogPrintf(&MainLog, "Error: Unknown color mix mode: %s in material %s.\n", mode.c_str(), m_sName.c_str());
        number = 1;
    }
    SetStaticValue("MatDiffMixType", number);
    int32_t index = 0;
    const auto indexValue = m_Metadata.find("diffuseMixIndex");
    if (indexValue != m_Metadata.end()) {
        if (indexValue->is_number())
            index = indexValue->get<int32_t>();
        else
            LogPrintf(&MainLog, "Error: diffuseMixIndex of material %s is not a number, 0 used.\n", m_sName.c_str());
    }
    SetStaticValue("MatDiffMixIndex", index);
}

void Material::SetStaticValue(const std::string& name, int32_t value)
{
    StaticValue& entry = m_StaticValues[name];
    const int32_t old = entry.value;
    entry.value = value;
    if (!entry.isStatic || value == old)
        return;
    m_bChanged = true;
    if (!entry.variable)
        entry.variable = std::make_shared<EffectVariable>("", "");
}

HRESULT Material::Apply(IDirect3DDevice9* device, int pass)
{
    if (m_bChanged)
        Update();
    if (!m_Effect.IsReady())
        return E_FAIL;
    device->SetMaterial(&m_D3DMaterial);
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    state->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(m_iAlphaRef));
    state->SetRenderState(D3DRS_CULLMODE, m_bTwoSided ? D3DCULL_NONE : D3DCULL_CCW);
    Technique* technique = m_Effect.GetTechnique();
    for (auto& [name, entry] : m_StaticValues) {
        if (!entry.variable && technique)
            entry.variable = technique->GetVariable(name);
        if (entry.variable)
            entry.variable->SetDWORD(static_cast<uint32_t>(entry.value));
    }
    const HRESULT result = m_Effect.ApplyPass(pass);
    if (m_Effect.m_bTexCoordChanged) {
        // The meta effect read the old channel: generate it again.
        m_Effect.m_bTexCoordChanged = false;
        m_bChanged = true;
    }
    return result;
}

bool Material::NeedsTangents()
{
    Technique* technique = m_Effect.GetTechnique();
    if (!technique)
        return false;
    for (const Pass& pass : technique->GetPasses())
        if (pass.NeedsTangents())
            return true;
    return false;
}

bool Material::IsTransparent() const
{
    return m_Effect.m_Slots[MaterialEffect::SlotAlpha].present ||
           m_Effect.m_Slots[MaterialEffect::SlotDiffuseAlpha].present;
}

void Material::OnEffectsUpdated(std::shared_ptr<Effect>& effect)
{
    if (!effect || effect->GetName() != m_Effect.m_Effect.GetName())
        return;
    m_bChanged = true;
    for (auto& entry : m_StaticValues)
        entry.second.variable.reset();
}

void Material::CompileMetaEffect()
{
    Effect& effect = m_Effect.m_Effect;
    if (!effect.IsMeta()) {
        m_StaticValues.clear();
        return;
    }
    if (m_Effect.m_bNewEffect) {
        m_LuaValues.clear();
        for (auto& entry : m_StaticValues)
            entry.second.isStatic = false;
        m_Effect.m_bNewEffect = false;
    }
    CLuaMetaText& meta = effect.GetMetaText();
    if (!meta.IsUpdated()) {
        for (int round = 0; round < MaxMetaCompileRounds; ++round) {
            LuaScriptName = effect.GetFileName();
            const std::set<std::string> missing = meta.Update(m_LuaValues);
            if (missing.empty())
                break;
            for (const std::string& name : missing) {
                StaticValue& value = m_StaticValues[name];
                value.isStatic = true;
                m_LuaValues[name] = nullptr;
                for (int slot = 0; slot < MaterialEffect::SlotCount; ++slot) {
                    const MaterialEffect::MapSlot& mapSlot = m_Effect.m_Slots[slot];
                    if (mapSlot.present && name == mapSlot.name + "TexCoordIndex") {
                        int32_t& channel = m_Effect.m_TexCoordChannels[slot];
                        channel = static_cast<int32_t>(mapSlot.map->GetTexCoordIndex());
                        m_LuaValues[name] = &channel;
                        break;
                    }
                }
                if (!m_LuaValues[name] && value.variable)
                    m_LuaValues[name] = &value.value;
            }
        }
        if (DumpCompiledMetaEffects) {
            // The effect's name comes from content: keep the file inside the folder.
            std::error_code error;
            std::filesystem::create_directory("CompiledMetaEffects", error);
            std::ofstream out("CompiledMetaEffects/" + MakeSafeFileName(effect.GetName()) + ".xml",
                              std::ios::binary | std::ios::trunc);
            if (out)
                out << meta.GetResult();
        }
    }
    if (effect.IsCompiled())
        return;
    std::map<std::string, int32_t> values;
    for (const auto& [name, pointer] : m_LuaValues)
        if (pointer)
            values[name] = *pointer;
    EffectManager* manager = EffectManager::Instance();
    if (Effect* cached = manager->FindCompiledMetaEffect(effect.GetFileName(), values)) {
        effect = *cached;
    } else {
        effect.LoadCompiledMetaEffect();
        manager->AddCompiledMetaEffect(effect.GetFileName(), values, effect);
    }
    m_Effect.m_bReady = false;
}
