#include "RecordingDevice.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

int FakeObjectCount = 0;

namespace {

std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Text(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The shader blob ends with the end token; a fake shader keeps what it got.
std::vector<DWORD> CopyCode(const DWORD* function)
{
    std::vector<DWORD> code;
    for (const DWORD* word = function; word; ++word) {
        code.push_back(*word);
        if (*word == 0x0000FFFF || code.size() > 100000)
            break;
    }
    return code;
}

} // namespace

CRecordingDevice::~CRecordingDevice()
{
    for (IUnknown* buffer : m_CreatedBuffers)
        buffer->Release();
}

size_t CRecordingDevice::Count(const std::string& prefix) const
{
    return size_t(std::count_if(m_Calls.begin(), m_Calls.end(),
                                [&](const std::string& call) { return call.compare(0, prefix.size(), prefix) == 0; }));
}

HRESULT CRecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    m_Calls.push_back(Text("RS %u=%u", unsigned(state), unsigned(value)));
    return D3D_OK;
}

HRESULT CRecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    m_Calls.push_back(Text("TSS %u %u=%u", unsigned(stage), unsigned(type), unsigned(value)));
    return D3D_OK;
}

HRESULT CRecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    m_Calls.push_back(Text("SAMP %u %u=%u", unsigned(sampler), unsigned(type), unsigned(value)));
    return D3D_OK;
}

HRESULT CRecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    m_Calls.push_back(Text("TEX %u %s", unsigned(stage), texture ? "set" : "null"));
    if (stage < 16)
        m_Textures[stage] = texture;
    return D3D_OK;
}

HRESULT CRecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    m_Calls.push_back(Text("XFORM %u", unsigned(state)));
    m_Transforms[state] = *matrix;
    return D3D_OK;
}

HRESULT CRecordingDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    m_Calls.push_back(shader ? "PS set" : "PS null");
    m_pPixelShader = shader;
    return D3D_OK;
}

HRESULT CRecordingDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    m_Calls.push_back(shader ? "VS set" : "VS null");
    m_pVertexShader = shader;
    return D3D_OK;
}

HRESULT CRecordingDevice::GetVertexShader(IDirect3DVertexShader9** shader)
{
    *shader = m_pVertexShader;
    if (m_pVertexShader)
        m_pVertexShader->AddRef();
    return D3D_OK;
}

HRESULT CRecordingDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    m_Calls.push_back(declaration ? "DECL set" : "DECL null");
    m_pDeclaration = declaration;
    return D3D_OK;
}

HRESULT CRecordingDevice::SetVertexShaderConstantF(UINT start, const float* data, UINT count)
{
    m_Calls.push_back(Text("VSC %u+%u", start, count));
    if (start > 256 || count > 256 - start)
        return D3DERR_INVALIDCALL;
    std::memcpy(m_VertexConstants[start], data, count * 16);
    return D3D_OK;
}

HRESULT CRecordingDevice::SetPixelShaderConstantF(UINT start, const float* data, UINT count)
{
    m_Calls.push_back(Text("PSC %u+%u", start, count));
    if (start > 224 || count > 224 - start)
        return D3DERR_INVALIDCALL;
    std::memcpy(m_PixelConstants[start], data, count * 16);
    return D3D_OK;
}

HRESULT CRecordingDevice::SetClipPlane(DWORD index, const float* plane)
{
    m_Calls.push_back(Text("CLIP %u", unsigned(index)));
    std::memcpy(m_ClipPlane, plane, sizeof m_ClipPlane);
    return D3D_OK;
}

HRESULT CRecordingDevice::CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9** buffer,
                                             HANDLE*)
{
    m_Calls.push_back(Text("CREATEVB %u", length));
    if (FAILED(m_hrCreateBuffer))
        return m_hrCreateBuffer;
    auto* created = new CFakeVertexBuffer(length);
    created->AddRef();
    m_CreatedBuffers.push_back(created);
    m_CreatedBufferSizes.push_back(length);
    *buffer = created;
    return D3D_OK;
}

HRESULT CRecordingDevice::CreateIndexBuffer(UINT length, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9** buffer,
                                            HANDLE*)
{
    m_Calls.push_back(Text("CREATEIB %u", length));
    if (FAILED(m_hrCreateBuffer))
        return m_hrCreateBuffer;
    auto* created = new CFakeIndexBuffer(length);
    created->AddRef();
    m_CreatedBuffers.push_back(created);
    m_CreatedBufferSizes.push_back(length);
    *buffer = created;
    return D3D_OK;
}

HRESULT CRecordingDevice::GetDeviceCaps(D3DCAPS9* caps)
{
    std::memset(caps, 0, sizeof *caps);
    caps->DevCaps2 = m_bStreamOffset ? D3DDEVCAPS2_STREAMOFFSET : 0;
    return D3D_OK;
}

HRESULT CRecordingDevice::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader)
{
    if (FAILED(m_hrCreateVertexShader))
        return m_hrCreateVertexShader;
    auto* created = new CFakeVertexShader;
    created->m_Code = CopyCode(function);
    *shader = created;
    return D3D_OK;
}

HRESULT CRecordingDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader)
{
    if (FAILED(m_hrCreatePixelShader))
        return m_hrCreatePixelShader;
    auto* created = new CFakePixelShader;
    created->m_Code = CopyCode(function);
    *shader = created;
    return D3D_OK;
}

HRESULT CRecordingDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** declaration)
{
    auto* created = new CFakeDeclaration;
    for (const D3DVERTEXELEMENT9* element = elements;; ++element) {
        created->m_Elements.push_back(*element);
        if (element->Stream == 0xFF)
            break;
    }
    *declaration = created;
    return D3D_OK;
}

HRESULT CRecordingDevice::Reset(D3DPRESENT_PARAMETERS*)
{
    m_Calls.push_back("RESET");
    ++m_iResets;
    return m_hrReset;
}

HRESULT CRecordingDevice::SetLight(DWORD index, const D3DLIGHT9*)
{
    m_Calls.push_back(Text("LIGHT %u", unsigned(index)));
    return m_hrLight;
}

HRESULT CRecordingDevice::LightEnable(DWORD index, BOOL enable)
{
    m_Calls.push_back(Text("LIGHT %u %s", unsigned(index), enable ? "on" : "off"));
    return m_hrLight;
}

HRESULT CRecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT baseVertex, UINT, UINT vertexCount,
                                               UINT startIndex, UINT primitiveCount)
{
    m_iBaseVertex = baseVertex;
    m_Calls.push_back(Text("DRAW %u %u %u", vertexCount, startIndex, primitiveCount));
    return D3D_OK;
}

HRESULT CRecordingDevice::SetFVF(DWORD fvf)
{
    m_Calls.push_back(Text("FVF 0x%x", unsigned(fvf)));
    return D3D_OK;
}

HRESULT CRecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    if (buffer)
        m_Calls.push_back(Text("STREAM %u +%u/%u", stream, offset, stride));
    else
        m_Calls.push_back(Text("STREAM %u null", stream));
    if (stream < 4)
        m_Streams[stream] = buffer;
    return D3D_OK;
}

HRESULT CRecordingDevice::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    m_Calls.push_back("IB");
    m_pIndices = buffer;
    return D3D_OK;
}
