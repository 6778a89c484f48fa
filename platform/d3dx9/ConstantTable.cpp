#include "ConstantTable.h"

#include <algorithm>
#include <cstring>

const GUID IID_ID3DXConstantTable = {0xab3c758f, 0x093e, 0x4356, {0xb7, 0x62, 0x4d, 0xb1, 0x8f, 0x1b, 0x3a, 0x01}};

namespace QmDx {
namespace {

D3DXPARAMETER_CLASS ClassOf(ConstantClass cls)
{
    switch (cls) {
    case ConstantClass::Scalar:
        return D3DXPC_SCALAR;
    case ConstantClass::Vector:
        return D3DXPC_VECTOR;
    case ConstantClass::MatrixRows:
        return D3DXPC_MATRIX_ROWS;
    case ConstantClass::MatrixColumns:
        return D3DXPC_MATRIX_COLUMNS;
    default:
        return D3DXPC_OBJECT;
    }
}

D3DXPARAMETER_TYPE TypeOf(ConstantType type)
{
    switch (type) {
    case ConstantType::Int:
        return D3DXPT_INT;
    case ConstantType::Bool:
        return D3DXPT_BOOL;
    case ConstantType::Sampler2D:
        return D3DXPT_SAMPLER2D;
    case ConstantType::SamplerCube:
        return D3DXPT_SAMPLERCUBE;
    case ConstantType::Sampler3D:
        return D3DXPT_SAMPLER3D;
    default:
        return D3DXPT_FLOAT;
    }
}

} // namespace

ConstantTable::ConstantTable(DWORD version, std::vector<ShaderConstant> constants)
    : m_version(version)
    , m_constants(std::move(constants))
{
}

HRESULT ConstantTable::GetDesc(D3DXCONSTANTTABLE_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    pDesc->Creator = "Quellmoor HLSL";
    pDesc->Version = m_version;
    pDesc->Constants = static_cast<UINT>(m_constants.size());
    return S_OK;
}

const ShaderConstant* ConstantTable::Find(D3DXHANDLE handle) const
{
    if (!handle)
        return nullptr;
    for (const auto& constant : m_constants)
        if (constant.name.c_str() == handle)
            return &constant;
    for (const auto& constant : m_constants)
        if (constant.name == handle)
            return &constant;
    return nullptr;
}

HRESULT ConstantTable::GetConstantDesc(D3DXHANDLE hConstant, D3DXCONSTANT_DESC* pConstantDesc, UINT* pCount)
{
    const ShaderConstant* constant = Find(hConstant);
    if (!constant)
        return D3DERR_INVALIDCALL;
    if (pConstantDesc) {
        D3DXCONSTANT_DESC& desc = *pConstantDesc;
        desc.Name = constant->name.c_str();
        desc.RegisterSet = constant->set == ConstantSet::Sampler ? D3DXRS_SAMPLER : D3DXRS_FLOAT4;
        desc.RegisterIndex = constant->registerIndex;
        desc.RegisterCount = constant->registerCount;
        desc.Class = ClassOf(constant->cls);
        desc.Type = TypeOf(constant->type);
        desc.Rows = constant->rows;
        desc.Columns = constant->columns;
        desc.Elements = constant->elements;
        desc.StructMembers = 0;
        desc.Bytes =
            constant->set == ConstantSet::Sampler ? 4 : constant->rows * constant->columns * constant->elements * 4;
        desc.DefaultValue = nullptr;
    }
    if (pCount)
        *pCount = 1;
    return S_OK;
}

UINT ConstantTable::GetSamplerIndex(D3DXHANDLE hConstant)
{
    const ShaderConstant* constant = Find(hConstant);
    return constant && constant->set == ConstantSet::Sampler ? constant->registerIndex : static_cast<UINT>(-1);
}

D3DXHANDLE ConstantTable::GetConstant(D3DXHANDLE hConstant, UINT Index)
{
    if (hConstant || Index >= m_constants.size())
        return nullptr; // constants have no members
    return m_constants[Index].name.c_str();
}

D3DXHANDLE ConstantTable::GetConstantByName(D3DXHANDLE hConstant, LPCSTR pName)
{
    if (hConstant || !pName)
        return nullptr;
    const ShaderConstant* constant = Find(pName);
    return constant ? constant->name.c_str() : nullptr;
}

HRESULT ConstantTable::SetDefaults(LPDIRECT3DDEVICE9 pDevice)
{
    // HLSL initialisers of globals are not kept; nothing to write.
    return pDevice ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT ConstantTable::Write(LPDIRECT3DDEVICE9 device, const ShaderConstant& constant,
                             const std::vector<float>& registers)
{
    if (!device || constant.set != ConstantSet::Float4)
        return D3DERR_INVALIDCALL;
    const UINT count = std::min<UINT>(constant.registerCount, static_cast<UINT>(registers.size() / 4));
    if (count == 0)
        return S_OK;
    if ((m_version & 0xFFFF0000u) == 0xFFFE0000u)
        return device->SetVertexShaderConstantF(constant.registerIndex, registers.data(), count);
    return device->SetPixelShaderConstantF(constant.registerIndex, registers.data(), count);
}

HRESULT ConstantTable::SetFloat(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, FLOAT f)
{
    return SetFloatArray(pDevice, hConstant, &f, 1);
}

// Floats fill each element's register from x, as many as the type has columns.
HRESULT ConstantTable::SetFloatArray(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const FLOAT* pf, UINT Count)
{
    const ShaderConstant* constant = Find(hConstant);
    if (!constant || (!pf && Count))
        return D3DERR_INVALIDCALL;
    if (constant->cls == ConstantClass::MatrixRows || constant->cls == ConstantClass::MatrixColumns) {
        if (Count % 16 != 0)
            return D3DERR_INVALIDCALL;
        return WriteMatrices(pDevice, hConstant, pf, Count / 16, false);
    }
    std::vector<float> registers;
    const UINT columns = std::max<UINT>(constant->columns, 1);
    for (UINT i = 0; i < Count; i += columns) {
        float reg[4] = {0, 0, 0, 0};
        std::memcpy(reg, pf + i, std::min(columns, Count - i) * sizeof(float));
        registers.insert(registers.end(), reg, reg + 4);
    }
    return Write(pDevice, *constant, registers);
}

HRESULT ConstantTable::SetVector(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const D3DXVECTOR4* pVector)
{
    return SetVectorArray(pDevice, hConstant, pVector, 1);
}

HRESULT ConstantTable::SetVectorArray(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const D3DXVECTOR4* pVector,
                                      UINT Count)
{
    const ShaderConstant* constant = Find(hConstant);
    if (!constant || !pVector)
        return D3DERR_INVALIDCALL;
    const float* values = reinterpret_cast<const float*>(pVector);
    return Write(pDevice, *constant, std::vector<float>(values, values + 4 * Count));
}

HRESULT ConstantTable::SetMatrix(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const D3DXMATRIX* pMatrix)
{
    return SetMatrixArray(pDevice, hConstant, pMatrix, 1);
}

HRESULT ConstantTable::SetMatrixArray(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const D3DXMATRIX* pMatrix,
                                      UINT Count)
{
    return WriteMatrices(pDevice, hConstant, reinterpret_cast<const float*>(pMatrix), Count, false);
}

HRESULT ConstantTable::SetMatrixTranspose(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const D3DXMATRIX* pMatrix)
{
    return WriteMatrices(pDevice, hConstant, reinterpret_cast<const float*>(pMatrix), 1, true);
}

// A column_major matrix keeps column k in its k-th register, a row_major one
// row k; vectors take the matrix's rows.
HRESULT ConstantTable::WriteMatrices(LPDIRECT3DDEVICE9 device, D3DXHANDLE handle, const float* matrices, UINT count,
                                     bool transpose)
{
    const ShaderConstant* constant = Find(handle);
    if (!constant || !matrices)
        return D3DERR_INVALIDCALL;
    const bool columns = (constant->cls == ConstantClass::MatrixColumns) != transpose;
    const UINT perMatrix = std::max<UINT>(1, constant->registerCount / std::max<UINT>(constant->elements, 1));
    std::vector<float> registers;
    for (UINT m = 0; m < count; ++m) {
        const float* matrix = matrices + 16 * m;
        for (UINT k = 0; k < perMatrix && k < 4; ++k)
            for (UINT j = 0; j < 4; ++j)
                registers.push_back(columns ? matrix[j * 4 + k] : matrix[k * 4 + j]);
    }
    return Write(device, *constant, registers);
}

} // namespace QmDx
