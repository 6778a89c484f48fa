#include "Graphics/EffectKeywords.h"

#include <d3d9.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

enum class ValueRule { Table, Float, Integer, Boolean, TexCoordIndex };

struct StateRule {
    ValueRule rule;
    const KeywordTable* table;
};

const KeywordTable& TextureOperations()
{
    static const KeywordTable table{{"DISABLE", 1},
                                    {"SELECTARG1", 2},
                                    {"SELECTARG2", 3},
                                    {"MODULATE", 4},
                                    {"MODULATE2X", 5},
                                    {"MODULATE4X", 6},
                                    {"ADD", 7},
                                    {"ADDSIGNED", 8},
                                    {"ADDSIGNED2X", 9},
                                    {"SUBTRACT", 10},
                                    {"ADDSMOOTH", 11},
                                    {"BLENDDIFFUSEALPHA", 12},
                                    {"BLENDTEXTUREALPHA", 13},
                                    {"BLENDFACTORALPHA", 14},
                                    {"BLENDTEXTUREALPHAPM", 15},
                                    {"BLENDCURRENTALPHA", 16},
                                    {"PREMODULATE", 17},
                                    {"MODULATEALPHAADDCOLOR", 18},
                                    {"MODULATECOLORADDALPHA", 19},
                                    {"MODULATEINVALPHAADDCOLOR", 20},
                                    {"MODULATEINVCOLORADDALPHA", 21},
                                    {"BUMPENVMAP", 22},
                                    {"BUMPENVMAPLUMINANCE", 23},
                                    {"DOTPRODUCT3", 24},
                                    {"MULTIPLYADD", 25},
                                    {"LERP", 26}};
    return table;
}

const KeywordTable& TextureArguments()
{
    static const KeywordTable table{{"DIFFUSE", 0},  {"CURRENT", 1}, {"TEXTURE", 2},    {"TFACTOR", 3},
                                    {"SPECULAR", 4}, {"TEMP", 5},    {"SELECTMASK", 15}};
    return table;
}

const KeywordTable& TexCoordSources()
{
    static const KeywordTable table{
        {"CAMERASPACENORMAL", 65536}, {"CAMERASPACEPOSITION", 131072}, {"CAMERASPACEREFLECTIONVECTOR", 196608}};
    return table;
}

const KeywordTable& TextureTransformFlags()
{
    static const KeywordTable table{{"DISABLE", 0},
                                    {"COUNT1", 1},
                                    {"COUNT2", 2},
                                    {"COUNT3", 3},
                                    {"COUNT4", 4},
                                    {"PROJECTED", 256},
                                    {"COUNT1|PROJECTED", 257},
                                    {"COUNT2|PROJECTED", 258},
                                    {"COUNT3|PROJECTED", 259},
                                    {"COUNT4|PROJECTED", 260}};
    return table;
}

const KeywordTable& Addresses()
{
    static const KeywordTable table{{"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4}, {"MIRRORONCE", 5}};
    return table;
}

const KeywordTable& Filters()
{
    static const KeywordTable table{{"NONE", 0}, {"POINT", 1}, {"LINEAR", 2}, {"ANISOTROPIC", 3}};
    return table;
}

const KeywordTable& ZBufferTypes()
{
    static const KeywordTable table{{"FALSE", 0}, {"TRUE", 1}, {"USEW", 2}};
    return table;
}

const KeywordTable& FillModes()
{
    static const KeywordTable table{{"POINT", 1}, {"WIREFRAME", 2}, {"SOLID", 3}};
    return table;
}

const KeywordTable& ShadeModes()
{
    static const KeywordTable table{{"FLAT", 1}, {"GOURAUD", 2}, {"PHONG", 3}};
    return table;
}

const KeywordTable& Blends()
{
    static const KeywordTable table{
        {"ZERO", 1},         {"ONE", 2},           {"SRCCOLOR", 3},        {"INVSRCCOLOR", 4}, {"SRCALPHA", 5},
        {"INVSRCALPHA", 6},  {"DESTALPHA", 7},     {"INVDESTALPHA", 8},    {"DESTCOLOR", 9},   {"INVDESTCOLOR", 10},
        {"SRCALPHASAT", 11}, {"BOTHSRCALPHA", 12}, {"BOTHINVSRCALPHA", 13}};
    return table;
}

const KeywordTable& CullModes()
{
    static const KeywordTable table{{"NONE", 1}, {"CW", 2}, {"CCW", 3}};
    return table;
}

const KeywordTable& CompareFunctions()
{
    static const KeywordTable table{{"NEVER", 1},   {"LESS", 2},     {"EQUAL", 3},        {"LESSEQUAL", 4},
                                    {"GREATER", 5}, {"NOTEQUAL", 6}, {"GREATEREQUAL", 7}, {"ALWAYS", 8}};
    return table;
}

const KeywordTable& FogModes()
{
    static const KeywordTable table{{"NONE", 0}, {"EXP", 1}, {"EXP2", 2}, {"LINEAR", 3}};
    return table;
}

const KeywordTable& StencilOperations()
{
    static const KeywordTable table{{"KEEP", 1},    {"ZERO", 2},   {"REPLACE", 3}, {"INCRSAT", 4},
                                    {"DECRSAT", 5}, {"INVERT", 6}, {"INCR", 7},    {"DECR", 8}};
    return table;
}

const KeywordTable& MaterialSources()
{
    static const KeywordTable table{{"MATERIAL", 0}, {"COLOR1", 1}, {"COLOR2", 2}};
    return table;
}

const KeywordTable& VertexBlends()
{
    static const KeywordTable table{{"DISABLE", 0},  {"1WEIGHTS", 1},   {"2WEIGHTS", 2},
                                    {"3WEIGHTS", 3}, {"TWEENING", 255}, {"0WEIGHTS", 256}};
    return table;
}

const KeywordTable& PatchEdgeStyles()
{
    static const KeywordTable table{{"DISCRETE", 0}, {"CONTINUOUS", 1}};
    return table;
}

const KeywordTable& DebugMonitorTokens()
{
    static const KeywordTable table{{"ENABLE", 0}, {"DISABLE", 1}};
    return table;
}

const KeywordTable& BlendOperations()
{
    static const KeywordTable table{{"ADD", 1}, {"SUBTRACT", 2}, {"REVSUBTRACT", 3}, {"MIN", 4}, {"MAX", 5}};
    return table;
}

const KeywordTable& TextureStageStateNames()
{
    static const KeywordTable table{{"COLOROP", 1},         {"COLORARG1", 2},
                                    {"COLORARG2", 3},       {"ALPHAOP", 4},
                                    {"ALPHAARG1", 5},       {"ALPHAARG2", 6},
                                    {"BUMPENVMAT00", 7},    {"BUMPENVMAT01", 8},
                                    {"BUMPENVMAT10", 9},    {"BUMPENVMAT11", 10},
                                    {"TEXCOORDINDEX", 11},  {"BUMPENVLSCALE", 22},
                                    {"BUMPENVLOFFSET", 23}, {"TEXTURETRANSFORMFLAGS", 24},
                                    {"COLORARG0", 26},      {"ALPHAARG0", 27},
                                    {"RESULTARG", 28}};
    return table;
}

const KeywordTable& SamplerStateNames()
{
    static const KeywordTable table{{"ADDRESSU", 1},    {"ADDRESSV", 2},      {"ADDRESSW", 3},  {"BORDERCOLOR", 4},
                                    {"MAGFILTER", 5},   {"MINFILTER", 6},     {"MIPFILTER", 7}, {"MIPMAPLODBIAS", 8},
                                    {"MAXMIPLEVEL", 9}, {"MAXANISOTROPY", 10}};
    return table;
}

const KeywordTable& TransformNames()
{
    static const KeywordTable table{{"VIEW", 2},      {"PROJECTION", 3}, {"TEXTURE0", 16}, {"TEXTURE1", 17},
                                    {"TEXTURE2", 18}, {"TEXTURE3", 19},  {"TEXTURE4", 20}, {"TEXTURE5", 21},
                                    {"TEXTURE6", 22}, {"TEXTURE7", 23}};
    return table;
}

struct RenderStateName {
    const char* name;
    uint32_t state;
    StateRule rule;
};

const std::vector<RenderStateName>& RenderStates()
{
    const StateRule boolean{ValueRule::Boolean, nullptr};
    const StateRule integer{ValueRule::Integer, nullptr};
    const StateRule floating{ValueRule::Float, nullptr};
    auto table = [](const KeywordTable& keywords) { return StateRule{ValueRule::Table, &keywords}; };
    static const std::vector<RenderStateName> states{{"ZENABLE", 7, table(ZBufferTypes())},
                                                     {"FILLMODE", 8, table(FillModes())},
                                                     {"SHADEMODE", 9, table(ShadeModes())},
                                                     {"ZWRITEENABLE", 14, boolean},
                                                     {"ALPHATESTENABLE", 15, boolean},
                                                     {"LASTPIXEL", 16, boolean},
                                                     {"SRCBLEND", 19, table(Blends())},
                                                     {"DESTBLEND", 20, table(Blends())},
                                                     {"CULLMODE", 22, table(CullModes())},
                                                     {"ZFUNC", 23, table(CompareFunctions())},
                                                     {"ALPHAREF", 24, integer},
                                                     {"ALPHAFUNC", 25, table(CompareFunctions())},
                                                     {"DITHERENABLE", 26, boolean},
                                                     {"ALPHABLENDENABLE", 27, boolean},
                                                     {"FOGENABLE", 28, boolean},
                                                     {"SPECULARENABLE", 29, boolean},
                                                     {"FOGCOLOR", 34, integer},
                                                     {"FOGTABLEMODE", 35, table(FogModes())},
                                                     {"FOGSTART", 36, floating},
                                                     {"FOGEND", 37, floating},
                                                     {"FOGDENSITY", 38, floating},
                                                     {"RANGEFOGENABLE", 48, boolean},
                                                     {"STENCILENABLE", 52, boolean},
                                                     {"STENCILFAIL", 53, table(StencilOperations())},
                                                     {"STENCILZFAIL", 54, table(StencilOperations())},
                                                     {"STENCILPASS", 55, table(StencilOperations())},
                                                     {"STENCILFUNC", 56, table(CompareFunctions())},
                                                     {"STENCILREF", 57, integer},
                                                     {"STENCILMASK", 58, integer},
                                                     {"STENCILWRITEMASK", 59, integer},
                                                     {"TEXTUREFACTOR", 60, integer},
                                                     {"WRAP0", 128, integer},
                                                     {"WRAP1", 129, integer},
                                                     {"WRAP2", 130, integer},
                                                     {"WRAP3", 131, integer},
                                                     {"WRAP4", 132, integer},
                                                     {"WRAP5", 133, integer},
                                                     {"WRAP6", 134, integer},
                                                     {"WRAP7", 135, integer},
                                                     {"CLIPPING", 136, boolean},
                                                     {"LIGHTING", 137, boolean},
                                                     {"AMBIENT", 139, integer},
                                                     {"FOGVERTEXMODE", 140, table(FogModes())},
                                                     {"COLORVERTEX", 141, boolean},
                                                     {"LOCALVIEWER", 142, boolean},
                                                     {"NORMALIZENORMALS", 143, boolean},
                                                     {"DIFFUSEMATERIALSOURCE", 145, table(MaterialSources())},
                                                     {"SPECULARMATERIALSOURCE", 146, table(MaterialSources())},
                                                     {"AMBIENTMATERIALSOURCE", 147, table(MaterialSources())},
                                                     {"EMISSIVEMATERIALSOURCE", 148, table(MaterialSources())},
                                                     {"VERTEXBLEND", 151, table(VertexBlends())},
                                                     {"CLIPPLANEENABLE", 152, integer},
                                                     {"POINTSIZE", 154, floating},
                                                     {"POINTSIZEMIN", 155, floating},
                                                     {"POINTSPRITEENABLE", 156, boolean},
                                                     {"POINTSCALEENABLE", 157, boolean},
                                                     {"POINTSCALEA", 158, floating},
                                                     {"POINTSCALEB", 159, floating},
                                                     {"POINTSCALEC", 160, floating},
                                                     {"MULTISAMPLEANTIALIAS", 161, boolean},
                                                     {"MULTISAMPLEMASK", 162, integer},
                                                     {"PATCHEDGESTYLE", 163, table(PatchEdgeStyles())},
                                                     {"DEBUGMONITORTOKEN", 165, table(DebugMonitorTokens())},
                                                     {"POINTSIZEMAX", 166, floating},
                                                     {"INDEXEDVERTEXBLENDENABLE", 167, boolean},
                                                     {"COLORWRITEENABLE", 168, integer},
                                                     {"TWEENFACTOR", 170, floating},
                                                     {"BLENDOP", 171, table(BlendOperations())},
                                                     {"DEPTHBIAS", 195, floating}};
    return states;
}

const KeywordTable& RenderStateNames()
{
    static const KeywordTable table = [] {
        KeywordTable names;
        for (const RenderStateName& entry : RenderStates())
            names[entry.name] = entry.state;
        return names;
    }();
    return table;
}

const std::map<uint32_t, StateRule>& RenderStateRules()
{
    static const std::map<uint32_t, StateRule> rules = [] {
        std::map<uint32_t, StateRule> byState;
        for (const RenderStateName& entry : RenderStates())
            byState[entry.state] = entry.rule;
        return byState;
    }();
    return rules;
}

StateRule TextureStageStateRule(uint32_t state)
{
    switch (state) {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP:
        return {ValueRule::Table, &TextureOperations()};
    case D3DTSS_COLORARG0:
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG0:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_RESULTARG:
        return {ValueRule::Table, &TextureArguments()};
    case D3DTSS_TEXCOORDINDEX:
        return {ValueRule::TexCoordIndex, &TexCoordSources()};
    case D3DTSS_TEXTURETRANSFORMFLAGS:
        return {ValueRule::Table, &TextureTransformFlags()};
    default:
        return {ValueRule::Float, nullptr};
    }
}

StateRule SamplerStateRule(uint32_t state)
{
    switch (state) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
    case D3DSAMP_ADDRESSW:
        return {ValueRule::Table, &Addresses()};
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER:
    case D3DSAMP_MIPFILTER:
        return {ValueRule::Table, &Filters()};
    case D3DSAMP_MIPMAPLODBIAS:
        return {ValueRule::Float, nullptr};
    default:
        return {ValueRule::Integer, nullptr};
    }
}

bool ScanInteger(const std::string& text, uint32_t& value)
{
    int number = 0;
    unsigned hex = 0;
    if (std::sscanf(text.c_str(), "%i", &number) == 1) {
        value = uint32_t(number);
        return true;
    }
    if (std::sscanf(text.c_str(), "0x%x", &hex) == 1) {
        value = hex;
        return true;
    }
    return false;
}

std::string Upper(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

uint32_t ParseValue(const StateRule& rule, const std::string& text, std::string& expected)
{
    expected.clear();
    switch (rule.rule) {
    case ValueRule::Table:
        return LookupKeyword(*rule.table, text, expected);
    case ValueRule::Float: {
        float number = 0;
        if (std::sscanf(text.c_str(), "%f", &number) != 1) {
            expected = "float number";
            return 0;
        }
        uint32_t bits;
        std::memcpy(&bits, &number, sizeof bits);
        return bits;
    }
    case ValueRule::Integer: {
        uint32_t value = 0;
        if (!ScanInteger(text, value))
            expected = "dec or hex number";
        return value;
    }
    case ValueRule::Boolean: {
        std::string upper = Upper(text);
        if (upper == "FALSE")
            return 0;
        if (upper == "TRUE")
            return 1;
        expected = "TRUE or FALSE";
        return 0;
    }
    case ValueRule::TexCoordIndex: {
        uint32_t value = 0;
        if (ScanInteger(text, value))
            return value;
        std::string keywords;
        value = LookupKeyword(*rule.table, text, keywords);
        if (!keywords.empty())
            expected = "Dec or Hex number or " + keywords;
        return value;
    }
    }
    return 0;
}

} // namespace

std::string JoinKeywords(const KeywordTable& table)
{
    std::string joined;
    for (const auto& entry : table) {
        if (!joined.empty())
            joined += ", ";
        joined += entry.first;
    }
    return joined;
}

uint32_t LookupKeyword(const KeywordTable& table, const std::string& text, std::string& expected)
{
    auto it = table.find(Upper(text));
    if (it == table.end()) {
        expected = JoinKeywords(table);
        return 0;
    }
    expected.clear();
    return it->second;
}

uint32_t ParseTextureStageStateType(const std::string& text, std::string& expected)
{
    return LookupKeyword(TextureStageStateNames(), text, expected);
}

uint32_t ParseSamplerStateType(const std::string& text, std::string& expected)
{
    return LookupKeyword(SamplerStateNames(), text, expected);
}

uint32_t ParseRenderStateType(const std::string& text, std::string& expected)
{
    return LookupKeyword(RenderStateNames(), text, expected);
}

uint32_t ParseTransformType(const std::string& text, std::string& expected)
{
    return LookupKeyword(TransformNames(), text, expected);
}

uint32_t ParseTextureStageStateValue(uint32_t state, const std::string& text, std::string& expected)
{
    return ParseValue(TextureStageStateRule(state), text, expected);
}

uint32_t ParseSamplerStateValue(uint32_t state, const std::string& text, std::string& expected)
{
    return ParseValue(SamplerStateRule(state), text, expected);
}

uint32_t ParseRenderStateValue(uint32_t state, const std::string& text, std::string& expected)
{
    auto it = RenderStateRules().find(state);
    if (it == RenderStateRules().end()) {
        expected = JoinKeywords(RenderStateNames());
        return 0;
    }
    return ParseValue(it->second, text, expected);
}

namespace {

const KeywordTable& DeclTypes()
{
    static const KeywordTable table{{"FLOAT1", 0}, {"FLOAT2", 1}, {"FLOAT3", 2}, {"FLOAT4", 3},
                                    {"COLOR", 4},  {"UBYTE4", 5}, {"SHORT2", 6}, {"SHORT4", 7}};
    return table;
}

const KeywordTable& DeclUsages()
{
    static const KeywordTable table{{"POSITION", 0}, {"BLENDWEIGHT", 1}, {"BLENDINDICES", 2}, {"NORMAL", 3},
                                    {"TEXCOORD", 5}, {"TANGENT", 6},     {"BINORMAL", 7},     {"COLOR", 10}};
    return table;
}

} // namespace

uint32_t ParseDeclType(const std::string& text, std::string& expected)
{
    return LookupKeyword(DeclTypes(), text, expected);
}

uint32_t ParseDeclUsage(const std::string& text, std::string& expected)
{
    return LookupKeyword(DeclUsages(), text, expected);
}

uint32_t DeclTypeSize(uint32_t type)
{
    static const uint32_t sizes[] = {4, 8, 12, 16, 4, 4, 4, 8};
    return type < 8 ? sizes[type] : 0;
}
