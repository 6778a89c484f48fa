#include "FixedFunction.h"

#include "VertexDeclaration.h"

#include <d3d9.h>

#include <string>

namespace qmd3d9 {
namespace {

const char kFixedBlock[] = R"(layout(std140) uniform QmTransform {
    mat4 qm_worldViewProjection;
    mat4 qm_worldView;
    mat4 qm_normalMatrix;
};
layout(std140) uniform QmFixed {
    mat4 qm_textureMatrix[8];
    vec4 qm_lightPosition[8];
    vec4 qm_lightDirection[8];
    vec4 qm_lightDiffuse[8];
    vec4 qm_lightSpecular[8];
    vec4 qm_lightAmbient[8];
    vec4 qm_lightAttenuation[8];
    vec4 qm_lightSpot[8];
    vec4 qm_materialDiffuse;
    vec4 qm_materialAmbient;
    vec4 qm_materialSpecular;
    vec4 qm_materialEmissive;
    vec4 qm_globalAmbient;
    vec4 qm_fogParams;
    vec4 qm_textureFactor;
    vec4 qm_viewport;
    vec4 qm_materialPower;
};
)";

std::string N(int i) { return std::to_string(i); }

std::string ColorSource(uint8_t source, const char* material)
{
    if (source == 1)
        return "vdiffuse";
    if (source == 2)
        return "vspecular";
    return material;
}

// Texture coordinates as Direct3D feeds them to the texture matrix: a set of
// fewer than four components gets a 1 after its last one.
std::string ExpandSet(int size, const std::string& name)
{
    switch (size) {
    case 1:
        return "vec4(" + name + ".x, 1.0, 0.0, 0.0)";
    case 2:
        return "vec4(" + name + ".xy, 1.0, 0.0)";
    case 3:
        return "vec4(" + name + ".xyz, 1.0)";
    case 4:
        return name;
    default:
        return "vec4(0.0, 0.0, 0.0, 1.0)";
    }
}

} // namespace

std::string GenerateVertexShader(const FFVertexKey& key)
{
    std::string s = "#version 330 core\n";
    s += kFixedBlock;
    s += "layout(location = 0) in vec4 qm_in_POSITION0;\n";
    if (key.hasNormal)
        s += "layout(location = 3) in vec4 qm_in_NORMAL0;\n";
    if (key.hasColor0)
        s += "layout(location = 5) in vec4 qm_in_COLOR0;\n";
    if (key.hasColor1)
        s += "layout(location = 6) in vec4 qm_in_COLOR1;\n";
    bool sets[kStages] = {};
    for (int i = 0; i < key.stages; ++i)
        if (!key.stage[i].generate && key.stage[i].inputSize)
            sets[key.stage[i].source] = true;
    for (int i = 0; i < kStages; ++i)
        if (sets[i])
            s += "layout(location = " + N(AttributeLocation(D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i))) +
                 ") in vec4 qm_in_TEXCOORD" + N(i) + ";\n";
    s += key.flat ? "flat out vec4 qm_v_COLOR0;\nflat out vec4 qm_v_COLOR1;\n"
                  : "out vec4 qm_v_COLOR0;\nout vec4 qm_v_COLOR1;\n";
    s += "out vec4 qm_v_FOG0;\n";
    for (int i = 0; i < key.stages; ++i)
        s += "out vec4 qm_v_TEXCOORD" + N(i) + ";\n";

    s += "void main() {\n";
    s += key.hasColor0 ? "    vec4 vdiffuse = qm_in_COLOR0;\n" : "    vec4 vdiffuse = vec4(1.0);\n";
    s += key.hasColor1 ? "    vec4 vspecular = qm_in_COLOR1;\n" : "    vec4 vspecular = vec4(0.0);\n";
    if (key.preTransformed) {
        s += R"(    vec4 p = qm_in_POSITION0;
    float w = p.w != 0.0 ? 1.0 / p.w : 1.0;
    vec2 ndc = vec2((p.x - qm_viewport.x) / qm_viewport.z * 2.0 - 1.0,
                    1.0 - (p.y - qm_viewport.y) / qm_viewport.w * 2.0);
    gl_Position = vec4(ndc * w, p.z * w, w);
    vec3 P = vec3(p.xy, w);
    vec3 N = vec3(0.0, 0.0, -1.0);
    qm_v_COLOR0 = vdiffuse;
    qm_v_COLOR1 = vspecular;
    qm_v_FOG0 = vec4(vspecular.a, 0.0, 0.0, 1.0);
)";
    } else {
        s += "    vec4 pos = vec4(qm_in_POSITION0.xyz, 1.0);\n";
        s += "    gl_Position = qm_worldViewProjection * pos;\n";
        s += "    vec3 P = (qm_worldView * pos).xyz;\n";
        if (key.hasNormal) {
            s += "    vec3 N = mat3(qm_normalMatrix) * qm_in_NORMAL0.xyz;\n";
            if (key.normalize)
                s += "    N = normalize(N);\n";
        } else {
            s += "    vec3 N = vec3(0.0);\n";
        }
        if (key.lighting) {
            s += "    vec4 mdiffuse = " + ColorSource(key.diffuseSource, "qm_materialDiffuse") + ";\n";
            s += "    vec4 mambient = " + ColorSource(key.ambientSource, "qm_materialAmbient") + ";\n";
            s += "    vec4 mspecular = " + ColorSource(key.specularSource, "qm_materialSpecular") + ";\n";
            s += "    vec4 memissive = " + ColorSource(key.emissiveSource, "qm_materialEmissive") + ";\n";
            s += "    vec3 ambient = qm_globalAmbient.rgb;\n    vec3 diffuse = vec3(0.0);\n    vec3 specular = "
                 "vec3(0.0);\n";
            s += key.localViewer ? "    vec3 V = normalize(-P);\n" : "    vec3 V = vec3(0.0, 0.0, -1.0);\n";
            for (int i = 0; i < kLights; ++i) {
                const int type = key.lightTypes[i];
                if (!type)
                    continue;
                const std::string I = "[" + N(i) + "]";
                s += "    {\n        vec3 L;\n        float att = 1.0;\n";
                if (type == D3DLIGHT_DIRECTIONAL) {
                    s += "        L = -qm_lightDirection" + I + ".xyz;\n";
                } else {
                    s += "        vec3 d = qm_lightPosition" + I + ".xyz - P;\n";
                    s += "        float dist = length(d);\n        L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);\n";
                    s += "        vec4 a = qm_lightAttenuation" + I + ";\n";
                    s += "        att = dist > a.w ? 0.0 : 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-6);\n";
                    if (type == D3DLIGHT_SPOT) {
                        s += "        vec4 spot = qm_lightSpot" + I + ";\n";
                        s += "        float rho = dot(-L, qm_lightDirection" + I + ".xyz);\n";
                        s += "        float cone = rho > spot.x ? 1.0 : (rho <= spot.y ? 0.0 : "
                             "pow(max((rho - spot.y) / max(spot.x - spot.y, 1e-6), 0.0), spot.z));\n";
                        s += "        att *= cone;\n";
                    }
                }
                s += "        float NdotL = max(dot(N, L), 0.0);\n";
                s += "        ambient += qm_lightAmbient" + I + ".rgb * att;\n";
                s += "        diffuse += qm_lightDiffuse" + I + ".rgb * NdotL * att;\n";
                if (key.specular) {
                    s += "        vec3 H = normalize(L + V);\n";
                    s += "        if (NdotL > 0.0) specular += qm_lightSpecular" + I +
                         ".rgb * pow(max(dot(N, H), 0.0), qm_materialPower.x) * att;\n";
                }
                s += "    }\n";
            }
            s += "    qm_v_COLOR0 = clamp(vec4(memissive.rgb + mambient.rgb * ambient + mdiffuse.rgb * diffuse, "
                 "mdiffuse.a), 0.0, 1.0);\n";
            s += key.specular ? "    qm_v_COLOR1 = clamp(vec4(mspecular.rgb * specular, mspecular.a), 0.0, 1.0);\n"
                              : "    qm_v_COLOR1 = vec4(0.0, 0.0, 0.0, vspecular.a);\n";
        } else {
            s += "    qm_v_COLOR0 = vdiffuse;\n    qm_v_COLOR1 = vspecular;\n";
        }
        if (key.fogMode) {
            s += key.rangeFog ? "    float fd = length(P);\n" : "    float fd = abs(P.z);\n";
            if (key.fogMode == D3DFOG_LINEAR)
                s += "    float fog = (qm_fogParams.y - fd) / (qm_fogParams.y - qm_fogParams.x);\n";
            else if (key.fogMode == D3DFOG_EXP)
                s += "    float fog = exp(-fd * qm_fogParams.z);\n";
            else
                s += "    float fog = exp(-(fd * qm_fogParams.z) * (fd * qm_fogParams.z));\n";
            s += "    qm_v_FOG0 = vec4(clamp(fog, 0.0, 1.0), 0.0, 0.0, 1.0);\n";
        } else {
            s += "    qm_v_FOG0 = vec4(vspecular.a, 0.0, 0.0, 1.0);\n";
        }
    }
    for (int i = 0; i < key.stages; ++i) {
        const FFVertexKey::Stage& st = key.stage[i];
        std::string coords;
        switch (st.generate) {
        case 1:
            coords = "vec4(N, 1.0)";
            break;
        case 2:
            coords = "vec4(P, 1.0)";
            break;
        case 3:
            coords =
                key.localViewer ? "vec4(reflect(normalize(P), N), 1.0)" : "vec4(reflect(vec3(0.0, 0.0, 1.0), N), 1.0)";
            break;
        default:
            coords = ExpandSet(st.inputSize, "qm_in_TEXCOORD" + N(st.source));
            break;
        }
        if (st.transform)
            coords = "(qm_textureMatrix[" + N(i) + "] * " + coords + ")";
        s += "    qm_v_TEXCOORD" + N(i) + " = " + coords + ";\n";
    }
    s += "}\n";
    return s;
}

namespace {

std::string Arg(uint8_t arg, int stage, bool alpha)
{
    std::string value;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
        value = "diffuse";
        break;
    case D3DTA_CURRENT:
        value = stage == 0 ? "diffuse" : "current";
        break;
    case D3DTA_TEXTURE:
        value = "tex";
        break;
    case D3DTA_SPECULAR:
        value = "specular";
        break;
    case D3DTA_TEMP:
        value = "temp";
        break;
    default:
        value = "qm_textureFactor";
        break;
    }
    if (arg & D3DTA_COMPLEMENT)
        value = "(vec4(1.0) - " + value + ")";
    if ((arg & D3DTA_ALPHAREPLICATE) && !alpha)
        value = "vec4(" + value + ".a)";
    return value;
}

// The operation on whole vectors; the caller takes .rgb or .a of it.
std::string Op(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2, int stage)
{
    const std::string current = stage == 0 ? "diffuse" : "current";
    switch (op) {
    case D3DTOP_SELECTARG1:
        return a1;
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE:
        return a1 + " * " + a2;
    case D3DTOP_MODULATE2X:
        return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X:
        return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD:
        return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED:
        return a1 + " + " + a2 + " - vec4(0.5)";
    case D3DTOP_ADDSIGNED2X:
        return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
    case D3DTOP_SUBTRACT:
        return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH:
        return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case D3DTOP_BLENDDIFFUSEALPHA:
        return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA:
        return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA:
        return "mix(" + a2 + ", " + a1 + ", qm_textureFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM:
        return a1 + " + " + a2 + " * (1.0 - tex.a)";
    case D3DTOP_BLENDCURRENTALPHA:
        return "mix(" + a2 + ", " + a1 + ", " + current + ".a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
        return "vec4(" + a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb, " + a1 + ".a)";
    case D3DTOP_MODULATECOLOR_ADDALPHA:
        return "vec4(" + a1 + ".rgb * " + a2 + ".rgb + " + a1 + ".a, " + a1 + ".a)";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        return "vec4((1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb, " + a1 + ".a)";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return "vec4((vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + " + a1 + ".a, " + a1 + ".a)";
    case D3DTOP_DOTPRODUCT3:
        return "vec4(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)))";
    case D3DTOP_MULTIPLYADD:
        return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP:
        return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    case D3DTOP_PREMODULATE:
        return a1 + " * " + a2;
    default:
        return a1; // bump mapping is not offered: the first argument passes
    }
}

} // namespace

std::string GeneratePixelShader(const FFPixelKey& key)
{
    std::string s = "#version 330 core\n";
    s += kFixedBlock;
    for (int i = 0; i < key.stages; ++i) {
        const int type = key.stage[i].textureType;
        if (type == 1)
            s += "uniform sampler2D qm_s" + N(i) + ";\n";
        if (type == 2)
            s += "uniform samplerCube qm_s" + N(i) + ";\n";
        if (type && (key.varyings & (4u << i)))
            s += "in vec4 qm_v_TEXCOORD" + N(i) + ";\n";
    }
    const std::string colorIn = key.flat ? "flat in vec4 " : "in vec4 ";
    if (key.varyings & 1)
        s += colorIn + "qm_v_COLOR0;\n";
    if (key.varyings & 2)
        s += colorIn + "qm_v_COLOR1;\n";
    s += "layout(location = 0) out vec4 qm_out_COLOR0;\n";
    s += "void main() {\n";
    s += (key.varyings & 1) ? "    vec4 diffuse = qm_v_COLOR0;\n" : "    vec4 diffuse = vec4(1.0);\n";
    s += (key.varyings & 2) ? "    vec4 specular = qm_v_COLOR1;\n" : "    vec4 specular = vec4(0.0);\n";
    s += "    vec4 current = diffuse;\n    vec4 temp = vec4(0.0);\n    vec4 tex;\n    vec4 r;\n";
    for (int i = 0; i < key.stages; ++i) {
        const FFPixelKey::Stage& st = key.stage[i];
        const std::string coord = (key.varyings & (4u << i)) ? "qm_v_TEXCOORD" + N(i) : "vec4(0.0, 0.0, 0.0, 1.0)";
        if (st.textureType == 1) {
            std::string uv = coord + ".xy";
            if (st.projectDivisor)
                uv = "(" + coord + ".xy / " + coord + "." + "xyzw"[st.projectDivisor] + ")";
            s += "    tex = texture(qm_s" + N(i) + ", " + uv + ");\n";
        } else if (st.textureType == 2) {
            s += "    tex = texture(qm_s" + N(i) + ", " + coord + ".xyz);\n";
        } else {
            s += "    tex = vec4(1.0);\n";
        }
        s += "    r.rgb = clamp((" +
             Op(st.colorOp, Arg(st.colorArg0, i, false), Arg(st.colorArg1, i, false), Arg(st.colorArg2, i, false), i) +
             ").rgb, 0.0, 1.0);\n";
        if (st.colorOp == D3DTOP_DOTPRODUCT3)
            s += "    r.a = r.r;\n";
        else if (st.alphaOp == D3DTOP_DISABLE)
            s += std::string("    r.a = ") + (i == 0 ? "diffuse" : "current") + ".a;\n";
        else
            s += "    r.a = clamp((" +
                 Op(st.alphaOp, Arg(st.alphaArg0, i, true), Arg(st.alphaArg1, i, true), Arg(st.alphaArg2, i, true), i) +
                 ").a, 0.0, 1.0);\n";
        s += st.resultTemp ? "    temp = r;\n" : "    current = r;\n";
    }
    if (key.specular)
        s += "    current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    s += "    qm_out_COLOR0 = current;\n}\n";
    return s;
}

} // namespace qmd3d9
