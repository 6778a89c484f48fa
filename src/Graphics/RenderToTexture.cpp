#include "Graphics/RenderToTexture.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/FormatName.h"
#include "Graphics/ResourceManager.h"
#include "Utils/Log.h"

#include <d3dx9.h>
#include <dxerr.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

#define LOG_ERROR_LINE() LogPrintf(&MainLog, "Error in %s, line %u\n", "RenderToTexture.cpp", unsigned(__LINE__))

std::vector<IDirect3DSurface9*>& DepthCache()
{
    static std::vector<IDirect3DSurface9*> s_Cache;
    return s_Cache;
}

// 2 to the power of the base-2 logarithm rounded half up: 600 gives 512, 800 gives 1024.
UINT NearestPowerOfTwo(UINT value) { return UINT(std::pow(2.0f, std::floor(std::log2(float(value)) + 0.5f))); }

bool HasStencil(D3DFORMAT format)
{
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 || format == D3DFMT_D24FS8;
}

void CountCreated(IDirect3DTexture9* texture)
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    const UINT bytes = GetTextureMemorySize(texture);
    states->m_uTotalMemory += bytes;
    states->m_uCreatedTextureMemory += bytes;
}

} // namespace

CRenderToTexture::CRenderToTexture() = default;

CRenderToTexture::~CRenderToTexture() { ReleaseDevice(); }

void CRenderToTexture::ReleaseDevice()
{
    // Also when a failure cleared the created flag after the texture was made.
    Release();
    ReleaseSaved();
    if (m_pDevice)
        m_pDevice->Release();
    m_pDevice = nullptr;
}

void CRenderToTexture::ClearDepthCache()
{
    for (IDirect3DSurface9* surface : DepthCache())
        surface->Release();
    DepthCache().clear();
}

HRESULT CRenderToTexture::Create(IDirect3DDevice9* device, bool useDepth, UINT width, UINT height, D3DFORMAT format,
                                 IDirect3DSurface9* externalDepth)
{
    m_bCreated = 0;
    m_bCapsRead = 0;
    m_bPow2Required = 0;
    m_bExternalDepth = 0;
    D3DCAPS9 caps = {};
    if (device && SUCCEEDED(device->GetDeviceCaps(&caps))) {
        m_bCapsRead = 1;
        m_bPow2Required = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) ? 1 : 0;
    }
    m_bUseDepth = useDepth ? 1 : 0;
    Release();
    if (device)
        device->AddRef();
    if (m_pDevice)
        m_pDevice->Release();
    m_pDevice = device;
    if (!device)
        return E_FAIL;

    HRESULT result = device->GetViewport(&m_SavedViewport);
    if (FAILED(result))
        return result;
    IDirect3DSurface9* target = nullptr;
    result = device->GetRenderTarget(0, &target);
    if (FAILED(result))
        return result;
    target->GetDesc(&m_BackBufferDesc);
    target->Release();
    m_uWidth = width ? width : m_BackBufferDesc.Width;
    m_uHeight = height ? height : m_BackBufferDesc.Height;
    m_Format = format != D3DFMT_UNKNOWN ? format : m_BackBufferDesc.Format;
    IDirect3DSurface9* currentDepth = nullptr;
    result = device->GetDepthStencilSurface(&currentDepth);
    if (FAILED(result) || !currentDepth)
        return FAILED(result) ? result : E_FAIL;
    D3DSURFACE_DESC depthDesc;
    currentDepth->GetDesc(&depthDesc);
    currentDepth->Release();

    result = CreateTexture();
    if (FAILED(result))
        return result;

    if (m_bUseDepth) {
        D3DSURFACE_DESC externalDesc = {};
        if (externalDepth && SUCCEEDED(externalDepth->GetDesc(&externalDesc)) && externalDesc.Width == m_uWidth &&
            externalDesc.Height == m_uHeight) {
            externalDepth->AddRef();
            m_pDepthSurface = externalDepth;
            m_bExternalDepth = 1;
            LogPrintf(&MainLog, " RenderToTexture: using external depth buffer  %u x %u x %s\n", m_uWidth, m_uHeight,
                      GetD3DFormatName(depthDesc.Format));
        } else if (FAILED(result = CreateDepthBuffer(m_uWidth, m_uHeight, depthDesc.Format, &m_pDepthSurface)) &&
                   FAILED(result = CreateDepthBuffer(m_uWidth, m_uHeight, D3DFMT_D16, &m_pDepthSurface))) {
            m_pDepthSurface = nullptr;
            m_pTexture->Release();
            m_pTexture = nullptr;
            LOG_ERROR_LINE();
            return result;
        }
        D3DSURFACE_DESC desc;
        m_pDepthSurface->GetDesc(&desc);
        m_bDepthHasStencil = HasStencil(desc.Format) ? 1 : 0;
    }
    m_Viewport = {0, 0, m_uWidth, m_uHeight, 0.0f, 1.0f};
    m_bCreated = 1;
    return D3D_OK;
}

HRESULT CRenderToTexture::CreateTexture()
{
    if (!m_pDevice)
        return E_FAIL;
    if (m_bCapsRead && m_bPow2Required && (!IsPowerOfTwo(m_uWidth) || !IsPowerOfTwo(m_uHeight))) {
        m_uWidth = NearestPowerOfTwo(m_uWidth);
        m_uHeight = NearestPowerOfTwo(m_uHeight);
    }
    LogPrintf(&MainLog, " RenderToTexture: Creating render target %u x %u x %s... ", m_uWidth, m_uHeight,
              GetD3DFormatName(m_Format));
    HRESULT result = D3DXCreateTexture(m_pDevice, m_uWidth, m_uHeight, 1, D3DUSAGE_RENDERTARGET, m_Format,
                                       D3DPOOL_DEFAULT, &m_pTexture);
    if (FAILED(result)) {
        m_pTexture = nullptr;
        m_bCreated = 0;
        LogPrintf(&MainLog, "error %x - %s\n", unsigned(result), DXGetErrorString(result));
        LOG_ERROR_LINE();
        return result;
    }
    CountCreated(m_pTexture);
    D3DSURFACE_DESC desc;
    m_pTexture->GetLevelDesc(0, &desc);
    LogPrintf(&MainLog, "real params %u x %u\n", desc.Width, desc.Height);
    const UINT widthPow2 = NearestPowerOfTwo(m_uWidth);
    const UINT heightPow2 = NearestPowerOfTwo(m_uHeight);
    if ((desc.Width != m_uWidth && desc.Width != widthPow2) ||
        (desc.Height != m_uHeight && desc.Height != heightPow2)) {
        m_pTexture->Release();
        m_pTexture = nullptr;
        m_uWidth = widthPow2;
        m_uHeight = heightPow2;
        LogPrintf(&MainLog, " RenderToTexture:  adjusting params to %u x %u x %s... ", m_uWidth, m_uHeight,
                  GetD3DFormatName(m_Format));
        result = D3DXCreateTexture(m_pDevice, m_uWidth, m_uHeight, 1, D3DUSAGE_RENDERTARGET, m_Format, D3DPOOL_DEFAULT,
                                   &m_pTexture);
        if (FAILED(result)) {
            m_pTexture = nullptr;
            m_bCreated = 0;
            LogPrintf(&MainLog, "error %x\n", unsigned(result));
            LOG_ERROR_LINE();
            return result;
        }
        CountCreated(m_pTexture);
        m_pTexture->GetLevelDesc(0, &desc);
        LogPrintf(&MainLog, "real params %u x %u\n", desc.Width, desc.Height);
    }
    m_uWidth = desc.Width;
    m_uHeight = desc.Height;
    char name[64];
    std::snprintf(name, sizeof(name), "Render texture %ux%u", m_uWidth, m_uHeight);
    CResourceManager::Instance()->AddTexture(m_pTexture, name);
    return D3D_OK;
}

HRESULT CRenderToTexture::CreateDepthBuffer(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface9** surface)
{
    LogPrintf(&MainLog, " RenderToTexture:  creating depth buffer %u x %u x %s... ", width, height,
              GetD3DFormatName(format));
    m_DepthParams.valid = true;
    m_DepthParams.width = width;
    m_DepthParams.height = height;
    m_DepthParams.format = format;
    for (IDirect3DSurface9* cached : DepthCache()) {
        D3DSURFACE_DESC desc;
        if (SUCCEEDED(cached->GetDesc(&desc)) && desc.Width == width && desc.Height == height &&
            desc.Format == format) {
            cached->AddRef();
            *surface = cached;
            LogPrintf(&MainLog, "found in cache\n");
            return D3D_OK;
        }
    }
    const HRESULT result = CDeviceStateManager::Instance()->CreateDepthStencilSurface(width, height, format, surface);
    if (FAILED(result)) {
        *surface = nullptr;
        LogPrintf(&MainLog, "error %x\n", unsigned(result));
        return result;
    }
    D3DSURFACE_DESC desc;
    (*surface)->GetDesc(&desc);
    LogPrintf(&MainLog, "real params %u x %u\n", desc.Width, desc.Height);
    (*surface)->AddRef();
    DepthCache().push_back(*surface);
    return D3D_OK;
}

HRESULT CRenderToTexture::BeginRender(bool clear)
{
    if (!m_bCreated) {
        LOG_ERROR_LINE();
        return E_FAIL;
    }
    HRESULT result;
    if (!m_pTexture && FAILED(result = CreateTexture()))
        return result;
    ReleaseSaved();
    if (FAILED(result = m_pDevice->GetViewport(&m_SavedViewport)) ||
        FAILED(result = m_pDevice->GetRenderTarget(0, &m_pSavedTarget))) {
        LOG_ERROR_LINE();
        m_bCreated = 0;
        return result;
    }
    // A device without a depth surface is fine: there is nothing to put back.
    if (FAILED(m_pDevice->GetDepthStencilSurface(&m_pSavedDepth)))
        m_pSavedDepth = nullptr;
    if (m_bUseDepth && !m_pDepthSurface && m_DepthParams.valid &&
        FAILED(CreateDepthBuffer(m_DepthParams.width, m_DepthParams.height, m_DepthParams.format, &m_pDepthSurface)))
        m_pDepthSurface = nullptr;

    IDirect3DSurface9* level = nullptr;
    if (FAILED(result = m_pTexture->GetSurfaceLevel(0, &level))) {
        LOG_ERROR_LINE();
        m_bCreated = 0;
        return result;
    }
    result = m_pDevice->SetRenderTarget(0, level);
    level->Release();
    if (FAILED(result) || FAILED(result = m_pDevice->SetDepthStencilSurface(m_bUseDepth ? m_pDepthSurface : nullptr))) {
        LOG_ERROR_LINE();
        m_bCreated = 0;
        return result;
    }
    if (FAILED(result = m_pDevice->SetViewport(&m_Viewport))) {
        m_pDevice->SetRenderTarget(0, m_pSavedTarget);
        m_pDevice->SetDepthStencilSurface(m_pSavedDepth);
        m_pDevice->SetViewport(&m_SavedViewport);
        LOG_ERROR_LINE();
        m_bCreated = 0;
        return result;
    }
    if (clear) {
        DWORD flags = D3DCLEAR_TARGET;
        if (m_bUseDepth && m_pDepthSurface && !m_bExternalDepth)
            flags |= D3DCLEAR_ZBUFFER;
        if (m_bUseDepth && m_pDepthSurface && m_bDepthHasStencil)
            flags |= D3DCLEAR_STENCIL;
        m_pDevice->Clear(0, nullptr, flags, D3DCOLOR(m_ClearColor), 1.0f, 0);
    }
    return D3D_OK;
}

HRESULT CRenderToTexture::EndRender()
{
    if (!m_bCreated)
        return E_FAIL;
    HRESULT result = m_pDevice->SetRenderTarget(0, m_pSavedTarget);
    if (SUCCEEDED(result))
        result = m_pDevice->SetDepthStencilSurface(m_pSavedDepth);
    ReleaseSaved();
    if (SUCCEEDED(result))
        result = m_pDevice->SetViewport(&m_SavedViewport);
    if (FAILED(result)) {
        LOG_ERROR_LINE();
        m_bCreated = 0;
    }
    return result;
}

void CRenderToTexture::ReleaseSaved()
{
    if (m_pSavedTarget)
        m_pSavedTarget->Release();
    if (m_pSavedDepth)
        m_pSavedDepth->Release();
    m_pSavedTarget = nullptr;
    m_pSavedDepth = nullptr;
}

void CRenderToTexture::Release()
{
    if (m_pTexture)
        m_pTexture->Release();
    if (m_pDepthSurface)
        m_pDepthSurface->Release();
    m_pTexture = nullptr;
    m_pDepthSurface = nullptr;
}

void CRenderToTexture::ReleaseDeviceResources()
{
    Release();
    ClearDepthCache();
}
