// The device capabilities in the start-up log, one field a line.
#include "d3dapp.h"

#include "Utils/Log.h"

// Dumps the capability record held in m_DeviceCaps to the main log, led by the identity of adapter
// 0. Create calls it once the window exists but before InitializeDevice, so the values are those
// enumerated for the first device of adapter 0, not ones read back from a created device. Nearly
// every field goes through one local macro; floats, signed depths and shader versions have their
// own lines because the macro would misprint them. It only reads members, so it can be called at
// any time after the adapters have been enumerated.
void CD3DApplication::LogDeviceCaps()
{
    const D3DCAPS9& c = m_DeviceCaps;
    LogPrintf(&MainLog, "\n");
    LogAdapterInfo(m_Adapters[0].d3dAdapterIdentifier);
    LogPrintf(&MainLog, "\n");
#define QM_CAP(field) LogPrintf(&MainLog, #field " = %u\n", static_cast<unsigned>(c.field))
    QM_CAP(Caps);
    QM_CAP(Caps2);
    QM_CAP(Caps3);
    QM_CAP(CursorCaps);
    QM_CAP(DevCaps);
    QM_CAP(PrimitiveMiscCaps);
    QM_CAP(RasterCaps);
    QM_CAP(ZCmpCaps);
    QM_CAP(SrcBlendCaps);
    QM_CAP(DestBlendCaps);
    QM_CAP(AlphaCmpCaps);
    QM_CAP(ShadeCaps);
    QM_CAP(TextureCaps);
    QM_CAP(TextureFilterCaps);
    QM_CAP(CubeTextureFilterCaps);
    QM_CAP(VolumeTextureFilterCaps);
    QM_CAP(TextureAddressCaps);
    QM_CAP(VolumeTextureAddressCaps);
    QM_CAP(LineCaps);
    QM_CAP(MaxTextureWidth);
    QM_CAP(MaxTextureHeight);
    QM_CAP(MaxVolumeExtent);
    QM_CAP(MaxTextureRepeat);
    QM_CAP(MaxTextureAspectRatio);
    QM_CAP(MaxAnisotropy);
    // Printed directly because this is a float, which the macro's cast to unsigned would cut to a
    // whole number.
    LogPrintf(&MainLog, "MaxVertexW = %f\n", c.MaxVertexW);
    LogPrintf(&MainLog, "GuardBand Left,Top,Right,Botton = %f,%f,%f,%f\n", c.GuardBandLeft, c.GuardBandTop,
              c.GuardBandRight, c.GuardBandBottom);
    LogPrintf(&MainLog, "ExtentsAdjust = %f\n", c.ExtentsAdjust);
    QM_CAP(StencilCaps);
    QM_CAP(FVFCaps);
    QM_CAP(TextureOpCaps);
    QM_CAP(MaxTextureBlendStages);
    QM_CAP(MaxSimultaneousTextures);
    QM_CAP(VertexProcessingCaps);
    QM_CAP(MaxActiveLights);
    QM_CAP(MaxUserClipPlanes);
    QM_CAP(MaxVertexBlendMatrices);
    QM_CAP(MaxVertexBlendMatrixIndex);
    QM_CAP(MaxPointSize);
    QM_CAP(MaxPrimitiveCount);
    QM_CAP(MaxVertexIndex);
    QM_CAP(MaxStreams);
    QM_CAP(MaxStreamStride);
    // The version is a packed DWORD with the major number in bits 8 to 15 and the minor in bits 0
    // to 7, so 0xFFFE0300 prints as 3.0.
    LogPrintf(&MainLog, "VertexShaderVersion = %u.%u\n", D3DSHADER_VERSION_MAJOR(c.VertexShaderVersion),
              D3DSHADER_VERSION_MINOR(c.VertexShaderVersion));
    QM_CAP(MaxVertexShaderConst);
    LogPrintf(&MainLog, "PixelShaderVersion = %u.%u\n", D3DSHADER_VERSION_MAJOR(c.PixelShaderVersion),
              D3DSHADER_VERSION_MINOR(c.PixelShaderVersion));
    LogPrintf(&MainLog, "PixelShader1xMaxValue = %f\n", c.PixelShader1xMaxValue);
    QM_CAP(DevCaps2);
    QM_CAP(MasterAdapterOrdinal);
    QM_CAP(AdapterOrdinalInGroup);
    QM_CAP(NumberOfAdaptersInGroup);
    QM_CAP(DeclTypes);
    QM_CAP(NumSimultaneousRTs);
    QM_CAP(StretchRectFilterCaps);
    QM_CAP(VS20Caps.Caps);
    // The depth and count fields of VS20Caps and PS20Caps are signed INTs, hence %i instead of the
    // macro.
    LogPrintf(&MainLog, "VS20Caps.DynamicFlowControlDepth = %i\n", c.VS20Caps.DynamicFlowControlDepth);
    LogPrintf(&MainLog, "VS20Caps.NumTemps = %i\n", c.VS20Caps.NumTemps);
    LogPrintf(&MainLog, "VS20Caps.StaticFlowControlDepth = %i\n", c.VS20Caps.StaticFlowControlDepth);
    QM_CAP(PS20Caps.Caps);
    LogPrintf(&MainLog, "PS20Caps.DynamicFlowControlDepth = %i\n", c.PS20Caps.DynamicFlowControlDepth);
    LogPrintf(&MainLog, "PS20Caps.NumTemps = %i\n", c.PS20Caps.NumTemps);
    LogPrintf(&MainLog, "PS20Caps.StaticFlowControlDepth = %i\n", c.PS20Caps.StaticFlowControlDepth);
    LogPrintf(&MainLog, "PS20Caps.NumInstructionSlots = %i\n", c.PS20Caps.NumInstructionSlots);
    QM_CAP(VertexTextureFilterCaps);
    QM_CAP(MaxVShaderInstructionsExecuted);
    QM_CAP(MaxPShaderInstructionsExecuted);
    QM_CAP(MaxVertexShader30InstructionSlots);
    QM_CAP(MaxPixelShader30InstructionSlots);
#undef QM_CAP
    LogPrintf(&MainLog, "\n");
}
