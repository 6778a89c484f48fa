#include "Graphics/DeviceStateTexts.h"

#include "Graphics/DeviceStateManager.h"
#include "Utils/Log.h"

#include <Random.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

namespace {

struct NamedState {
    DWORD state;
    const char* name;
};

const NamedState kStageStates[] = {{1, "ColorOp"},         {2, "ColorArg1"},
                                   {3, "ColorArg2"},       {4, "AlphaOp"},
                                   {5, "AlphaArg1"},       {6, "AlphaArg2"},
                                   {7, "BumpEnvMat00"},    {8, "BumpEnvMat01"},
                                   {9, "BumpEnvMat10"},    {10, "BumpEnvMat11"},
                                   {11, "TexCoordIndex"},  {22, "BumpEnvLScale"},
                                   {23, "BumpEnvLOffset"}, {24, "TextureTransformFlags"},
                                   {26, "ColorArg0"},      {27, "AlphaArg0"},
                                   {28, "ResultArg"}};

const NamedState kRenderStates[] = {
    {7, "ZEnable"},
    {8, "FillMode"},
    {9, "ShadeMode"},
    {14, "ZWriteEnable"},
    {15, "AlphaTestEnable"},
    {16, "LastPixel"},
    {19, "SrcBlend"},
    {20, "DestBlend"},
    {22, "CullMode"},
    {23, "ZFunc"},
    {24, "AlphaRef"},
    {25, "AlphaFunc"},
    {26, "DitherEnable"},
    {27, "AlphaBlendEnable"},
    {28, "FogEnable"},
    {29, "SpecularEnable"},
    {34, "FogColor"},
    {35, "FogTableMode"},
    {36, "FogStart"},
    {37, "FogEnd"},
    {38, "FogDensity"},
    {48, "RangeFogEnable"},
    {52, "StencilEnable"},
    {53, "StencilFail"},
    {54, "StencilZFail"},
    {55, "StencilPass"},
    {56, "StencilFunc"},
    {57, "StencilRef"},
    {58, "StencilMask"},
    {59, "StencilWriteMask"},
    {60, "TextureFactor"},
    {128, "Wrap0"},
    {129, "Wrap1"},
    {130, "Wrap2"},
    {131, "Wrap3"},
    {132, "Wrap4"},
    {133, "Wrap5"},
    {134, "Wrap6"},
    {135, "Wrap7"},
    {136, "Clipping"},
    {137, "Lighting"},
    {139, "Ambient"},
    {140, "FogVertexMode"},
    {141, "ColorVertex"},
    {142, "LocalViewer"},
    {143, "NormalizeNormals"},
    {145, "DiffuseMaterialSource"},
    {146, "SpecularMaterialSource"},
    {147, "AmbientMaterialSource"},
    {148, "EmissiveMaterialSource"},
    {151, "VertexBlend"},
    {152, "ClipPlaneEnable"},
    {154, "PointSize"},
    {155, "PointSizeMin"},
    {156, "PointSpriteEnable"},
    {157, "PointScaleEnable"},
    {158, "PointScaleA"},
    {159, "PointScaleB"},
    {160, "PointScaleC"},
    {161, "MultiSampleAntialias"},
    {162, "MultiSampleMask"},
    {163, "PatchEdgeStyle"},
    {165, "DebugMonitorToken"},
    {166, "PointSizeMax"},
    {167, "IndexedVertexBlendEnable"},
    {168, "ColorWriteEnable"},
    {170, "TweenFactor"},
    {171, "BlendOp"},
    {195, "DepthBias"},
};
static_assert(std::size(kStageStates) == 17 && std::size(kRenderStates) == 69);

// Built on first use; a name asked for that is not in the list is added empty.
std::map<DWORD, std::string>& NameMap(const NamedState* first, size_t count, std::map<DWORD, std::string>& map)
{
    if (map.empty())
        for (size_t i = 0; i < count; ++i)
            map[first[i].state] = first[i].name;
    return map;
}

DWORD RandomFloatBits()
{
    const float value = float(rand()) * (1.0f / 32767.0f);
    DWORD bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

DWORD RandomStageValue(DWORD state)
{
    switch (state) {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP:
        return 1 + DWORD(rand()) % 24;
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET:
        return RandomFloatBits();
    case D3DTSS_TEXCOORDINDEX:
        return DWORD(rand()) % 8;
    default:
        return DWORD(rand()) % 5;
    }
}

DWORD RandomRenderValue(DWORD state)
{
    switch (state) {
    case D3DRS_FILLMODE:
    case D3DRS_SHADEMODE:
    case D3DRS_CULLMODE:
        return 1 + DWORD(rand()) % 3;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
        return 1 + DWORD(rand()) % 13;
    case D3DRS_ZFUNC:
    case D3DRS_ALPHAFUNC:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
        return 1 + DWORD(rand()) % 8;
    case D3DRS_ALPHAREF:
    case D3DRS_FOGCOLOR:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_AMBIENT:
    case D3DRS_CLIPPLANEENABLE:
    case D3DRS_MULTISAMPLEMASK: {
        const DWORD high = DWORD(rand());
        return (high << 16) | DWORD(rand());
    }
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_TWEENFACTOR:
        return RandomFloatBits();
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
        return DWORD(rand()) % 3;
    case D3DRS_VERTEXBLEND:
        return (rand() & 1) ? 255 + DWORD(rand()) % 2 : DWORD(rand()) % 4;
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
        return DWORD(rand()) % 4;
    case D3DRS_BLENDOP:
        return 1 + DWORD(rand()) % 5;
    case D3DRS_DEPTHBIAS:
        return DWORD(rand()) % 17;
    default:
        return state >= D3DRS_WRAP0 && state <= D3DRS_WRAP7 ? 0 : DWORD(rand()) % 2;
    }
}

} // namespace

const std::string& GetTextureStageStateName(D3DTEXTURESTAGESTATETYPE state)
{
    static std::map<DWORD, std::string> s_Names;
    return NameMap(kStageStates, std::size(kStageStates), s_Names)[DWORD(state)];
}

const std::string& GetRenderStateName(D3DRENDERSTATETYPE state)
{
    static std::map<DWORD, std::string> s_Names;
    return NameMap(kRenderStates, std::size(kRenderStates), s_Names)[DWORD(state)];
}

std::string StateValueToText(DWORD value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%i", int(value));
    return buffer;
}

std::string GetSamplerStateName(D3DSAMPLERSTATETYPE state)
{
    static const char* const kNames[] = {"AddressU",  "AddressV",  "AddressW",      "BorderColor", "MagFilter",
                                         "MinFilter", "MipFilter", "MipMapLodBias", "MaxMipLevel", "MaxAnisotropy"};
    if (state >= 1 && state <= 10)
        return kNames[state - 1];
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "Undefined: %u", unsigned(state));
    return buffer;
}

std::string GetSamplerStateValueText(D3DSAMPLERSTATETYPE state, DWORD value)
{
    static const char* const kAddress[] = {"Wrap", "Mirror", "Clamp", "Border", "MirrorOnce"};
    static const char* const kFilter[] = {"None", "Point", "Linear", "Anisotropic"};
    char buffer[32];
    switch (state) {
    case 1:
    case 2:
    case 3:
        return value >= 1 && value <= 5 ? kAddress[value - 1] : "";
    case 5:
    case 6:
    case 7:
        return value <= 3 ? kFilter[value] : "";
    case 8: {
        float f;
        std::memcpy(&f, &value, 4);
        std::snprintf(buffer, sizeof(buffer), "%f", double(f));
        return buffer;
    }
    case 4:
    case 9:
    case 10:
        std::snprintf(buffer, sizeof(buffer), "0x%08x", unsigned(value));
        return buffer;
    default:
        std::snprintf(buffer, sizeof(buffer), "Undefined: %u", unsigned(state));
        return buffer;
    }
}

std::string GetTransformStateName(D3DTRANSFORMSTATETYPE state)
{
    const DWORD value = DWORD(state);
    if (value == 2)
        return "View";
    if (value == 3)
        return "Projection";
    if (value >= 16 && value <= 23)
        return "Texture" + std::to_string(value - 16);
    if (value >= 256 && value <= 259)
        return value == 256 ? "World" : "World" + std::to_string(value - 256);
    return "Undefined";
}

std::string MatrixToText(const float matrix[16])
{
    std::string text;
    char buffer[64];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(buffer, sizeof(buffer), "%f", double(matrix[i]));
        text += buffer;
        text += (i % 4 == 3) ? "\n" : ", ";
    }
    return text;
}

void TestDeviceStateCache(int passes, int steps)
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    IDirect3DDevice9* device = states->m_pDevice;
    if (!device)
        return;
    int openLevels = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (int step = 0; step < steps; ++step) {
            if (rand() & 1) {
                const DWORD stage = DWORD(rand()) % 4;
                const DWORD state = kStageStates[size_t(rand()) % std::size(kStageStates)].state;
                const D3DTEXTURESTAGESTATETYPE type = D3DTEXTURESTAGESTATETYPE(state);
                states->SetTextureStageState(stage, type, RandomStageValue(state));
                DWORD deviceValue = 0;
                device->GetTextureStageState(stage, type, &deviceValue);
                const DWORD cached = states->GetTextureStageState(stage, type);
                if (cached != deviceValue)
                    LogPrintf(&MainLog,
                              "Error: TextureStageState values not equal(Stage: %u; State: %s; ManagerValue: %s; "
                              "DeviceValue: %s)\n",
                              unsigned(stage), GetTextureStageStateName(type).c_str(), StateValueToText(cached).c_str(),
                              StateValueToText(deviceValue).c_str());
            } else {
                const DWORD state = kRenderStates[size_t(rand()) % std::size(kRenderStates)].state;
                const D3DRENDERSTATETYPE type = D3DRENDERSTATETYPE(state);
                states->SetRenderState(type, RandomRenderValue(state));
                DWORD deviceValue = 0;
                device->GetRenderState(type, &deviceValue);
                const DWORD cached = states->GetRenderState(type);
                if (cached != deviceValue)
                    LogPrintf(&MainLog,
                              "Error: RenderState values not equal(State: %s; ManagerValue: %s; DeviceValue: %s)\n",
                              GetRenderStateName(type).c_str(), StateValueToText(cached).c_str(),
                              StateValueToText(deviceValue).c_str());
            }
        }
        if (rand() % 10 == 0) {
            if (rand() & 1) {
                if (openLevels < 9) {
                    states->PushStates();
                    ++openLevels;
                }
            } else if (openLevels > 0) {
                states->PopStates();
                --openLevels;
            }
        }
    }
}
