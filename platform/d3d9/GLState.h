// The state shadow: every GL state change of the device goes through here and
// reaches GL only when it differs from what GL already holds. Every GL call of
// the layer is counted (QMGL), so tests can see that nothing redundant leaks.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>

namespace qmd3d9 {

extern unsigned long long g_ullGLCalls;

// GL calls held back to be issued together (a device's draws, DrawQueue).
// Every other GL call of the layer issues them first, so GL receives all
// calls in the order they were made.
class HeldCalls {
public:
    virtual void Issue() = 0;

protected:
    ~HeldCalls() = default;
};
extern constinit thread_local HeldCalls* t_pHeldCalls;
inline void IssueHeldCalls()
{
    if (t_pHeldCalls) [[unlikely]]
        t_pHeldCalls->Issue();
}

#define QMGL(call) (::qmd3d9::IssueHeldCalls(), ++::qmd3d9::g_ullGLCalls, call)

constexpr int kMaxTextureUnits = 16; // sampler registers s0-s15
constexpr unsigned kUploadUnit = 16; // a unit of its own for uploads and read-backs
constexpr int kMaxAttributes = 16;

struct AttribPointer {
    GLuint buffer = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
    GLsizei stride = 0;
    uintptr_t offset = 0;
    bool integer = false;
    bool operator==(const AttribPointer&) const = default;
};

class GLState {
public:
    // Reads nothing back: called right after the context is made, when GL
    // holds its documented defaults.
    void SetDefaults();

    void Enable(GLenum cap, bool enable);
    void BlendFunc(GLenum srcRGB, GLenum dstRGB, GLenum srcA, GLenum dstA);
    void BlendEquation(GLenum rgb, GLenum alpha);
    void BlendColor(const std::array<float, 4>& color);
    void DepthFunc(GLenum func);
    void DepthMask(bool write);
    void ColorMask(unsigned mask);
    void CullFace(GLenum face);
    void StencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask);
    void StencilOp(GLenum face, GLenum fail, GLenum zfail, GLenum zpass);
    void StencilMask(GLuint mask);
    void PolygonMode(GLenum mode);
    void PolygonOffset(float factor, float units);
    void Viewport(GLint x, GLint y, GLsizei w, GLsizei h);
    void DepthRange(float nearZ, float farZ);
    void Scissor(GLint x, GLint y, GLsizei w, GLsizei h);
    void ClearColor(const std::array<float, 4>& color);
    void ClearDepth(float depth);
    void ClearStencil(GLint stencil);

    void UseProgram(GLuint program);
    void BindVertexArray(GLuint vao);
    void BindArrayBuffer(GLuint buffer);
    void BindElementBuffer(GLuint buffer);
    // The target buffer uploads go through, bound nowhere else.
    void BindCopyWriteBuffer(GLuint buffer);
    void BindUniformBuffer(GLuint index, GLuint buffer);
    void BindTexture(GLuint unit, GLenum target, GLuint texture);
    void BindSampler(GLuint unit, GLuint sampler);
    void BindDrawFramebuffer(GLuint fbo);
    void BindReadFramebuffer(GLuint fbo);
    void UnpackAlignment(GLint alignment);
    void PackAlignment(GLint alignment);

    void AttribPointerAt(GLuint location, const AttribPointer& pointer);
    void DisableAttrib(GLuint location);
    // A constant (0,0,0,1) for an attribute the layout does not supply.
    void AttribDefault(GLuint location);

    // Objects are about to be deleted: forget them so a new object reusing
    // the name is bound again.
    void ForgetBuffer(GLuint buffer);
    void ForgetTexture(GLuint texture);
    void ForgetFramebuffer(GLuint fbo);
    void ForgetProgram(GLuint program);

    GLuint ArrayBuffer() const { return m_arrayBuffer; }
    GLuint DrawFramebuffer() const { return m_drawFbo; }

private:
    void ActiveTexture(GLuint unit);
    int CapIndex(GLenum cap) const;

    std::array<bool, 8> m_caps{};
    std::array<GLenum, 4> m_blendFunc{};
    std::array<GLenum, 2> m_blendEq{};
    std::array<float, 4> m_blendColor{};
    GLenum m_depthFunc = GL_LESS;
    bool m_depthMask = true;
    unsigned m_colorMask = 0xF;
    GLenum m_cullFace = GL_BACK;
    struct StencilFace {
        GLenum func = GL_ALWAYS;
        GLint ref = 0;
        GLuint mask = ~0u;
        GLenum fail = GL_KEEP, zfail = GL_KEEP, zpass = GL_KEEP;
    };
    std::array<StencilFace, 2> m_stencil{};
    GLuint m_stencilMask = ~0u;
    GLenum m_polygonMode = GL_FILL;
    std::array<float, 2> m_polygonOffset{};
    std::array<GLint, 4> m_viewport{};
    std::array<float, 2> m_depthRange{0.f, 1.f};
    std::array<GLint, 4> m_scissor{};
    std::array<float, 4> m_clearColor{};
    float m_clearDepth = 1.f;
    GLint m_clearStencil = 0;

    GLuint m_program = 0;
    GLuint m_vao = 0;
    GLuint m_arrayBuffer = 0;
    GLuint m_elementBuffer = 0;
    GLuint m_copyWriteBuffer = 0;
    std::array<GLuint, 8> m_uniformBuffers{};
    GLuint m_activeUnit = 0;
    std::array<std::array<GLuint, 2>, kMaxTextureUnits + 1> m_textures{}; // 2D, cube
    std::array<GLuint, kMaxTextureUnits + 1> m_samplers{};
    GLuint m_drawFbo = 0;
    GLuint m_readFbo = 0;
    GLint m_unpackAlignment = 4;
    GLint m_packAlignment = 4;

    std::array<AttribPointer, kMaxAttributes> m_attribs{};
    std::array<bool, kMaxAttributes> m_attribEnabled{};
    std::array<bool, kMaxAttributes> m_attribDefault{};
};

} // namespace qmd3d9
