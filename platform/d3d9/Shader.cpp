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

const char kVertexWrapper[] = R"(
void main() {
    qm_main();
    vec4 p = gl_Position;
    gl_ClipDistance[0] = dot(p, qm_clipPlane);
    p.xy += qm_pixelFix.xy * p.w;
    p.y = -p.y;
    p.z = 2.0 * p.z - p.w;
    gl_Position = p;
}
)";

const char kPixelWrapper[] = R"(
bool qm_compare(int func, float a, float ref) {
    if (func == 1) return false;
    if (func == 2) return a < ref;
    if (func == 3) return a == ref;
    if (func == 4) return a <= ref;
    if (func == 5) return a > ref;
    if (func == 6) return a != ref;
    if (func == 7) return a >= ref;
    return true;
}
void main() {
    qm_main();
    if (qm_alphaTest.x > 0.5 && !qm_compare(int(qm_alphaTest.y), qm_out_COLOR0.a, qm_alphaTest.z)) discard;
    int mode = int(qm_fogMode.x);
    if (mode != 0) {
        float f = 1.0;
        if (mode == 1) {
            f = QM_VERTEX_FOG;
        } else {
            float d = qm_pixelFix.z > 0.5 ? gl_FragCoord.z : 1.0 / gl_FragCoord.w;
            if (mode == 2) f = (qm_fogMode.z - d) / (qm_fogMode.z - qm_fogMode.y);
            else if (mode == 3) f = exp(-d * qm_fogMode.w);
            else f = exp(-(d * qm_fogMode.w) * (d * qm_fogMode.w));
        }
        f = clamp(f, 0.0, 1.0);
        qm_out_COLOR0.rgb = mix(qm_fogColor.rgb, qm_out_COLOR0.rgb, f);
    }
}
)";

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

GLuint LinkProgram(GLState& gl, const std::string& vertexGlsl, const std::string& pixelGlsl, bool pixelReadsFog)
{
    const std::string vertexText = RenameMain(vertexGlsl) + kDeviceBlock + kVertexWrapper;
    std::string pixelWrapper = kPixelWrapper;
    const bool hasFogInput = pixelGlsl.find("qm_v_FOG0") != std::string::npos;
    std::string fogInput;
    if (pixelReadsFog && !hasFogInput)
        fogInput = "in vec4 qm_v_FOG0;\n";
    pixelWrapper.replace(pixelWrapper.find("QM_VERTEX_FOG"), 13, pixelReadsFog || hasFogInput ? "qm_v_FOG0.x" : "1.0");
    std::string pixelText = RenameMain(pixelGlsl) + fogInput + kDeviceBlock;
    if (pixelGlsl.find("qm_out_COLOR0") != std::string::npos) {
        pixelText += pixelWrapper;
    } else {
        pixelText += "void main() { qm_main(); }\n";
    }

    const GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexText);
    const GLuint ps = vs ? CompileStage(GL_FRAGMENT_SHADER, pixelText) : 0;
    if (!vs || !ps) {
        if (vs)
            QMGL(glDeleteShader(vs));
        return 0;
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
        return 0;
    }
    static const char* const kBlocks[] = {"QmVSConstants", "QmPSConstants", "QmVSIntBool",
                                          "QmPSIntBool",   "QmFixed",       "QmDevice"};
    for (GLuint binding = 0; binding < 6; ++binding) {
        const GLuint index = QMGL(glGetUniformBlockIndex(program, kBlocks[binding]));
        if (index != GL_INVALID_INDEX)
            QMGL(glUniformBlockBinding(program, index, binding));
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
    return program;
}

} // namespace qmd3d9
