#include "Graphics/DeviceStateDump.h"

#include "Graphics/DeviceStateManager.h"
#include "Utils/StringUtils.h"

#include <d3dx9.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

typedef std::map<DWORD, const char*> ValueNames;

const ValueNames kFill = {{1, "Point"}, {2, "WireFrame"}, {3, "Solid"}};
const ValueNames kShade = {{1, "Flat"}, {2, "Gouraud"}, {3, "Phong"}};
const ValueNames kBlend = {
    {1, "Zero"},         {2, "One"},           {3, "SrcColor"},        {4, "InvSrcColor"}, {5, "SrcAlpha"},
    {6, "InvSrcAlpha"},  {7, "DestAlpha"},     {8, "InvDestAlpha"},    {9, "DestColor"},   {10, "InvDestColor"},
    {11, "SrcAlphaSat"}, {12, "BothSrcAlpha"}, {13, "BothInvSrcAlpha"}};
const ValueNames kCull = {{1, "None"}, {2, "Front"}, {3, "Back"}};
const ValueNames kCompare = {{1, "Never"},   {2, "Less"},     {3, "Equal"},        {4, "LessEqual"},
                             {5, "Greater"}, {6, "NotEqual"}, {7, "GreaterEqual"}, {8, "Always"}};
const ValueNames kFog = {{0, "None"}, {1, "Exp"}, {2, "Exp2"}, {3, "Linear"}};
const ValueNames kStencilOp = {{1, "Keep"},    {2, "Zero"},   {3, "Replace"}, {4, "IncrSat"},
                               {5, "DecrSat"}, {6, "Invert"}, {7, "Incr"},    {8, "Decr"}};
const ValueNames kMaterialSource = {{0, "Material"}, {1, "Diffuse"}, {2, "Specular"}};
const ValueNames kVertexBlend = {{0, "Disable"},  {1, "1Weights"},   {2, "2Weights"},
                                 {3, "3Weights"}, {255, "Tweening"}, {256, "0Weights"}};
const ValueNames kPatchEdge = {{0, "Discrete"}, {1, "Continuous"}};
const ValueNames kBlendOp = {{1, "Add"}, {2, "Subtract"}, {3, "RevSubtract"}, {4, "Min"}, {5, "Max"}};
const ValueNames kTextureOp = {{1, "Disable"},
                               {2, "SelectArg1"},
                               {3, "SelectArg2"},
                               {4, "Modulate"},
                               {5, "Modulate2x"},
                               {6, "Modulate4x"},
                               {7, "Add"},
                               {8, "AddSigned"},
                               {9, "AddSigned2x"},
                               {10, "Subtract"},
                               {11, "AddSmooth"},
                               {12, "BlendDiffuseAlpha"},
                               {13, "BlendTextureAlpha"},
                               {14, "BlendFactorAlpha"},
                               {15, "BlendTextureAlphaPM"},
                               {16, "BlendCurrentAlpha"},
                               {17, "Premodulate"},
                               {18, "ModulateAlpha_AddColor"},
                               {19, "ModulateAlpha_AddAlpha"},
                               {20, "ModulateInvAlpha_AddColor"},
                               {21, "ModulateInvColor_AddAlpha"},
                               {22, "BumpenvMap"},
                               {23, "BumpenvMapLuminance"},
                               {24, "DotProduct3"},
                               {25, "MultiplyAdd"},
                               {26, "Lerp"}};
const ValueNames kArgument = {{0, "Diffuse"},     {1, "Current"},     {2, "Texture"},
                              {3, "TFactor"},     {4, "Specular"},    {5, "Temp"},
                              {15, "SelectMask"}, {16, "Complement"}, {32, "AlphaReplicate"}};
const ValueNames kTransformFlags = {{0, "Disable"}, {1, "Count1"}, {2, "Count2"},
                                    {3, "Count3"},  {4, "Count4"}, {256, "Projected"}};

enum class Form { Bool, Hex, Float, Table };

struct StateRow {
    DWORD state;
    const char* name;
    Form form;
    const ValueNames* table;
};

const StateRow kRenderStates[] = {
    {D3DRS_ZENABLE, "ZEnable", Form::Bool, nullptr},
    {D3DRS_FILLMODE, "FillMode", Form::Table, &kFill},
    {D3DRS_SHADEMODE, "ShadeMode", Form::Table, &kShade},
    {D3DRS_ZWRITEENABLE, "ZWriteEnable", Form::Bool, nullptr},
    {D3DRS_ALPHATESTENABLE, "AlphaTestEnable", Form::Bool, nullptr},
    {D3DRS_LASTPIXEL, "LastPixel", Form::Bool, nullptr},
    {D3DRS_SRCBLEND, "SrcBlend", Form::Table, &kBlend},
    {D3DRS_DESTBLEND, "DestBlend", Form::Table, &kBlend},
    {D3DRS_CULLMODE, "CullMode", Form::Table, &kCull},
    {D3DRS_ZFUNC, "ZFunc", Form::Table, &kCompare},
    {D3DRS_ALPHAREF, "AlphaRef", Form::Hex, nullptr},
    {D3DRS_ALPHAFUNC, "AlphaFunc", Form::Table, &kCompare},
    {D3DRS_DITHERENABLE, "DitherEnable", Form::Bool, nullptr},
    {D3DRS_ALPHABLENDENABLE, "AlphaBlendEnable", Form::Bool, nullptr},
    {D3DRS_FOGENABLE, "FogEnable", Form::Bool, nullptr},
    {D3DRS_SPECULARENABLE, "SpecularEnable", Form::Bool, nullptr},
    {D3DRS_FOGCOLOR, "FogColor", Form::Hex, nullptr},
    {D3DRS_FOGTABLEMODE, "FogTableMode", Form::Table, &kFog},
    {D3DRS_FOGSTART, "FogStart", Form::Float, nullptr},
    {D3DRS_FOGEND, "FogEnd", Form::Float, nullptr},
    {D3DRS_FOGDENSITY, "FogDensity", Form::Float, nullptr},
    {D3DRS_DEPTHBIAS, "DepthBias", Form::Hex, nullptr},
    {D3DRS_RANGEFOGENABLE, "RangeFogEnable", Form::Bool, nullptr},
    {D3DRS_STENCILENABLE, "StencilEnable", Form::Bool, nullptr},
    {D3DRS_STENCILFAIL, "StencilFail", Form::Table, &kStencilOp},
    {D3DRS_STENCILZFAIL, "StencilZFail", Form::Table, &kStencilOp},
    {D3DRS_STENCILPASS, "StencilPass", Form::Table, &kStencilOp},
    {D3DRS_STENCILFUNC, "StencilFunc", Form::Table, &kCompare},
    {D3DRS_STENCILREF, "StencilRef", Form::Hex, nullptr},
    {D3DRS_STENCILMASK, "StencilMask", Form::Hex, nullptr},
    {D3DRS_STENCILWRITEMASK, "StencilWriteMask", Form::Hex, nullptr},
    {D3DRS_TEXTUREFACTOR, "TextureFactor", Form::Hex, nullptr},
    {D3DRS_WRAP0, "Wrap0", Form::Hex, nullptr},
    {D3DRS_WRAP1, "Wrap1", Form::Hex, nullptr},
    {D3DRS_WRAP2, "Wrap2", Form::Hex, nullptr},
    {D3DRS_WRAP3, "Wrap3", Form::Hex, nullptr},
    {D3DRS_WRAP4, "Wrap4", Form::Hex, nullptr},
    {D3DRS_WRAP5, "Wrap5", Form::Hex, nullptr},
    {D3DRS_WRAP6, "Wrap6", Form::Hex, nullptr},
    {D3DRS_WRAP7, "Wrap7", Form::Hex, nullptr},
    {D3DRS_CLIPPING, "Clipping", Form::Bool, nullptr},
    {D3DRS_LIGHTING, "Lighting", Form::Bool, nullptr},
    {D3DRS_AMBIENT, "Ambient", Form::Hex, nullptr},
    {D3DRS_FOGVERTEXMODE, "FogVertexMode", Form::Table, &kFog},
    {D3DRS_COLORVERTEX, "ColorVertex", Form::Bool, nullptr},
    {D3DRS_LOCALVIEWER, "LocalViewer", Form::Bool, nullptr},
    {D3DRS_NORMALIZENORMALS, "NormalizeNormals", Form::Bool, nullptr},
    {D3DRS_DIFFUSEMATERIALSOURCE, "DiffuseMaterialSource", Form::Table, &kMaterialSource},
    {D3DRS_SPECULARMATERIALSOURCE, "SpecularMaterialSource", Form::Table, &kMaterialSource},
    {D3DRS_AMBIENTMATERIALSOURCE, "AmbientMaterialSource", Form::Table, &kMaterialSource},
    {D3DRS_EMISSIVEMATERIALSOURCE, "EmissiveMaterialSource", Form::Table, &kMaterialSource},
    {D3DRS_VERTEXBLEND, "VertexBlend", Form::Table, &kVertexBlend},
    {D3DRS_CLIPPLANEENABLE, "ClipPlaneEnable", Form::Bool, nullptr},
    {D3DRS_POINTSIZE, "PointSize", Form::Float, nullptr},
    {D3DRS_POINTSIZE_MIN, "PointSizeMin", Form::Float, nullptr},
    {D3DRS_POINTSPRITEENABLE, "PointSpriteEnable", Form::Bool, nullptr},
    {D3DRS_POINTSCALEENABLE, "PointScaleEnable", Form::Bool, nullptr},
    {D3DRS_POINTSCALE_A, "PointScaleA", Form::Float, nullptr},
    {D3DRS_POINTSCALE_B, "PointScaleB", Form::Float, nullptr},
    {D3DRS_POINTSCALE_C, "PointScaleC", Form::Float, nullptr},
    {D3DRS_MULTISAMPLEANTIALIAS, "MultisampleAntialias", Form::Bool, nullptr},
    {D3DRS_MULTISAMPLEMASK, "MustisampleMask", Form::Hex, nullptr},
    {D3DRS_PATCHEDGESTYLE, "PatchEdgeStyle", Form::Table, &kPatchEdge},
    {D3DRS_DEBUGMONITORTOKEN, "DebugMonitorToken", Form::Bool, nullptr},
    {D3DRS_POINTSIZE_MAX, "PointSizeMax", Form::Float, nullptr},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, "IndexedVertexBlendEnable", Form::Bool, nullptr},
    {D3DRS_COLORWRITEENABLE, "ColorWriteEnable", Form::Bool, nullptr},
    {D3DRS_TWEENFACTOR, "TweenFactor", Form::Float, nullptr},
    {D3DRS_BLENDOP, "BlendOp", Form::Table, &kBlendOp},
};

const StateRow kStageStates[] = {
    {D3DTSS_COLOROP, "ColorOp", Form::Table, &kTextureOp},
    {D3DTSS_COLORARG1, "ColorArg1", Form::Table, &kArgument},
    {D3DTSS_COLORARG2, "ColorArg2", Form::Table, &kArgument},
    {D3DTSS_ALPHAOP, "AlphaOp", Form::Table, &kTextureOp},
    {D3DTSS_ALPHAARG1, "AlphaArg1", Form::Table, &kArgument},
    {D3DTSS_ALPHAARG2, "AlphaArg2", Form::Table, &kArgument},
    {D3DTSS_BUMPENVMAT00, "BumpenvMat00", Form::Float, nullptr},
    {D3DTSS_BUMPENVMAT01, "BumpenvMat01", Form::Float, nullptr},
    {D3DTSS_BUMPENVMAT10, "BumpenvMat10", Form::Float, nullptr},
    {D3DTSS_BUMPENVMAT11, "BumpenvMat11", Form::Float, nullptr},
    {D3DTSS_TEXCOORDINDEX, "TexcoordIndex", Form::Hex, nullptr},
    {D3DTSS_BUMPENVLSCALE, "BumpenvScale", Form::Float, nullptr},
    {D3DTSS_BUMPENVLOFFSET, "BumpenvLoffSet", Form::Float, nullptr},
    {D3DTSS_TEXTURETRANSFORMFLAGS, "TextureTransformFlags", Form::Table, &kTransformFlags},
    {D3DTSS_COLORARG0, "ColorArg0", Form::Table, &kArgument},
    {D3DTSS_ALPHAARG0, "AlphaArg0", Form::Table, &kArgument},
    {D3DTSS_RESULTARG, "ResultArg", Form::Table, &kArgument},
};

std::string ValueText(const StateRow& row, DWORD value)
{
    char buffer[64];
    switch (row.form) {
    case Form::Bool:
        return value ? "True" : "False";
    case Form::Hex:
        std::snprintf(buffer, sizeof(buffer), "0x%08x", unsigned(value));
        return buffer;
    case Form::Float: {
        float f;
        std::memcpy(&f, &value, 4);
        std::snprintf(buffer, sizeof(buffer), "%f", double(f));
        return buffer;
    }
    case Form::Table: {
        const auto found = row.table->find(value);
        return found == row.table->end() ? "" : found->second;
    }
    }
    return "";
}

void WriteMatrix(FILE* file, const char* title, const D3DMATRIX* m)
{
    std::fputs(title, file);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            std::fprintf(file, "%f ", double(m->m[r][c]));
        std::fputs("\n", file);
    }
}

void SaveSurface(const std::string& path, IDirect3DSurface9* surface)
{
    if (surface) {
        D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, surface, nullptr, nullptr);
        surface->Release();
    }
}

void WriteTextures(IDirect3DDevice9* device, const std::string& folder)
{
    static const char* const kFaces[6] = {"PosX", "NegX", "PosY", "NegY", "PosZ", "NegZ"};
    for (DWORD stage = 0; stage < 8; ++stage) {
        IDirect3DBaseTexture9* texture = nullptr;
        if (FAILED(device->GetTexture(stage, &texture)) || !texture)
            return;
        char name[64];
        if (texture->GetType() == D3DRTYPE_TEXTURE) {
            IDirect3DTexture9* flat = static_cast<IDirect3DTexture9*>(texture);
            for (DWORD level = 0; level < flat->GetLevelCount(); ++level) {
                IDirect3DSurface9* surface = nullptr;
                flat->GetSurfaceLevel(level, &surface);
                std::snprintf(name, sizeof(name), "Texture_%u_%u.bmp", unsigned(stage), unsigned(level));
                SaveSurface(folder + name, surface);
            }
        } else if (texture->GetType() == D3DRTYPE_CUBETEXTURE) {
            IDirect3DCubeTexture9* cube = static_cast<IDirect3DCubeTexture9*>(texture);
            for (DWORD level = 0; level < cube->GetLevelCount(); ++level) {
                for (int face = 0; face < 6; ++face) {
                    IDirect3DSurface9* surface = nullptr;
                    cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &surface);
                    std::snprintf(name, sizeof(name), "Texture_%u_%s_%u.bmp", unsigned(stage), kFaces[face],
                                  unsigned(level));
                    SaveSurface(folder + name, surface);
                }
            }
        }
        texture->Release();
    }
}

} // namespace

std::string MakeDumpFolder(const std::string& folder)
{
    std::string path;
    size_t start = 0;
    while (start <= folder.size()) {
        const size_t end = folder.find_first_of("\\/", start);
        const std::string component = folder.substr(start, end == std::string::npos ? end : end - start);
        if (!component.empty() && component != "." && component != "..") {
            const std::string safe = MakeSafeFileName(component);
            if (!safe.empty() && safe != "." && safe != "..")
                path += (path.empty() ? "" : "/") + safe;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return path.empty() ? "DeviceState" : path;
}

void DumpDeviceState(const std::string& folder)
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    IDirect3DDevice9* device = states->m_pDevice;
    if (!device)
        return;
    const std::string path = MakeDumpFolder(folder);
    std::error_code error;
    std::filesystem::create_directories(path, error);
    const std::string prefix = path + "/";

    if (FILE* file = std::fopen((prefix + "RenderStates.txt").c_str(), "wt")) {
        for (const StateRow& row : kRenderStates) {
            DWORD value = 0;
            device->GetRenderState(D3DRENDERSTATETYPE(row.state), &value);
            std::fprintf(file, "%s = %s\n", row.name, ValueText(row, value).c_str());
        }
        std::fclose(file);
    }
    if (FILE* file = std::fopen((prefix + "TextureStageStates.txt").c_str(), "wt")) {
        for (DWORD stage = 0; stage < 8; ++stage) {
            std::fprintf(file, "Stage: %u\n", unsigned(stage));
            for (const StateRow& row : kStageStates) {
                DWORD value = 0;
                device->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(row.state), &value);
                std::fprintf(file, "\t%s = %s\n", row.name, ValueText(row, value).c_str());
            }
        }
        std::fclose(file);
    }
    if (FILE* file = std::fopen((prefix + "Matrices.txt").c_str(), "wt")) {
        WriteMatrix(file, "World:\n", states->GetTransform(D3DTS_WORLD));
        WriteMatrix(file, "View:\n", states->GetTransform(D3DTS_VIEW));
        WriteMatrix(file, "Projections:\n", states->GetTransform(D3DTS_PROJECTION));
        for (int i = 0; i < 8; ++i) {
            char title[32];
            std::snprintf(title, sizeof(title), "Texture%02i:\n", i);
            WriteMatrix(file, title, states->GetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + i)));
        }
        std::fclose(file);
    }
    WriteTextures(device, prefix);
    if (FILE* file = std::fopen((prefix + "Material.txt").c_str(), "wt")) {
        D3DMATERIAL9 material = {};
        device->GetMaterial(&material);
        const struct {
            const char* name;
            const D3DCOLORVALUE& color;
        } colors[] = {{"Ambient", material.Ambient},
                      {"Diffuse", material.Diffuse},
                      {"Emissive", material.Emissive},
                      {"Specular", material.Specular}};
        for (const auto& c : colors)
            std::fprintf(file, "%s: R:%f G:%f B:%f A:%f\n", c.name, double(c.color.r), double(c.color.g),
                         double(c.color.b), double(c.color.a));
        std::fprintf(file, "Power: %f\n", double(material.Power));
        std::fclose(file);
    }
    if (FILE* file = std::fopen((prefix + "Shaders.txt").c_str(), "wt")) {
        IDirect3DVertexShader9* vertexShader = nullptr;
        IDirect3DPixelShader9* pixelShader = nullptr;
        device->GetVertexShader(&vertexShader);
        device->GetPixelShader(&pixelShader);
        // Written in full hex digits, zeros when none is bound.
        std::fprintf(file, "VertexShader: 0x%016llx\n", static_cast<unsigned long long>(uintptr_t(vertexShader)));
        std::fprintf(file, "PixelShader: 0x%016llx\n", static_cast<unsigned long long>(uintptr_t(pixelShader)));
        if (vertexShader)
            vertexShader->Release();
        if (pixelShader)
            pixelShader->Release();
        std::fclose(file);
    }
}
