#include "GLState.h"

namespace qmd3d9 {

unsigned long long g_ullGLCalls = 0;
constinit thread_local HeldCalls* t_pHeldCalls = nullptr;

namespace {
const GLenum kCaps[] = {GL_BLEND,        GL_DEPTH_TEST,     GL_CULL_FACE,           GL_STENCIL_TEST,
                        GL_SCISSOR_TEST, GL_CLIP_DISTANCE0, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE};
}

void GLState::SetDefaults()
{
    *this = GLState();
    m_blendFunc = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
    m_blendEq = {GL_FUNC_ADD, GL_FUNC_ADD};
    m_attribDefault.fill(true); // GL's current attribute is (0,0,0,1)
}

int GLState::CapIndex(GLenum cap) const
{
    for (int i = 0; i < 8; ++i)
        if (kCaps[i] == cap)
            return i;
    return -1;
}

void GLState::Enable(GLenum cap, bool enable)
{
    const int index = CapIndex(cap);
    if (index < 0 || m_caps[index] == enable)
        return;
    m_caps[index] = enable;
    if (enable)
        QMGL(glEnable(cap));
    else
        QMGL(glDisable(cap));
}

void GLState::BlendFunc(GLenum srcRGB, GLenum dstRGB, GLenum srcA, GLenum dstA)
{
    const std::array<GLenum, 4> value{srcRGB, dstRGB, srcA, dstA};
    if (value == m_blendFunc)
        return;
    m_blendFunc = value;
    QMGL(glBlendFuncSeparate(srcRGB, dstRGB, srcA, dstA));
}

void GLState::BlendEquation(GLenum rgb, GLenum alpha)
{
    const std::array<GLenum, 2> value{rgb, alpha};
    if (value == m_blendEq)
        return;
    m_blendEq = value;
    QMGL(glBlendEquationSeparate(rgb, alpha));
}

void GLState::BlendColor(const std::array<float, 4>& color)
{
    if (color == m_blendColor)
        return;
    m_blendColor = color;
    QMGL(glBlendColor(color[0], color[1], color[2], color[3]));
}

void GLState::DepthFunc(GLenum func)
{
    if (func == m_depthFunc)
        return;
    m_depthFunc = func;
    QMGL(glDepthFunc(func));
}

void GLState::DepthMask(bool write)
{
    if (write == m_depthMask)
        return;
    m_depthMask = write;
    QMGL(glDepthMask(write ? GL_TRUE : GL_FALSE));
}

void GLState::ColorMask(unsigned mask)
{
    mask &= 0xF;
    if (mask == m_colorMask)
        return;
    m_colorMask = mask;
    QMGL(glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                     mask & 8 ? GL_TRUE : GL_FALSE));
}

void GLState::CullFace(GLenum face)
{
    if (face == m_cullFace)
        return;
    m_cullFace = face;
    QMGL(glCullFace(face));
}

void GLState::StencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask)
{
    StencilFace& s = m_stencil[face == GL_BACK ? 1 : 0];
    if (s.func == func && s.ref == ref && s.mask == mask)
        return;
    s.func = func;
    s.ref = ref;
    s.mask = mask;
    QMGL(glStencilFuncSeparate(face, func, ref, mask));
}

void GLState::StencilOp(GLenum face, GLenum fail, GLenum zfail, GLenum zpass)
{
    StencilFace& s = m_stencil[face == GL_BACK ? 1 : 0];
    if (s.fail == fail && s.zfail == zfail && s.zpass == zpass)
        return;
    s.fail = fail;
    s.zfail = zfail;
    s.zpass = zpass;
    QMGL(glStencilOpSeparate(face, fail, zfail, zpass));
}

void GLState::StencilMask(GLuint mask)
{
    if (mask == m_stencilMask)
        return;
    m_stencilMask = mask;
    QMGL(glStencilMask(mask));
}

void GLState::PolygonMode(GLenum mode)
{
    if (mode == m_polygonMode)
        return;
    m_polygonMode = mode;
    QMGL(glPolygonMode(GL_FRONT_AND_BACK, mode));
}

void GLState::PolygonOffset(float factor, float units)
{
    const std::array<float, 2> value{factor, units};
    if (value == m_polygonOffset)
        return;
    m_polygonOffset = value;
    QMGL(glPolygonOffset(factor, units));
}

void GLState::Viewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    const std::array<GLint, 4> value{x, y, w, h};
    if (value == m_viewport)
        return;
    m_viewport = value;
    QMGL(glViewport(x, y, w, h));
}

void GLState::DepthRange(float nearZ, float farZ)
{
    const std::array<float, 2> value{nearZ, farZ};
    if (value == m_depthRange)
        return;
    m_depthRange = value;
    QMGL(glDepthRange(nearZ, farZ));
}

void GLState::Scissor(GLint x, GLint y, GLsizei w, GLsizei h)
{
    const std::array<GLint, 4> value{x, y, w, h};
    if (value == m_scissor)
        return;
    m_scissor = value;
    QMGL(glScissor(x, y, w, h));
}

void GLState::ClearColor(const std::array<float, 4>& color)
{
    if (color == m_clearColor)
        return;
    m_clearColor = color;
    QMGL(glClearColor(color[0], color[1], color[2], color[3]));
}

void GLState::ClearDepth(float depth)
{
    if (depth == m_clearDepth)
        return;
    m_clearDepth = depth;
    QMGL(glClearDepth(depth));
}

void GLState::ClearStencil(GLint stencil)
{
    if (stencil == m_clearStencil)
        return;
    m_clearStencil = stencil;
    QMGL(glClearStencil(stencil));
}

void GLState::UseProgram(GLuint program)
{
    if (program == m_program)
        return;
    m_program = program;
    QMGL(glUseProgram(program));
}

void GLState::BindVertexArray(GLuint vao)
{
    if (vao == m_vao)
        return;
    m_vao = vao;
    QMGL(glBindVertexArray(vao));
}

void GLState::BindArrayBuffer(GLuint buffer)
{
    if (buffer == m_arrayBuffer)
        return;
    m_arrayBuffer = buffer;
    QMGL(glBindBuffer(GL_ARRAY_BUFFER, buffer));
}

void GLState::BindElementBuffer(GLuint buffer)
{
    if (buffer == m_elementBuffer)
        return;
    m_elementBuffer = buffer;
    QMGL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer));
}

void GLState::BindCopyWriteBuffer(GLuint buffer)
{
    if (buffer == m_copyWriteBuffer)
        return;
    m_copyWriteBuffer = buffer;
    QMGL(glBindBuffer(GL_COPY_WRITE_BUFFER, buffer));
}

void GLState::BindUniformBuffer(GLuint index, GLuint buffer)
{
    if (m_uniformBuffers[index] == buffer)
        return;
    m_uniformBuffers[index] = buffer;
    QMGL(glBindBufferBase(GL_UNIFORM_BUFFER, index, buffer));
}

void GLState::ActiveTexture(GLuint unit)
{
    if (unit == m_activeUnit)
        return;
    m_activeUnit = unit;
    QMGL(glActiveTexture(GL_TEXTURE0 + unit));
}

void GLState::BindTexture(GLuint unit, GLenum target, GLuint texture)
{
    GLuint& bound = m_textures[unit][target == GL_TEXTURE_CUBE_MAP ? 1 : 0];
    if (bound == texture)
        return;
    bound = texture;
    ActiveTexture(unit);
    QMGL(glBindTexture(target, texture));
}

void GLState::BindSampler(GLuint unit, GLuint sampler)
{
    if (m_samplers[unit] == sampler)
        return;
    m_samplers[unit] = sampler;
    QMGL(glBindSampler(unit, sampler));
}

void GLState::BindDrawFramebuffer(GLuint fbo)
{
    if (fbo == m_drawFbo)
        return;
    m_drawFbo = fbo;
    QMGL(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo));
}

void GLState::BindReadFramebuffer(GLuint fbo)
{
    if (fbo == m_readFbo)
        return;
    m_readFbo = fbo;
    QMGL(glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo));
}

void GLState::UnpackAlignment(GLint alignment)
{
    if (alignment == m_unpackAlignment)
        return;
    m_unpackAlignment = alignment;
    QMGL(glPixelStorei(GL_UNPACK_ALIGNMENT, alignment));
}

void GLState::PackAlignment(GLint alignment)
{
    if (alignment == m_packAlignment)
        return;
    m_packAlignment = alignment;
    QMGL(glPixelStorei(GL_PACK_ALIGNMENT, alignment));
}

void GLState::AttribPointerAt(GLuint location, const AttribPointer& pointer)
{
    if (!m_attribEnabled[location]) {
        m_attribEnabled[location] = true;
        QMGL(glEnableVertexAttribArray(location));
    }
    if (m_attribs[location] == pointer)
        return;
    m_attribs[location] = pointer;
    BindArrayBuffer(pointer.buffer);
    const void* offset = reinterpret_cast<const void*>(pointer.offset);
    if (pointer.integer)
        QMGL(glVertexAttribIPointer(location, pointer.size, pointer.type, pointer.stride, offset));
    else
        QMGL(glVertexAttribPointer(location, pointer.size, pointer.type, pointer.normalized, pointer.stride, offset));
}

void GLState::DisableAttrib(GLuint location)
{
    if (!m_attribEnabled[location])
        return;
    m_attribEnabled[location] = false;
    QMGL(glDisableVertexAttribArray(location));
}

void GLState::AttribDefault(GLuint location)
{
    DisableAttrib(location);
    if (m_attribDefault[location])
        return;
    m_attribDefault[location] = true;
    QMGL(glVertexAttrib4f(location, 0.f, 0.f, 0.f, 1.f));
}

void GLState::ForgetBuffer(GLuint buffer)
{
    if (m_arrayBuffer == buffer)
        m_arrayBuffer = 0;
    if (m_elementBuffer == buffer)
        m_elementBuffer = 0;
    if (m_copyWriteBuffer == buffer)
        m_copyWriteBuffer = 0;
    for (GLuint& bound : m_uniformBuffers)
        if (bound == buffer)
            bound = 0;
    for (AttribPointer& pointer : m_attribs)
        if (pointer.buffer == buffer)
            pointer = AttribPointer();
}

void GLState::ForgetTexture(GLuint texture)
{
    for (auto& unit : m_textures)
        for (GLuint& bound : unit)
            if (bound == texture)
                bound = 0;
}

void GLState::ForgetFramebuffer(GLuint fbo)
{
    if (m_drawFbo == fbo)
        m_drawFbo = 0;
    if (m_readFbo == fbo)
        m_readFbo = 0;
}

void GLState::ForgetProgram(GLuint program)
{
    if (m_program == program)
        m_program = 0;
}

} // namespace qmd3d9
