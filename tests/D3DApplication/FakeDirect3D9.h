// A Direct3D object whose adapters, modes and formats a test lays out.
#pragma once

#include <d3d9.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace d3dapptest {

struct FakeAdapter {
    std::vector<D3DDISPLAYMODE> modes; // offered in every display format they name
    D3DDISPLAYMODE desktop{1280, 1024, 60, D3DFMT_X8R8G8B8};
    DWORD pixelShaderVersion = D3DPS_VERSION(3, 0);
    std::vector<D3DFORMAT> depthFormats{D3DFMT_D24S8, D3DFMT_D16};
};

class FakeDirect3D9 final : public IDirect3D9 {
public:
    std::vector<FakeAdapter> adapters;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_uRefs; }
    ULONG Release() override { return --m_uRefs; } // lives on the test's stack
    UINT GetAdapterCount() override { return static_cast<UINT>(adapters.size()); }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override
    {
        std::memset(identifier, 0, sizeof(*identifier));
        std::snprintf(identifier->Description, sizeof(identifier->Description), "Fake adapter %u", adapter);
        std::snprintf(identifier->DeviceName, sizeof(identifier->DeviceName), "\\\\.\\DISPLAY%u", adapter + 1);
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        return static_cast<UINT>(std::count_if(adapters[adapter].modes.begin(), adapters[adapter].modes.end(),
                                               [&](const D3DDISPLAYMODE& m) { return m.Format == format; }));
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override
    {
        for (const D3DDISPLAYMODE& m : adapters[adapter].modes)
            if (m.Format == format && index-- == 0) {
                *mode = m;
                return D3D_OK;
            }
        return D3DERR_INVALIDCALL;
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        *mode = adapters[adapter].desktop;
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return D3D_OK; }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                              D3DFORMAT format) override
    {
        if (!(usage & D3DUSAGE_DEPTHSTENCIL))
            return D3D_OK;
        const auto& depth = adapters[adapter].depthFormats;
        return std::find(depth.begin(), depth.end(), format) != depth.end() ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD* levels) override
    {
        if (levels)
            *levels = 4;
        return D3D_OK;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        std::memset(caps, 0, sizeof(*caps));
        caps->DeviceType = type;
        caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps->VertexShaderVersion = D3DVS_VERSION(3, 0);
        caps->PixelShaderVersion = adapters[adapter].pixelShaderVersion;
        caps->NumberOfAdaptersInGroup = 1;
        return D3D_OK;
    }
    HMONITOR GetAdapterMonitor(UINT adapter) override
    {
        return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(adapter) + 1);
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override
    {
        return D3DERR_NOTAVAILABLE;
    }

private:
    ULONG m_uRefs = 1;
};

} // namespace d3dapptest
