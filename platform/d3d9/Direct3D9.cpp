/*
 * Answers a client's questions about adapters, display modes, formats and caps, then hands device
 * creation to Device::Create, for a Direct3D 9 interface drawn through OpenGL. An adapter ordinal
 * is an index into the list from QmListMonitors, which is asked for again on each use, so no
 * monitor state is kept in the object. Direct3DCreate9 makes the object, and its methods test the
 * ordinal before they use it. Mode counting and mode enumeration share one helper so that their
 * indices agree, while the format checks combine two small format lists with the table behind
 * FindFormat.
 */
#include "Direct3D9.h"

#include "Device.h"
#include "Formats.h"
#include "MonitorList.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace qmd3d9 {
namespace {

// The rectangle's right and bottom edges are exclusive, so left 1920 and right 3840 give a width
// of 1920. The format is fixed here; a caller that needs another one overwrites it.
D3DDISPLAYMODE MonitorMode(const QmMonitor& monitor)
{
    return {static_cast<UINT>(monitor.rect.right - monitor.rect.left),
            static_cast<UINT>(monitor.rect.bottom - monitor.rect.top), static_cast<UINT>(monitor.hz), D3DFMT_X8R8G8B8};
}

bool IsDisplayFormat(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5; }

// D3DFMT_UNKNOWN is accepted because a windowed Direct3D 9 client passes it to mean the current
// display format.
bool IsBackBufferFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_UNKNOWN;
}

} // namespace

bool Direct3D9::Supports(REFIID riid) const { return SameGuid(riid, IID_IDirect3D9) || Unknown::Supports(riid); }

UINT Direct3D9::GetAdapterCount() { return static_cast<UINT>(QmListMonitors().size()); }

HRESULT Direct3D9::GetAdapterIdentifier(UINT Adapter, DWORD, D3DADAPTER_IDENTIFIER9* pIdentifier)
{
    if (!pIdentifier || !ValidAdapter(Adapter))
        return D3DERR_INVALIDCALL;
    // Fields that are not set below, such as the driver version, read as zero.
    std::memset(pIdentifier, 0, sizeof(*pIdentifier));
    std::snprintf(pIdentifier->Driver, sizeof(pIdentifier->Driver), "mesa");
    // ValidAdapter looked at its own copy of the list, so the index is tested again against this
    // one. An ordinal past its end, or a monitor without a name, is described as "headless".
    const std::vector<QmMonitor> monitors = QmListMonitors();
    const std::string name = Adapter < monitors.size() ? monitors[Adapter].name : std::string();
    std::snprintf(pIdentifier->Description, sizeof(pIdentifier->Description), "OpenGL 3.3 (%s)",
                  name.empty() ? "headless" : name.c_str());
    // Display names count from one: adapter 0 becomes \\.\DISPLAY1.
    std::snprintf(pIdentifier->DeviceName, sizeof(pIdentifier->DeviceName), "\\\\.\\DISPLAY%u", Adapter + 1);
    // The ordinal in Data2 makes the identifier differ between adapters, while the other parts are
    // the same for all of them.
    pIdentifier->DeviceIdentifier.Data1 = 0x51474C33;
    pIdentifier->DeviceIdentifier.Data2 = static_cast<WORD>(Adapter);
    pIdentifier->WHQLLevel = 1;
    return D3D_OK;
}

// Builds the mode list afresh, in the order SDL gives. An ordinal past the end yields an empty
// list, and each entry carries X8R8G8B8 until EnumAdapterModes replaces it.
std::vector<D3DDISPLAYMODE> Direct3D9::Modes(UINT adapter) const
{
    std::vector<D3DDISPLAYMODE> modes;
    const std::vector<QmMonitor> monitors = QmListMonitors();
    if (adapter >= monitors.size())
        return modes;
    // A monitor that is a part of an output (a split screen) has only the size it has.
    const int display = monitors[adapter].sdlDisplay;
    if (display < 0) {
        modes.push_back(MonitorMode(monitors[adapter]));
        return modes;
    }
    // SDL returns a negative number on failure; the loop then doesn't run and the list stays
    // empty.
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(display, i, &mode) != 0)
            continue;
        const D3DDISPLAYMODE d3dMode = {static_cast<UINT>(mode.w), static_cast<UINT>(mode.h),
                                        static_cast<UINT>(mode.refresh_rate), D3DFMT_X8R8G8B8};
        // SDL can list one size and rate several times with different pixel formats. The pixel
        // format is dropped here, so 1920x1080 at 60 Hz in two formats would otherwise show up as
        // two equal modes.
        const bool seen = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
            return m.Width == d3dMode.Width && m.Height == d3dMode.Height && m.RefreshRate == d3dMode.RefreshRate;
        });
        if (!seen)
            modes.push_back(d3dMode);
    }
    return modes;
}

// Every mode is offered in both display formats: GL draws either into its
// own back buffer and converts on Present.
UINT Direct3D9::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format)
{
    // The return type has no room for an error code, so a bad adapter or format is told as zero
    // modes.
    if (!ValidAdapter(Adapter) || !IsDisplayFormat(Format))
        return 0;
    return static_cast<UINT>(Modes(Adapter).size());
}

HRESULT Direct3D9::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode)
{
    if (!pMode || !ValidAdapter(Adapter) || !IsDisplayFormat(Format))
        return D3DERR_INVALIDCALL;
    // The same helper gives the count, so with an unchanged monitor list the valid indices run
    // from 0 to the count minus one.
    const std::vector<D3DDISPLAYMODE> modes = Modes(Adapter);
    if (Mode >= modes.size())
        return D3DERR_INVALIDCALL;
    *pMode = modes[Mode];
    // The stored entry says X8R8G8B8, but the client must get back the format it asked about.
    pMode->Format = Format;
    return D3D_OK;
}

HRESULT Direct3D9::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode)
{
    if (!pMode)
        return D3DERR_INVALIDCALL;
    // One copy of the list serves both the range test and the read, so the ordinal can't go stale
    // between them.
    const std::vector<QmMonitor> monitors = QmListMonitors();
    if (Adapter >= monitors.size())
        return D3DERR_INVALIDCALL;
    *pMode = MonitorMode(monitors[Adapter]);
    return D3D_OK;
}

// A bad adapter is an invalid call, while an unsupported device type or format is merely not
// available. The two formats are tested independently: an R5G6B5 display with an A8R8G8B8 back
// buffer passes.
HRESULT Direct3D9::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                   D3DFORMAT BackBufferFormat, BOOL)
{
    if (!ValidAdapter(Adapter))
        return D3DERR_INVALIDCALL;
    if (DevType != D3DDEVTYPE_HAL && DevType != D3DDEVTYPE_REF)
        return D3DERR_NOTAVAILABLE;
    if (!IsDisplayFormat(AdapterFormat) || !IsBackBufferFormat(BackBufferFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D9::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE, D3DFORMAT AdapterFormat, DWORD Usage,
                                     D3DRESOURCETYPE RType, D3DFORMAT CheckFormat)
{
    if (!ValidAdapter(Adapter) || !IsDisplayFormat(AdapterFormat))
        return D3DERR_INVALIDCALL;
    const FormatInfo* info = FindFormat(CheckFormat);
    if (!info)
        return D3DERR_NOTAVAILABLE;
    // Usage and format must agree: depth usage needs a depth format, and the next test lets a
    // depth format without that usage through only as a plain surface, not as a texture.
    if ((Usage & D3DUSAGE_DEPTHSTENCIL) && !info->depth)
        return D3DERR_NOTAVAILABLE;
    if (info->depth && !(Usage & D3DUSAGE_DEPTHSTENCIL) && RType != D3DRTYPE_SURFACE)
        return D3DERR_NOTAVAILABLE;
    if ((Usage & D3DUSAGE_RENDERTARGET) && !info->renderTarget)
        return D3DERR_NOTAVAILABLE;
    // Vertex textures and displacement maps are refused for every format.
    if ((Usage & D3DUSAGE_QUERY_VERTEXTEXTURE) || (Usage & D3DUSAGE_DMAP))
        return D3DERR_NOTAVAILABLE;
    if ((Usage & D3DUSAGE_AUTOGENMIPMAP) && info->compressed)
        return D3DERR_NOTAVAILABLE;
    // Volumes are refused whatever the format, in line with FillCaps, which leaves the volume map
    // bit out of TextureCaps.
    if (RType == D3DRTYPE_VOLUMETEXTURE || RType == D3DRTYPE_VOLUME)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D9::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE, D3DFORMAT, BOOL,
                                              D3DMULTISAMPLE_TYPE MultiSampleType, DWORD* pQualityLevels)
{
    if (!ValidAdapter(Adapter))
        return D3DERR_INVALIDCALL;
    // Every GL 3.3 driver draws 4 samples; 8 are drawn where the driver has
    // them, else as many as it has. Non-maskable quality levels are 2, 4 and 8 samples.
    DWORD levels = 0;
    // Clients pass a quality from 0 to levels minus one, so 3 levels allow 0, 1 and 2. A named
    // sample count has the single quality 0, and counts not listed, such as 3 or 6, keep zero
    // levels and are refused.
    if (MultiSampleType == D3DMULTISAMPLE_NONMASKABLE)
        levels = 3;
    else if (MultiSampleType == D3DMULTISAMPLE_NONE || MultiSampleType == D3DMULTISAMPLE_2_SAMPLES ||
             MultiSampleType == D3DMULTISAMPLE_4_SAMPLES || MultiSampleType == D3DMULTISAMPLE_8_SAMPLES)
        levels = 1;
    // The pointer is optional. It is written before the result is decided, so a refused type
    // reports 0 levels.
    if (pQualityLevels)
        *pQualityLevels = levels;
    return levels ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE, D3DFORMAT AdapterFormat,
                                          D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat)
{
    if (!ValidAdapter(Adapter) || !IsDisplayFormat(AdapterFormat))
        return D3DERR_INVALIDCALL;
    const FormatInfo* target = FindFormat(RenderTargetFormat);
    const FormatInfo* depth = FindFormat(DepthStencilFormat);
    // Each format is judged alone; any render target format goes with any depth format.
    if (!target || !target->renderTarget || !depth || !depth->depth)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

// Does no checking of its own, so callers must pass a valid ordinal and device type. Clearing
// first means a capability not named below reads as unsupported.
void Direct3D9::FillCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9& c)
{
    std::memset(&c, 0, sizeof(c));
    c.DeviceType = type;
    c.AdapterOrdinal = adapter;
    c.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANAUTOGENMIPMAP;
    c.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    // Waiting for two or more vertical blanks is not offered.
    c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    c.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION |
                D3DDEVCAPS_PUREDEVICE;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                          D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_TSSARGTEMP |
                          D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_SEPARATEALPHABLEND |
                          D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS | D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING |
                          D3DPMISCCAPS_FOGANDSPECULARALPHA;
    c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                   D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_ANISOTROPY |
                   D3DPRASTERCAPS_ZFOG | D3DPRASTERCAPS_COLORPERSPECTIVE | D3DPRASTERCAPS_SCISSORTEST |
                   D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
    c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = c.DestBlendCaps = 0x3FFF;
    c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                  D3DPSHADECAPS_FOGGOURAUD;
    // Without the power-of-two bit, clients may use textures of any size up to the limits below.
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                    D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    c.TextureFilterCaps = c.CubeTextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                                    D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
                                                    D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                                                    D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    c.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                           D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    c.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
    const DWORD maxTexture = 8192; // what llvmpipe and every GL 3.3 target give at least
    c.MaxTextureWidth = c.MaxTextureHeight = maxTexture;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = maxTexture;
    c.MaxAnisotropy = 16;
    c.MaxVertexW = 1e10f;
    c.GuardBandLeft = c.GuardBandTop = -1e8f;
    c.GuardBandRight = c.GuardBandBottom = 1e8f;
    c.StencilCaps = 0x1FF;
    // The low 16 bits hold the number of texture coordinate sets, here 8, and the flag sits above
    // them.
    c.FVFCaps = 8 | D3DFVFCAPS_DONOTSTRIPELEMENTS;
    // The two bump environment operations are masked out, so a client that tests for them sees
    // them as missing.
    c.TextureOpCaps = 0x03FFFFFF & ~(D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE);
    c.MaxTextureBlendStages = c.MaxSimultaneousTextures = kStages;
    c.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                             D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    c.MaxActiveLights = kLights;
    c.MaxUserClipPlanes = 1;
    c.MaxPointSize = 64.f;
    c.MaxPrimitiveCount = 0xFFFFFF;
    // A limit above 0xFFFF tells clients that 32-bit indices work.
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = kStreams;
    c.MaxStreamStride = 508;
    c.VertexShaderVersion = D3DVS_VERSION(3, 0);
    c.MaxVertexShaderConst = kVertexFloatRegisters;
    c.PixelShaderVersion = D3DPS_VERSION(3, 0);
    c.PixelShader1xMaxValue = 8.f;
    c.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
    // Every monitor is a head of the one X screen's group, the first its master.
    // Each head tells the group's size, so a device made on any head knows its heads.
    c.MasterAdapterOrdinal = 0;
    // With three monitors, adapter 2 reports master 0, place 2 in the group and a group size of 3.
    c.AdapterOrdinalInGroup = adapter;
    c.NumberOfAdaptersInGroup = static_cast<UINT>(QmListMonitors().size());
    c.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N | D3DDTCAPS_USHORT2N |
                  D3DDTCAPS_USHORT4N | D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    c.NumSimultaneousRTs = kRenderTargets;
    c.StretchRectFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    // These initializers go by member order: flags, dynamic flow control depth, temporaries,
    // static flow control depth and, for pixel shaders only, instruction slots.
    c.VS20Caps = {D3DVS20CAPS_PREDICATION, 24, 32, 4};
    c.PS20Caps = {D3DPS20CAPS_ARBITRARYSWIZZLE, 24, 32, 4, 512};
    c.MaxVShaderInstructionsExecuted = c.MaxPShaderInstructionsExecuted = 65535;
    c.MaxVertexShader30InstructionSlots = c.MaxPixelShader30InstructionSlots = 4096;
}

HRESULT Direct3D9::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps)
{
    if (!pCaps || !ValidAdapter(Adapter))
        return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL && DeviceType != D3DDEVTYPE_REF)
        return D3DERR_NOTAVAILABLE;
    FillCaps(Adapter, DeviceType, *pCaps);
    return D3D_OK;
}

// Monitor handles are the adapter ordinal plus one, as the window layer
// numbers SDL's displays.
HMONITOR Direct3D9::GetAdapterMonitor(UINT Adapter)
{
    if (!ValidAdapter(Adapter))
        return nullptr;
    // The added one keeps adapter 0 from giving a null handle, which stands for failure above.
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(Adapter) + 1);
}

HRESULT Direct3D9::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                                D3DPRESENT_PARAMETERS* pPresentationParameters,
                                IDirect3DDevice9** ppReturnedDeviceInterface)
{
    // Both pointers are tested before the output is cleared. Past this point, a refused device
    // type leaves the client with null instead of an old pointer.
    if (!ppReturnedDeviceInterface || !pPresentationParameters || !ValidAdapter(Adapter))
        return D3DERR_INVALIDCALL;
    *ppReturnedDeviceInterface = nullptr;
    if (DeviceType != D3DDEVTYPE_HAL && DeviceType != D3DDEVTYPE_REF)
        return D3DERR_NOTAVAILABLE;
    // An adapter-group device takes one parameter block per head of the group.
    const UINT heads = (BehaviorFlags & D3DCREATE_ADAPTERGROUP_DEVICE) ? GetAdapterCount() : 1;
    // With the group flag and three monitors, heads is 3, so pPresentationParameters must point to
    // an array of at least three blocks.
    return Device::Create(this, Adapter, DeviceType, hFocusWindow, BehaviorFlags, pPresentationParameters, heads,
                          ppReturnedDeviceInterface);
}

} // namespace qmd3d9

IDirect3D9* Direct3DCreate9(UINT SDKVersion)
{
    // There is no HRESULT to return, so a client built for another SDK version gets null.
    if (SDKVersion != D3D_SDK_VERSION)
        return nullptr;
    return new qmd3d9::Direct3D9();
}
