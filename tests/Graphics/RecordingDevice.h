// A Direct3D 9 device that records the calls the effect system makes and
// answers with fake resources, so the state logic can be checked call by call.
#pragma once

#include <d3d9.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Live fake resources, to find leaks and early releases.
extern int FakeObjectCount;

template <typename Interface>
class CFakeUnknown : public Interface {
public:
    CFakeUnknown() { ++FakeObjectCount; }
    ~CFakeUnknown() override { --FakeObjectCount; }
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_uRefs; }
    ULONG Release() override
    {
        ULONG refs = --m_uRefs;
        if (refs == 0)
            delete this;
        return refs;
    }
    ULONG Refs() const { return m_uRefs; }

private:
    ULONG m_uRefs = 1;
};

class CFakeVertexShader : public CFakeUnknown<IDirect3DVertexShader9> {
public:
    HRESULT GetDevice(IDirect3DDevice9**) override { return D3D_OK; }
    HRESULT GetFunction(void*, UINT*) override { return D3D_OK; }
    std::vector<DWORD> m_Code;
};

class CFakePixelShader : public CFakeUnknown<IDirect3DPixelShader9> {
public:
    HRESULT GetDevice(IDirect3DDevice9**) override { return D3D_OK; }
    HRESULT GetFunction(void*, UINT*) override { return D3D_OK; }
    std::vector<DWORD> m_Code;
};

class CFakeDeclaration : public CFakeUnknown<IDirect3DVertexDeclaration9> {
public:
    HRESULT GetDevice(IDirect3DDevice9**) override { return D3D_OK; }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9*, UINT*) override { return D3D_OK; }
    std::vector<D3DVERTEXELEMENT9> m_Elements;
};

template <typename Interface, typename Desc>
class CFakeBuffer : public CFakeUnknown<Interface> {
public:
    explicit CFakeBuffer(UINT size)
        : m_Data(size, 0)
    {
    }
    HRESULT GetDevice(IDirect3DDevice9**) override { return D3D_OK; }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override { }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        if (size == 0)
            size = UINT(m_Data.size()) - offset;
        if (offset + size > m_Data.size())
            return D3DERR_INVALIDCALL;
        m_Locks.push_back({offset, size, flags});
        *data = m_Data.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }
    HRESULT GetDesc(Desc*) override { return D3D_OK; }

    struct LockCall {
        UINT offset;
        UINT size;
        DWORD flags;
    };
    std::vector<BYTE> m_Data;
    std::vector<LockCall> m_Locks;
};

typedef CFakeBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC> CFakeVertexBuffer;
typedef CFakeBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC> CFakeIndexBuffer;

class CRecordingDevice : public IDirect3DDevice9 {
public:
    // Calls in order, as text: "RS 27=1", "TSS 0 1=4", "SAMP 0 5=2", "TEX 1 0x...", "VS ...", ...;
    // drawing as "FVF 0x112", "STREAM 1 null", "STREAM 0 +64/32" (offset/stride), "IB", "DRAW 4 0 2"
    // (vertex count, start index, primitives) and lights as "LIGHT 2", "LIGHT 2 on".
    std::vector<std::string> m_Calls;
    bool m_bStreamOffset = true;
    HRESULT m_hrReset = D3D_OK;
    HRESULT m_hrCreateBuffer = D3D_OK;
    HRESULT m_hrCreatePixelShader = D3D_OK;
    HRESULT m_hrCreateVertexShader = D3D_OK;
    HRESULT m_hrLight = D3D_OK; // SetLight and LightEnable
    std::vector<IUnknown*> m_CreatedBuffers;
    std::vector<UINT> m_CreatedBufferSizes;
    IDirect3DVertexShader9* m_pVertexShader = nullptr;
    IDirect3DPixelShader9* m_pPixelShader = nullptr;
    IDirect3DVertexDeclaration9* m_pDeclaration = nullptr;
    IDirect3DBaseTexture9* m_Textures[16] = {};
    float m_VertexConstants[256][4] = {};
    float m_PixelConstants[224][4] = {};
    std::map<DWORD, D3DMATRIX> m_Transforms;
    float m_ClipPlane[4] = {};
    int m_iResets = 0;
    // The last bound streams and index buffer, to read back what was drawn.
    IDirect3DVertexBuffer9* m_Streams[4] = {};
    IDirect3DIndexBuffer9* m_pIndices = nullptr;
    INT m_iBaseVertex = 0; // of the last indexed draw

    ~CRecordingDevice() override;
    void ClearCalls() { m_Calls.clear(); }
    size_t Count(const std::string& prefix) const;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* shared) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;

    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    UINT GetAvailableTextureMem() override { return 0; }
    HRESULT EvictManagedResources() override { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D9**) override { return D3D_OK; }
    HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE*) override { return D3D_OK; }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return D3D_OK; }
    HRESULT SetCursorProperties(UINT, UINT, IDirect3DSurface9*) override { return D3D_OK; }
    void SetCursorPosition(int, int, DWORD) override { }
    BOOL ShowCursor(BOOL) override { return 0; }
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9**) override { return D3D_OK; }
    HRESULT GetSwapChain(UINT, IDirect3DSwapChain9**) override { return D3D_OK; }
    UINT GetNumberOfSwapChains() override { return 0; }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return D3D_OK; }
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override { return D3D_OK; }
    HRESULT GetRasterStatus(UINT, D3DRASTER_STATUS*) override { return D3D_OK; }
    void SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) override { }
    void GetGammaRamp(UINT, D3DGAMMARAMP*) override { }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*) override
    {
        return D3D_OK;
    }
    HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9**, HANDLE*) override
    {
        return D3D_OK;
    }
    HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**,
                               HANDLE*) override
    {
        return D3D_OK;
    }
    HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**,
                                      HANDLE*) override
    {
        return D3D_OK;
    }
    HRESULT UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*) override { return D3D_OK; }
    HRESULT UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) override { return D3D_OK; }
    HRESULT GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override { return D3D_OK; }
    HRESULT GetFrontBufferData(UINT, IDirect3DSurface9*) override { return D3D_OK; }
    HRESULT StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE) override
    {
        return D3D_OK;
    }
    HRESULT ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override { return D3D_OK; }
    HRESULT CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**, HANDLE*) override
    {
        return D3D_OK;
    }
    HRESULT SetRenderTarget(DWORD, IDirect3DSurface9*) override { return D3D_OK; }
    HRESULT GetRenderTarget(DWORD, IDirect3DSurface9**) override { return D3D_OK; }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9*) override { return D3D_OK; }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9**) override { return D3D_OK; }
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3D_OK; }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT SetViewport(const D3DVIEWPORT9*) override { return D3D_OK; }
    HRESULT GetViewport(D3DVIEWPORT9*) override { return D3D_OK; }
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return D3D_OK; }
    HRESULT GetMaterial(D3DMATERIAL9*) override { return D3D_OK; }
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD, D3DLIGHT9*) override { return D3D_OK; }
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD, BOOL*) override { return D3D_OK; }
    HRESULT GetClipPlane(DWORD, float*) override { return D3D_OK; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override { return D3D_OK; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT ValidateDevice(DWORD*) override { return D3D_OK; }
    HRESULT SetScissorRect(const RECT*) override { return D3D_OK; }
    HRESULT GetScissorRect(RECT*) override { return D3D_OK; }
    HRESULT SetSoftwareVertexProcessing(BOOL) override { return D3D_OK; }
    BOOL GetSoftwareVertexProcessing() override { return 0; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3D_OK; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return D3D_OK; }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*,
                                   UINT) override
    {
        return D3D_OK;
    }
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9**) override { return D3D_OK; }
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD*) override { return D3D_OK; }
    HRESULT GetVertexShaderConstantF(UINT, float*, UINT) override { return D3D_OK; }
    HRESULT SetVertexShaderConstantI(UINT, const int*, UINT) override { return D3D_OK; }
    HRESULT SetVertexShaderConstantB(UINT, const BOOL*, UINT) override { return D3D_OK; }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer9**, UINT*, UINT*) override { return D3D_OK; }
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9**) override { return D3D_OK; }
    HRESULT GetPixelShader(IDirect3DPixelShader9**) override { return D3D_OK; }
    HRESULT GetPixelShaderConstantF(UINT, float*, UINT) override { return D3D_OK; }
    HRESULT SetPixelShaderConstantI(UINT, const int*, UINT) override { return D3D_OK; }
    HRESULT SetPixelShaderConstantB(UINT, const BOOL*, UINT) override { return D3D_OK; }
};
