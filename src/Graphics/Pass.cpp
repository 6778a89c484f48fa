#include "Graphics/Pass.h"

#include "Graphics/DeviceStateManager.h"

#include <cstring>

namespace {

EffectVariablePtr LocalDWORD(const char* name, uint32_t literal)
{
    auto variable = std::make_shared<EffectVariable>(name, std::string());
    variable->SetDWORD(literal);
    return variable;
}

template <typename Entry>
void Rebind(std::vector<Entry>& entries, const EffectVariableMap& variables)
{
    for (Entry& entry : entries) {
        auto it = variables.find(entry.variable->GetName());
        if (it != variables.end())
            entry.variable = it->second.variable;
    }
}

template <typename Variant>
void RebindMatch(std::vector<Variant>& variants, const EffectVariableMap& variables)
{
    for (Variant& variant : variants) {
        if (!variant.matchVariable)
            continue;
        auto it = variables.find(variant.matchVariable->GetName());
        if (it != variables.end())
            variant.matchVariable = it->second.variable;
    }
}

template <typename Variant>
const Variant* SelectVariant(const std::vector<Variant>& variants)
{
    for (const Variant& variant : variants)
        if (!variant.matchVariable || variant.matchVariable->GetDWORD() == variant.key)
            return &variant;
    return nullptr;
}

// A vector's one register or a matrix's four: sizes the compiler copies inline.
void CopyRegisters(float* to, const float* from, uint32_t count)
{
    if (count == 4)
        std::memcpy(to, from, 4 * 4 * sizeof(float));
    else
        std::memcpy(to, from, 4 * sizeof(float));
}

// Uploads a pass's constants through the given setter (vertex or pixel) in as
// few calls as the registers allow: vectors and matrices that follow one
// another on the registers go in one call, arrays each in their own.
template <typename Setter>
void SetConstants(const std::vector<ShaderConstantBinding>& bindings, Setter set)
{
    constexpr uint32_t RunRegisters = 32;
    float run[RunRegisters * 4];
    int32_t runStart = 0;
    uint32_t runCount = 0;
    // While a run is one binding it is sent from the variable itself.
    const float* single = nullptr;
    auto flush = [&] {
        if (runCount)
            set(runStart, single ? single : run, runCount);
        runCount = 0;
    };
    for (const ShaderConstantBinding& binding : bindings) {
        const EffectVariable& variable = *binding.variable;
        const float* data = nullptr;
        uint32_t count = 0;
        switch (binding.type) {
        case SCTFloat4:
            data = &variable.GetVector().x;
            count = 1;
            break;
        case SCTMatrix:
            data = &variable.GetMatrix().m[0][0];
            count = 4;
            break;
        case SCTMatrixArray:
            flush();
            if (variable.GetMatrixCount() && variable.GetMatrixArray())
                set(binding.startRegister, &variable.GetMatrixArray()[0].m[0][0], 4 * variable.GetMatrixCount());
            continue;
        case SCTMatrixArray4x3:
        case SCTFloat4Array:
            flush();
            if (variable.GetVectorCount() && variable.GetVectorArray())
                set(binding.startRegister, &variable.GetVectorArray()[0].x, variable.GetVectorCount());
            continue;
        }
        if (runCount && (binding.startRegister != runStart + int32_t(runCount) || runCount + count > RunRegisters))
            flush();
        if (!runCount) {
            runStart = binding.startRegister;
            runCount = count;
            single = data;
            continue;
        }
        if (single) {
            CopyRegisters(run, single, runCount);
            single = nullptr;
        }
        CopyRegisters(run + runCount * 4, data, count);
        runCount += count;
    }
    flush();
}

} // namespace

Pass::Pass(const Pass& other)
    : m_TextureStageStates(other.m_TextureStageStates)
    , m_SamplerStates(other.m_SamplerStates)
    , m_RenderStates(other.m_RenderStates)
    , m_Textures(other.m_Textures)
    , m_Transforms(other.m_Transforms)
    , m_PixelShaders(other.m_PixelShaders)
    , m_VertexShaders(other.m_VertexShaders)
    , m_PixelShaderConstants(other.m_PixelShaderConstants)
    , m_VertexShaderConstants(other.m_VertexShaderConstants)
    , m_uStreamFlags(other.m_uStreamFlags)
{
    AddReferences();
}

Pass& Pass::operator=(const Pass& other)
{
    if (this == &other)
        return *this;
    ReleaseReferences();
    m_TextureStageStates = other.m_TextureStageStates;
    m_SamplerStates = other.m_SamplerStates;
    m_RenderStates = other.m_RenderStates;
    m_Textures = other.m_Textures;
    m_Transforms = other.m_Transforms;
    m_PixelShaders = other.m_PixelShaders;
    m_VertexShaders = other.m_VertexShaders;
    m_PixelShaderConstants = other.m_PixelShaderConstants;
    m_VertexShaderConstants = other.m_VertexShaderConstants;
    m_uStreamFlags = other.m_uStreamFlags;
    AddReferences();
    return *this;
}

Pass::~Pass() { ReleaseReferences(); }

void Pass::AddReferences()
{
    for (PixelShaderVariant& variant : m_PixelShaders)
        if (variant.shader)
            variant.shader->AddRef();
    for (VertexShaderVariant& variant : m_VertexShaders) {
        if (variant.shader)
            variant.shader->AddRef();
        if (variant.declaration)
            variant.declaration->AddRef();
    }
}

void Pass::ReleaseReferences()
{
    for (PixelShaderVariant& variant : m_PixelShaders)
        if (variant.shader)
            variant.shader->Release();
    for (VertexShaderVariant& variant : m_VertexShaders) {
        if (variant.shader)
            variant.shader->Release();
        if (variant.declaration)
            variant.declaration->Release();
    }
}

void Pass::AddTextureStageState(int32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t literal,
                                const EffectVariablePtr& variable)
{
    m_TextureStageStates.push_back(
        {stage, uint32_t(type), variable ? variable : LocalDWORD("LocalTextureStageState", literal)});
}

void Pass::AddSamplerState(int32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t literal,
                           const EffectVariablePtr& variable)
{
    m_SamplerStates.push_back(
        {sampler, uint32_t(type), variable ? variable : LocalDWORD("LocalSamplerState", literal)});
}

void Pass::AddRenderState(D3DRENDERSTATETYPE state, uint32_t literal, const EffectVariablePtr& variable)
{
    m_RenderStates.push_back({state, variable ? variable : LocalDWORD("LocalRenderState", literal)});
}

void Pass::AddTexture(int32_t stage, const EffectVariablePtr& variable)
{
    EffectVariablePtr value = variable;
    if (!value) {
        value = std::make_shared<EffectVariable>("LocalTexture", std::string());
        value->SetTexture(nullptr);
    }
    m_Textures.push_back({stage, value});
}

void Pass::AddTransform(D3DTRANSFORMSTATETYPE transform, const EffectVariablePtr& variable)
{
    m_Transforms.push_back(
        {transform,
         variable ? variable : std::make_shared<EffectVariable>("LocalTransformationVariable", std::string())});
}

void Pass::AddPixelShader(IDirect3DPixelShader9* shader, uint32_t key, const EffectVariablePtr& matchVariable)
{
    if (shader)
        shader->AddRef();
    m_PixelShaders.push_back({key, matchVariable, shader});
}

void Pass::AddVertexShader(IDirect3DVertexShader9* shader, IDirect3DVertexDeclaration9* declaration, uint32_t key,
                           const EffectVariablePtr& matchVariable)
{
    if (shader)
        shader->AddRef();
    if (declaration)
        declaration->AddRef();
    m_VertexShaders.push_back({key, matchVariable, shader, declaration});
}

void Pass::SetVertexSemantics(const std::vector<std::string>& names)
{
    static const std::pair<const char*, uint32_t> flags[] = {{"Position", PSPosition},
                                                             {"Normal", PSNormal},
                                                             {"TexCoord", PSTexCoord},
                                                             {"Tangent", PSTangent},
                                                             {"Binormal", PSBinormal}};
    for (const std::string& name : names) {
        uint32_t flag = PSPosition;
        for (const auto& [text, value] : flags)
            if (name == text)
                flag = value;
        m_uStreamFlags |= flag;
    }
}

void Pass::Clear()
{
    ReleaseReferences();
    m_TextureStageStates.clear();
    m_SamplerStates.clear();
    m_RenderStates.clear();
    m_Textures.clear();
    m_Transforms.clear();
    m_PixelShaders.clear();
    m_VertexShaders.clear();
    m_PixelShaderConstants.clear();
    m_VertexShaderConstants.clear();
    m_uStreamFlags = 0;
}

void Pass::BindVariables(const EffectVariableMap& variables)
{
    Rebind(m_TextureStageStates, variables);
    Rebind(m_SamplerStates, variables);
    Rebind(m_RenderStates, variables);
    Rebind(m_Textures, variables);
    Rebind(m_Transforms, variables);
    Rebind(m_PixelShaderConstants, variables);
    Rebind(m_VertexShaderConstants, variables);
    RebindMatch(m_PixelShaders, variables);
    RebindMatch(m_VertexShaders, variables);
}

bool Pass::Apply() const
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    IDirect3DDevice9* device = states->m_pDevice;

    for (const RenderStateEntry& entry : m_RenderStates)
        states->SetRenderState(entry.state, entry.variable->GetDWORD());

    int32_t highestStage = -1;
    for (const StageState& entry : m_TextureStageStates) {
        states->SetTextureStageState(entry.stage, D3DTEXTURESTAGESTATETYPE(entry.type), entry.variable->GetDWORD());
        highestStage = std::max(highestStage, entry.stage);
    }
    for (const StageState& entry : m_SamplerStates) {
        states->SetSamplerState(entry.stage, D3DSAMPLERSTATETYPE(entry.type), entry.variable->GetDWORD());
        highestStage = std::max(highestStage, entry.stage);
    }
    for (const TextureEntry& entry : m_Textures) {
        device->SetTexture(entry.stage, entry.variable->GetTexture());
        highestStage = std::max(highestStage, entry.stage);
    }
    if (highestStage < 7) {
        states->SetTextureStageState(highestStage + 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        states->SetTextureStageState(highestStage + 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device->SetTexture(highestStage + 1, nullptr);
    }

    for (const TransformEntry& entry : m_Transforms)
        states->SetTransform(entry.transform, &entry.variable->GetMatrix());

    if (const PixelShaderVariant* pixel = SelectVariant(m_PixelShaders)) {
        SetConstants(m_PixelShaderConstants, [device](int32_t reg, const float* data, uint32_t count) {
            device->SetPixelShaderConstantF(reg, data, count);
        });
        device->SetPixelShader(pixel->shader);
    } else {
        device->SetPixelShader(nullptr);
    }

    const VertexShaderVariant* vertex = SelectVariant(m_VertexShaders);
    if (!vertex)
        return false;
    SetConstants(m_VertexShaderConstants, [device](int32_t reg, const float* data, uint32_t count) {
        device->SetVertexShaderConstantF(reg, data, count);
    });
    for (int32_t stage = 0; stage < 8; ++stage) {
        states->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
        states->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
    device->SetVertexShader(vertex->shader);
    device->SetVertexDeclaration(vertex->declaration);
    return true;
}
