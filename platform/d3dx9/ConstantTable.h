// ID3DXConstantTable over the reflection of a compiled shader.
#pragma once

#include "ComObject.h"
#include "ShaderReflection.h"
#include "d3dx9shader.h"

#include <vector>

namespace QmDx {

class ConstantTable final : public ComObject<ID3DXConstantTable> {
public:
    ConstantTable(DWORD version, std::vector<ShaderConstant> constants);

    const std::vector<ShaderConstant>& Constants() const { return m_constants; }

    HRESULT QueryInterface(REFIID riid, void** ppvObj) override
    {
        return Answer(riid, ppvObj, {&IID_ID3DXBuffer, &IID_ID3DXConstantTable});
    }
    LPVOID GetBufferPointer() override { return nullptr; }
    DWORD GetBufferSize() override { return 0; }

    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* pDesc) override;
    HRESULT GetConstantDesc(D3DXHANDLE hConstant, D3DXCONSTANT_DESC* pConstantDesc, UINT* pCount) override;
    UINT GetSamplerIndex(D3DXHANDLE hConstant) override;
    D3DXHANDLE GetConstant(D3DXHANDLE hConstant, UINT Index) override;
    D3DXHANDLE GetConstantByName(D3DXHANDLE hConstant, LPCSTR pName) override;
    HRESULT SetDefaults(LPDIRECT3DDEVICE9 pDevice) override;
    HRESULT SetFloat(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, FLOAT f) override;
    HRESULT SetFloatArray(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const FLOAT* pf, UINT Count) override;
    HRESULT SetVector(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const D3DXVECTOR4* pVector) override;
    HRESULT SetVectorArray(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const D3DXVECTOR4* pVector,
                           UINT Count) override;
    HRESULT SetMatrix(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const D3DXMATRIX* pMatrix) override;
    HRESULT SetMatrixArray(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const D3DXMATRIX* pMatrix,
                           UINT Count) override;
    HRESULT SetMatrixTranspose(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const D3DXMATRIX* pMatrix) override;

private:
    const ShaderConstant* Find(D3DXHANDLE handle) const;
    HRESULT Write(LPDIRECT3DDEVICE9 device, const ShaderConstant& constant, const std::vector<float>& registers);
    HRESULT WriteMatrices(LPDIRECT3DDEVICE9 device, D3DXHANDLE handle, const float* matrices, UINT count,
                          bool transpose);

    DWORD m_version;
    std::vector<ShaderConstant> m_constants;
};

} // namespace QmDx
