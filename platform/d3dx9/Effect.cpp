#include "Effect.h"

#include "D3DXBuffer.h"
#include "HlslCompiler.h"
#include "ShaderSource.h"

#include <ShaderCode.h>

#include <strings.h>

const GUID IID_ID3DXEffect = {0xf6ceb4b3, 0x4e4c, 0x40dd, {0xb8, 0x83, 0x8d, 0x8d, 0xe5, 0xea, 0x0c, 0xd5}};

namespace QmDx {

bool Effect::Create(LPDIRECT3DDEVICE9 device, EffectDescription description, const HlslSource& source, Effect*& effect,
                    std::string& messages)
{
    device->AddRef();
    auto* created = new Effect(device);
    created->m_description = std::move(description);
    for (const EffectParameter& parameter : created->m_description.parameters)
        created->m_values[parameter.name].floats = parameter.defaults;
    for (const EffectTechnique& technique : created->m_description.techniques) {
        std::vector<Pass> passes;
        for (const EffectPass& states : technique.passes) {
            Pass pass;
            pass.states = &states;
            if (!created->Compile(states.vertex, true, source, pass.vertex, messages) ||
                !created->Compile(states.pixel, false, source, pass.pixel, messages)) {
                created->Release();
                return false;
            }
            passes.push_back(pass);
        }
        created->m_passes.push_back(std::move(passes));
    }
    effect = created;
    return true;
}

Effect::~Effect()
{
    for (auto& [key, shader] : m_shaders)
        if (shader->object)
            shader->object->Release();
    for (auto& [key, value] : m_values)
        if (value.texture)
            value.texture->Release();
    m_device->Release();
}

bool Effect::Compile(const EffectShader& entry, bool vertex, const HlslSource& source, Shader*& shader,
                     std::string& messages)
{
    shader = nullptr;
    if (entry.profile.empty())
        return true;
    const std::string key = entry.profile + " " + entry.entry;
    const auto known = m_shaders.find(key);
    if (known != m_shaders.end()) {
        shader = known->second.get();
        return true;
    }
    HlslSource hlsl;
    hlsl.text = m_description.hlsl;
    hlsl.messageText = source.text;
    hlsl.name = source.name;
    hlsl.entry = entry.entry;
    hlsl.profile = entry.profile;
    CompiledShader compiled;
    if (!CompileHlsl(hlsl, compiled, messages))
        return false;
    if (compiled.vertex != vertex) {
        messages = source.name + "(1,1): error: profile " + entry.profile + " does not fit the shader's stage\n";
        return false;
    }
    const std::vector<DWORD> code = ShaderCode::Build(compiled.versionToken, compiled.glsl);
    auto& slot = m_shaders[key];
    slot = std::make_unique<Shader>();
    HRESULT hr;
    if (vertex) {
        LPDIRECT3DVERTEXSHADER9 object = nullptr;
        hr = m_device->CreateVertexShader(code.data(), &object);
        slot->object = object;
    } else {
        LPDIRECT3DPIXELSHADER9 object = nullptr;
        hr = m_device->CreatePixelShader(code.data(), &object);
        slot->object = object;
    }
    if (FAILED(hr)) {
        messages = source.name + "(1,1): error: the device refused the shader of " + entry.entry + "\n";
        return false;
    }
    slot->table.reset(new ConstantTable(compiled.versionToken, std::move(compiled.constants)));
    shader = slot.get();
    return true;
}

const EffectParameter* Effect::Find(D3DXHANDLE handle) const
{
    if (!handle)
        return nullptr;
    for (const EffectParameter& parameter : m_description.parameters)
        if (parameter.name.c_str() == handle)
            return &parameter;
    for (const EffectParameter& parameter : m_description.parameters)
        if (parameter.name == handle)
            return &parameter;
    return nullptr;
}

D3DXHANDLE Effect::GetParameterByName(D3DXHANDLE hParameter, LPCSTR pName)
{
    if (hParameter || !pName)
        return nullptr;
    const EffectParameter* parameter = Find(pName);
    return parameter ? parameter->name.c_str() : nullptr;
}

D3DXHANDLE Effect::GetParameterBySemantic(D3DXHANDLE hParameter, LPCSTR pSemantic)
{
    if (hParameter || !pSemantic)
        return nullptr;
    for (const EffectParameter& parameter : m_description.parameters)
        if (!parameter.semantic.empty() && strcasecmp(parameter.semantic.c_str(), pSemantic) == 0)
            return parameter.name.c_str();
    return nullptr;
}

D3DXHANDLE Effect::GetTechniqueByName(LPCSTR pName)
{
    for (const EffectTechnique& technique : m_description.techniques)
        if (pName && technique.name == pName)
            return technique.name.c_str();
    return nullptr;
}

D3DXHANDLE Effect::GetCurrentTechnique() { return m_description.techniques[m_technique].name.c_str(); }

HRESULT Effect::SetTechnique(D3DXHANDLE hTechnique)
{
    for (size_t i = 0; hTechnique && i < m_description.techniques.size(); ++i) {
        const std::string& name = m_description.techniques[i].name;
        if (name.c_str() == hTechnique || name == hTechnique) {
            m_technique = i;
            return S_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Effect::Store(D3DXHANDLE handle, const float* values, UINT count)
{
    const EffectParameter* parameter = Find(handle);
    if (!parameter || parameter->texture || (!values && count))
        return D3DERR_INVALIDCALL;
    m_values[parameter->name].floats.assign(values, values + count);
    return S_OK;
}

HRESULT Effect::SetFloat(D3DXHANDLE hParameter, FLOAT f) { return Store(hParameter, &f, 1); }

HRESULT Effect::SetFloatArray(D3DXHANDLE hParameter, const FLOAT* pf, UINT Count)
{
    return Store(hParameter, pf, Count);
}

HRESULT Effect::SetVector(D3DXHANDLE hParameter, const D3DXVECTOR4* pVector)
{
    return pVector ? Store(hParameter, reinterpret_cast<const float*>(pVector), 4) : D3DERR_INVALIDCALL;
}

HRESULT Effect::SetMatrix(D3DXHANDLE hParameter, const D3DXMATRIX* pMatrix)
{
    return pMatrix ? Store(hParameter, reinterpret_cast<const float*>(pMatrix), 16) : D3DERR_INVALIDCALL;
}

HRESULT Effect::SetTexture(D3DXHANDLE hParameter, LPDIRECT3DBASETEXTURE9 pTexture)
{
    const EffectParameter* parameter = Find(hParameter);
    if (!parameter || !parameter->texture)
        return D3DERR_INVALIDCALL;
    Value& value = m_values[parameter->name];
    if (pTexture)
        pTexture->AddRef();
    if (value.texture)
        value.texture->Release();
    value.texture = pTexture;
    return S_OK;
}

HRESULT Effect::Begin(UINT* pPasses, DWORD Flags)
{
    if (m_begun)
        return D3DERR_INVALIDCALL;
    m_begun = true;
    m_flags = Flags;
    if (pPasses)
        *pPasses = static_cast<UINT>(m_passes[m_technique].size());
    return S_OK;
}

void Effect::SaveRenderState(D3DRENDERSTATETYPE state)
{
    DWORD value = 0;
    if (!(m_flags & D3DXFX_DONOTSAVESTATE) && !m_savedRenderStates.count(state) &&
        SUCCEEDED(m_device->GetRenderState(state, &value)))
        m_savedRenderStates[state] = value;
}

void Effect::SaveSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state)
{
    DWORD value = 0;
    if (!(m_flags & (D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESAMPLERSTATE)) &&
        !m_savedSamplerStates.count({sampler, state}) && SUCCEEDED(m_device->GetSamplerState(sampler, state, &value)))
        m_savedSamplerStates[{sampler, state}] = value;
}

void Effect::SaveTexture(DWORD stage)
{
    LPDIRECT3DBASETEXTURE9 texture = nullptr;
    if (!(m_flags & D3DXFX_DONOTSAVESTATE) && !m_savedTextures.count(stage) &&
        SUCCEEDED(m_device->GetTexture(stage, &texture)))
        m_savedTextures[stage] = texture;
}

// Writes the parameters the shader reads into its registers.
void Effect::Upload(const Shader& shader, bool vertex)
{
    ConstantTable& table = *shader.table;
    for (const ShaderConstant& constant : table.Constants()) {
        if (constant.set == ConstantSet::Sampler) {
            if (vertex)
                continue;
            for (const EffectSampler& sampler : m_description.samplers) {
                if (sampler.name != constant.name)
                    continue;
                const auto value = m_values.find(sampler.texture);
                SaveTexture(constant.registerIndex);
                m_device->SetTexture(constant.registerIndex, value != m_values.end() ? value->second.texture : nullptr);
                for (const auto& [state, setting] : sampler.states) {
                    SaveSamplerState(constant.registerIndex, state);
                    m_device->SetSamplerState(constant.registerIndex, state, setting);
                }
            }
            continue;
        }
        const auto value = m_values.find(constant.name);
        if (value == m_values.end() || value->second.floats.empty())
            continue;
        const std::vector<float>& floats = value->second.floats;
        const bool matrix = constant.cls == ConstantClass::MatrixRows || constant.cls == ConstantClass::MatrixColumns;
        if (matrix && floats.size() % 16 == 0)
            table.SetMatrixArray(m_device, constant.name.c_str(), reinterpret_cast<const D3DXMATRIX*>(floats.data()),
                                 static_cast<UINT>(floats.size() / 16));
        else if (!matrix)
            table.SetFloatArray(m_device, constant.name.c_str(), floats.data(), static_cast<UINT>(floats.size()));
    }
}

HRESULT Effect::BeginPass(UINT Pass)
{
    if (!m_begun || m_activePass >= 0 || Pass >= m_passes[m_technique].size())
        return D3DERR_INVALIDCALL;
    const Effect::Pass& pass = m_passes[m_technique][Pass];
    m_activePass = static_cast<int>(Pass);
    for (const auto& [state, value] : pass.states->states) {
        SaveRenderState(state);
        m_device->SetRenderState(state, value);
    }
    if (!m_shadersSaved && !(m_flags & (D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE))) {
        m_device->GetVertexShader(&m_savedVertexShader);
        m_device->GetPixelShader(&m_savedPixelShader);
        m_shadersSaved = true;
    }
    if (pass.vertex)
        m_device->SetVertexShader(static_cast<LPDIRECT3DVERTEXSHADER9>(pass.vertex->object));
    if (pass.pixel)
        m_device->SetPixelShader(static_cast<LPDIRECT3DPIXELSHADER9>(pass.pixel->object));
    return CommitChanges();
}

HRESULT Effect::CommitChanges()
{
    if (m_activePass < 0)
        return D3DERR_INVALIDCALL;
    const Pass& pass = m_passes[m_technique][static_cast<size_t>(m_activePass)];
    if (pass.vertex)
        Upload(*pass.vertex, true);
    if (pass.pixel)
        Upload(*pass.pixel, false);
    return S_OK;
}

HRESULT Effect::EndPass()
{
    if (m_activePass < 0)
        return D3DERR_INVALIDCALL;
    m_activePass = -1;
    return S_OK;
}

void Effect::Restore()
{
    for (const auto& [state, value] : m_savedRenderStates)
        m_device->SetRenderState(state, value);
    for (const auto& [key, value] : m_savedSamplerStates)
        m_device->SetSamplerState(key.first, key.second, value);
    for (const auto& [stage, texture] : m_savedTextures) {
        m_device->SetTexture(stage, texture);
        if (texture)
            texture->Release();
    }
    if (m_shadersSaved) {
        m_device->SetVertexShader(m_savedVertexShader);
        m_device->SetPixelShader(m_savedPixelShader);
        if (m_savedVertexShader)
            m_savedVertexShader->Release();
        if (m_savedPixelShader)
            m_savedPixelShader->Release();
    }
    m_savedRenderStates.clear();
    m_savedSamplerStates.clear();
    m_savedTextures.clear();
    m_shadersSaved = false;
    m_savedVertexShader = nullptr;
    m_savedPixelShader = nullptr;
}

HRESULT Effect::End()
{
    if (!m_begun)
        return D3DERR_INVALIDCALL;
    m_activePass = -1;
    m_begun = false;
    Restore();
    return S_OK;
}

HRESULT Effect::GetDevice(LPDIRECT3DDEVICE9* ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *ppDevice = m_device;
    return S_OK;
}

} // namespace QmDx

HRESULT D3DXCreateEffect(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines,
                         LPD3DXINCLUDE pInclude, DWORD, LPD3DXEFFECTPOOL pPool, LPD3DXEFFECT* ppEffect,
                         LPD3DXBUFFER* ppCompilationErrors)
{
    if (ppCompilationErrors)
        *ppCompilationErrors = nullptr;
    if (!pDevice || !pSrcData || !ppEffect || pPool)
        return D3DERR_INVALIDCALL;
    *ppEffect = nullptr;
    const QmDx::HlslSource source = QmDx::MakeHlslSource(static_cast<LPCSTR>(pSrcData), SrcDataLen, pDefines, pInclude);
    std::string preprocessed, messages;
    QmDx::EffectDescription description;
    QmDx::Effect* effect = nullptr;
    if (!QmDx::PreprocessHlsl(source, preprocessed, messages) ||
        !QmDx::ParseEffect(preprocessed, source.name, description, messages) ||
        !QmDx::Effect::Create(pDevice, std::move(description), source, effect, messages)) {
        QmDx::ReturnText(messages, ppCompilationErrors);
        return E_FAIL;
    }
    *ppEffect = effect;
    return S_OK;
}
