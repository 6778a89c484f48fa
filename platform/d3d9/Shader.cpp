#include "Shader.h"

#include "Device.h"
#include "GLState.h"

#include "PlatformLog.h"

#include <regex>

namespace qmd3d9 {

unsigned VaryingsIn(const std::string& glsl)
{
    unsigned mask = 0;
    if (glsl.find("qm_v_COLOR0") != std::string::npos)
        mask |= kVaryingColor0;
    if (glsl.find("qm_v_COLOR1") != std::string::npos)
        mask |= kVaryingColor1;
    for (int i = 0; i < 8; ++i)
        if (glsl.find("qm_v_TEXCOORD" + std::to_string(i)) != std::string::npos)
            mask |= kVaryingTexCoord0 << i;
    if (glsl.find("qm_v_FOG0") != std::string::npos)
        mask |= kVaryingFog;
    return mask;
}

template <class Interface>
HRESULT ShaderT<Interface>::GetDevice(IDirect3DDevice9** ppDevice)
{
    return Device::Hand(m_pDevice, ppDevice);
}
template class ShaderT<IDirect3DVertexShader9>;
template class ShaderT<IDirect3DPixelShader9>;

namespace {

// The block both wrappers read; DeviceBlock in Device.h mirrors it.
const char kDeviceBlock[] = R"(
layout(std140) uniform QmDevice {
    vec4 qm_pixelFix;   // xy: half-pixel offset in clip units, z: table fog reads depth instead of w
    vec4 qm_clipPlane;  // in Direct3D clip space
    vec4 qm_alphaTest;  // x: on, y: compare function, z: reference
    vec4 qm_fogMode;    // x: 0 off, 1 vertex, 2 linear, 3 exp, 4 exp2 (table); y: start, z: end, w: density
    vec4 qm_fogColor;
};
)";

std::string VertexWrapper(const WrapperKey& key)
{
    std::string text = "\nvoid main() {\n    qm_main();\n    vec4 p = gl_Position;\n";
    if (key.clipPlane)
        text += "    gl_ClipDistance[0] = dot(p, qm_clipPlane);\n";
    return text + R"(    p.xy += qm_pixelFix.xy * p.w;
    p.y = -p.y;
    p.z = 2.0 * p.z - p.w;
    gl_Position = p;
}
)";
}

// The test that passes a pixel, for Direct3D's compare functions LESS to GREATEREQUAL.
const char* AlphaCompare(uint8_t func)
{
    static const char* const kCompares[] = {"<", "==", "<=", ">", "!=", ">="};
    return func >= D3DCMP_LESS && func <= D3DCMP_GREATEREQUAL ? kCompares[func - D3DCMP_LESS] : nullptr;
}

std::string PixelWrapper(const WrapperKey& key, const char* vertexFog)
{
    std::string text = "\nvoid main() {\n    qm_main();\n";
    if (key.alphaFunc == D3DCMP_NEVER)
        text += "    discard;\n";
    else if (const char* compare = AlphaCompare(key.alphaFunc))
        text += std::string("    if (!(qm_out_COLOR0.a ") + compare + " qm_alphaTest.z)) discard;\n";
    if (key.fogMode == 1) {
        text += std::string("    float f = ") + vertexFog + ";\n";
    } else if (key.fogMode >= 2) {
        text += "    float d = qm_pixelFix.z > 0.5 ? gl_FragCoord.z : 1.0 / gl_FragCoord.w;\n";
        if (key.fogMode == 2)
            text += "    float f = (qm_fogMode.z - d) / (qm_fogMode.z - qm_fogMode.y);\n";
        else if (key.fogMode == 3)
            text += "    float f = exp(-d * qm_fogMode.w);\n";
        else
            text += "    float f = exp(-(d * qm_fogMode.w) * (d * qm_fogMode.w));\n";
    }
    if (key.fogMode)
        text += "    f = clamp(f, 0.0, 1.0);\n    qm_out_COLOR0.rgb = mix(qm_fogColor.rgb, qm_out_COLOR0.rgb, f);\n";
    return text + "}\n";
}

std::string RenameMain(const std::string& glsl)
{
    static const std::regex mainDecl(R"(\bvoid\s+main\s*\()");
    return std::regex_replace(glsl, mainDecl, "void qm_main(");
}

GLuint CompileStage(GLenum stage, const std::string& text)
{
    const GLuint shader = QMGL(glCreateShader(stage));
    const char* source = text.c_str();
    QMGL(glShaderSource(shader, 1, &source, nullptr));
    QMGL(glCompileShader(shader));
    GLint ok = GL_FALSE;
    QMGL(glGetShaderiv(shader, GL_COMPILE_STATUS, &ok));
    if (!ok) {
        char log[4096] = {};
        QMGL(glGetShaderInfoLog(shader, sizeof(log), nullptr, log));
        QmPlatformLog("Direct3D: %s shader does not compile: %s\n", stage == GL_VERTEX_SHADER ? "vertex" : "pixel",
                      log);
        QMGL(glDeleteShader(shader));
        return 0;
    }
    return shader;
}

} // namespace

LinkedProgram LinkProgram(GLState& gl, const std::string& vertexGlsl, const std::string& pixelGlsl, bool pixelReadsFog,
                          const WrapperKey& wrapper)
{
    const std::string vertexText = RenameMain(vertexGlsl) + kDeviceBlock + VertexWrapper(wrapper);
    const bool hasFogInput = pixelGlsl.find("qm_v_FOG0") != std::string::npos;
    std::string fogInput;
    if (pixelReadsFog && !hasFogInput)
        fogInput = "in vec4 qm_v_FOG0;\n";
    std::string pixelText = RenameMain(pixelGlsl) + fogInput + kDeviceBlock;
    if (pixelGlsl.find("qm_out_COLOR0") != std::string::npos) {
        pixelText += PixelWrapper(wrapper, pixelReadsFog || hasFogInput ? "qm_v_FOG0.x" : "1.0");
    } else {
        pixelText += "void main() { qm_main(); }\n";
    }

    const GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexText);
    const GLuint ps = vs ? CompileStage(GL_FRAGMENT_SHADER, pixelText) : 0;
    if (!vs || !ps) {
        if (vs)
            QMGL(glDeleteShader(vs));
        return {};
    }
    const GLuint program = QMGL(glCreateProgram());
    QMGL(glAttachShader(program, vs));
    QMGL(glAttachShader(program, ps));
    QMGL(glLinkProgram(program));
    QMGL(glDeleteShader(vs));
    QMGL(glDeleteShader(ps));
    GLint ok = GL_FALSE;
    QMGL(glGetProgramiv(program, GL_LINK_STATUS, &ok));
    if (!ok) {
        char log[4096] = {};
        QMGL(glGetProgramInfoLog(program, sizeof(log), nullptr, log));
        QmPlatformLog("Direct3D: shaders do not link: %s\n", log);
        QMGL(glDeleteProgram(program));
        return {};
    }
    LinkedProgram linked;
    linked.name = program;
    static const char* const kBlocks[] = {"QmVSConstants", "QmPSConstants", "QmVSIntBool", "QmPSIntBool",
                                          "QmFixed",       "QmDevice",      "QmTransform"};
    for (GLuint binding = 0; binding < 7; ++binding) {
        const GLuint index = QMGL(glGetUniformBlockIndex(program, kBlocks[binding]));
        if (index == GL_INVALID_INDEX)
            continue;
        QMGL(glUniformBlockBinding(program, index, binding));
        if (binding < kRegisterBlocks) {
            GLint bytes = 0;
            QMGL(glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &bytes));
            linked.blockBytes[binding] = static_cast<size_t>(bytes);
        }
    }
    // Sampler uniforms are program state, set once: sampler register N reads unit N.
    for (int unit = 0; unit < kMaxTextureUnits; ++unit) {
        const std::string name = "qm_s" + std::to_string(unit);
        const GLint location = QMGL(glGetUniformLocation(program, name.c_str()));
        if (location < 0)
            continue;
        gl.UseProgram(program);
        QMGL(glUniform1i(location, unit));
    }
    return linked;
}

} // namespace qmd3d9
