// The draw path: Direct3D state to GL state (through the shadow), the program
// for the bound shaders or fixed-function key, uniform blocks, textures with
// their sampler objects, vertex attributes, and the draw itself.
#include "Buffers.h"
#include "Device.h"
#include "MathUtil.h"
#include "PlatformLog.h"
#include "Shader.h"
#include "Texture.h"
#include "VertexDeclaration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qmd3d9 {
namespace {

// Direct3D passes float states such as fog distances and depth bias as their bit pattern in a
// DWORD. Copying the bytes keeps the value: 0x3F800000 gives 1.0, where a plain cast would give
// 1065353216.
float AsFloat(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Both APIs number the eight comparisons in the same order, so the distance from "never" carries
// over: D3DCMP_LESSEQUAL (4) is 3 above D3DCMP_NEVER and becomes GL_NEVER + 3, which is GL_LEQUAL.
// A value outside the range passes everything.
GLenum CompareFunc(DWORD func)
{
    return (func >= D3DCMP_NEVER && func <= D3DCMP_ALWAYS) ? GL_NEVER + (func - D3DCMP_NEVER) : GL_ALWAYS;
}

// For the two BOTH* values this yields just the source half of the pair; DestFactor supplies the
// other. D3DBLEND_ONE and values not listed end in the default.
GLenum BlendFactor(DWORD blend)
{
    switch (blend) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
    case D3DBLEND_BOTHSRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
    case D3DBLEND_BOTHINVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

// The BOTH* source factors also fix the destination factor.
GLenum DestFactor(DWORD source, DWORD dest)
{
    if (source == D3DBLEND_BOTHSRCALPHA)
        return GL_ONE_MINUS_SRC_ALPHA;
    if (source == D3DBLEND_BOTHINVSRCALPHA)
        return GL_SRC_ALPHA;
    return BlendFactor(dest);
}

// D3DBLENDOP_ADD has no case of its own and takes the default, as does a state that holds no valid
// operation.
GLenum BlendOp(DWORD op)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// The names cross over between the APIs: Direct3D's INCRSAT stops at the maximum, which is
// GL_INCR, while its plain INCR wraps round, which is GL_INCR_WRAP. With 8 stencil bits, 255 stays
// 255 under the first and becomes 0 under the second.
GLenum StencilOp(DWORD op)
{
    switch (op) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

// A D3DCOLOR holds alpha in its top byte, then red, green and blue, while the output order is red,
// green, blue, alpha: 0x80FF0000 becomes 1, 0, 0, 0.502.
void ColorToFloats(D3DCOLOR color, float out[4])
{
    out[0] = ((color >> 16) & 0xFF) / 255.f;
    out[1] = ((color >> 8) & 0xFF) / 255.f;
    out[2] = (color & 0xFF) / 255.f;
    out[3] = (color >> 24) / 255.f;
}

void CopyColor(const D3DCOLORVALUE& color, float out[4])
{
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    out[3] = color.a;
}

// Triangle lists take the default. A type unknown to Direct3D would too, but VertexCount gives 0
// for it and the draw methods return before they ask for a mode.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

// Turns a primitive count into the number of vertices, or of indices for an indexed draw. Ten
// triangles need 30 as a list but 12 as a strip or fan, where each triangle after the first adds
// one vertex. The result 0 for an unknown type makes the callers skip the draw.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return primitives;
    case D3DPT_LINELIST:
        return primitives * 2;
    case D3DPT_LINESTRIP:
        return primitives + 1;
    case D3DPT_TRIANGLELIST:
        return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitives + 2;
    default:
        return 0;
    }
}

// D3DTADDRESS_WRAP and values not listed repeat the texture.
GLint AddressMode(DWORD mode)
{
    switch (mode) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

} // namespace

// The fixed-function chain ends at the first disabled stage, whatever the later ones hold:
// modulate, disable, add in stages 0 to 2 counts as one stage. If stage 0 is disabled the result
// is 0.
int Device::ActiveStages() const
{
    int stages = 0;
    while (stages < kStages && m_StageStates[stages][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        ++stages;
    return stages;
}

// Where a test or blending is off, its detailed settings are not sent, as GL does not read them
// then; they go out with the set-up that turns it on. The result depends on the bound depth
// surface and on target 0 as well as on render states, so PrepareDraw runs this again together
// with ApplyFramebuffer when the targets are marked dirty.
void Device::ApplyRasterState()
{
    const auto& rs = m_RenderStates;
    // Y is passed on without being mirrored against the target's height, because the image is
    // drawn upside down in GL's terms. The scissor rectangle below follows the same rule.
    m_GL.Viewport(static_cast<GLint>(m_Viewport.X), static_cast<GLint>(m_Viewport.Y),
                  static_cast<GLsizei>(m_Viewport.Width), static_cast<GLsizei>(m_Viewport.Height));
    m_GL.DepthRange(m_Viewport.MinZ, m_Viewport.MaxZ);

    // Without a depth surface the test is off whatever the render state says. GL writes no depth
    // while the test is off, so the depth mask needs no update in that case.
    const bool depth = m_pDepthStencil && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    m_GL.Enable(GL_DEPTH_TEST, depth);
    if (depth) {
        m_GL.DepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
        m_GL.DepthMask(rs[D3DRS_ZWRITEENABLE] != FALSE);
    }

    const bool blend = rs[D3DRS_ALPHABLENDENABLE] != FALSE;
    m_GL.Enable(GL_BLEND, blend);
    if (blend) {
        const DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
        // Unless separate alpha blending is on, alpha uses the colour factors and the colour
        // operation; the alpha states may then hold anything.
        const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != FALSE;
        const DWORD srcA = separate ? rs[D3DRS_SRCBLENDALPHA] : src;
        const DWORD dstA = separate ? rs[D3DRS_DESTBLENDALPHA] : dst;
        m_GL.BlendFunc(BlendFactor(src), DestFactor(src, dst), BlendFactor(srcA), DestFactor(srcA, dstA));
        m_GL.BlendEquation(BlendOp(rs[D3DRS_BLENDOP]), BlendOp(separate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP]));
        float factor[4];
        ColorToFloats(rs[D3DRS_BLENDFACTOR], factor);
        m_GL.BlendColor({factor[0], factor[1], factor[2], factor[3]});
    }

    // Direct3D's front faces are clockwise on screen; drawn upside down they
    // are GL's counter-clockwise (front) ones.
    const DWORD cull = rs[D3DRS_CULLMODE];
    m_GL.Enable(GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW);
    if (cull == D3DCULL_CW)
        m_GL.CullFace(GL_FRONT);
    if (cull == D3DCULL_CCW)
        m_GL.CullFace(GL_BACK);

    const DWORD fill = rs[D3DRS_FILLMODE];
    m_GL.PolygonMode(fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    // A target without alpha (X8R8G8B8, ...) keeps alpha 1, as Direct3D reads it.
    const bool keepAlpha = m_RenderTargets[0] && m_RenderTargets[0]->Format().swizzle[3] == GL_ONE;
    // The write mask has red, green, blue and alpha in bits 0 to 3, so a full mask of 0xF becomes
    // 0x7 for a target that must keep its alpha. Target 0's format decides this.
    m_GL.ColorMask(keepAlpha ? rs[D3DRS_COLORWRITEENABLE] & 0x7 : rs[D3DRS_COLORWRITEENABLE]);

    // Stencil testing needs a depth surface whose GL format really has stencil bits; with a
    // depth-only format the enabled render state has no effect.
    const bool stencil =
        rs[D3DRS_STENCILENABLE] != FALSE && m_pDepthStencil && m_pDepthStencil->Format().glFormat == GL_DEPTH_STENCIL;
    m_GL.Enable(GL_STENCIL_TEST, stencil);
    if (stencil) {
        const GLint ref = static_cast<GLint>(rs[D3DRS_STENCILREF] & 0xFF);
        const GLuint mask = rs[D3DRS_STENCILMASK];
        // Direct3D's CCW states describe counter-clockwise faces, which are GL's back faces here.
        // With two-sided mode off, the back face repeats the front's settings, so both windings
        // behave alike. Reference, read mask and write mask are shared by both faces.
        const bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != FALSE;
        m_GL.StencilFunc(GL_FRONT, CompareFunc(rs[D3DRS_STENCILFUNC]), ref, mask);
        m_GL.StencilOp(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                       StencilOp(rs[D3DRS_STENCILPASS]));
        m_GL.StencilFunc(GL_BACK, CompareFunc(rs[twoSided ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]), ref, mask);
        m_GL.StencilOp(GL_BACK, StencilOp(rs[twoSided ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
                       StencilOp(rs[twoSided ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
                       StencilOp(rs[twoSided ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
        m_GL.StencilMask(rs[D3DRS_STENCILWRITEMASK]);
    }

    const bool scissor = rs[D3DRS_SCISSORTESTENABLE] != FALSE;
    m_GL.Enable(GL_SCISSOR_TEST, scissor);
    // The rectangle is kept as edges while GL wants a size: left 10 and right 110 give a width of
    // 100.
    if (scissor)
        m_GL.Scissor(m_Scissor.left, m_Scissor.top, m_Scissor.right - m_Scissor.left, m_Scissor.bottom - m_Scissor.top);

    // Direct3D's bias is in depth units; GL's units are the smallest step.
    const float bias = AsFloat(rs[D3DRS_DEPTHBIAS]);
    // Either kind of bias is enough to turn the offset on. It is enabled for lines as well as
    // filled polygons so that wireframe mode is shifted too.
    const float slope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    const bool offset = bias != 0.f || slope != 0.f;
    m_GL.Enable(GL_POLYGON_OFFSET_FILL, offset);
    m_GL.Enable(GL_POLYGON_OFFSET_LINE, offset);
    if (offset) {
        // A bias given as a fraction of the depth range is multiplied by the number of steps in
        // that range: 0.0001 is about 6.6 steps at 16 bits and about 1678 at 24. Formats other
        // than D16 are counted as 24 bit.
        const float steps = (m_pDepthStencil && m_pDepthStencil->Format().format == D3DFMT_D16) ? 65535.f : 16777215.f;
        m_GL.PolygonOffset(slope, bias * steps);
    }
}

// Gathers the states that change the text of a generated vertex shader; values such as matrices,
// light colours and material go through the uniform blocks instead. Fields that do not apply stay
// zero, so states without effect do not lead to another program: with lighting off, for example,
// the material sources are not looked at.
FFVertexKey Device::MakeVertexKey(const VertexDeclaration& decl) const
{
    const auto& rs = m_RenderStates;
    FFVertexKey key{};
    key.preTransformed = decl.PreTransformed();
    key.hasNormal = decl.Has(D3DDECLUSAGE_NORMAL);
    key.hasColor0 = decl.Has(D3DDECLUSAGE_COLOR, 0);
    key.hasColor1 = decl.Has(D3DDECLUSAGE_COLOR, 1);
    // Pretransformed vertices arrive in screen space, so they are neither lit nor given vertex fog
    // or generated coordinates, whatever the states ask for.
    key.lighting = rs[D3DRS_LIGHTING] && !key.preTransformed;
    // Generated reflection and camera-space normal coordinates read these with lighting off too.
    key.normalize = rs[D3DRS_NORMALIZENORMALS] != FALSE;
    key.localViewer = rs[D3DRS_LOCALVIEWER] != FALSE;
    if (key.lighting) {
        key.specular = rs[D3DRS_SPECULARENABLE] != FALSE;
        // Gives 0 for the material's own colour, 1 for the first vertex colour and 2 for the
        // second. A state naming a colour that the declaration lacks falls back to 0, so the
        // generated shader does not read an attribute the vertices do not have.
        auto source = [&](D3DRENDERSTATETYPE state) -> uint8_t {
            if (!rs[D3DRS_COLORVERTEX])
                return 0;
            const DWORD value = rs[state];
            if (value == D3DMCS_COLOR1 && key.hasColor0)
                return 1;
            if (value == D3DMCS_COLOR2 && key.hasColor1)
                return 2;
            return 0;
        };
        key.diffuseSource = source(D3DRS_DIFFUSEMATERIALSOURCE);
        key.ambientSource = source(D3DRS_AMBIENTMATERIALSOURCE);
        key.specularSource = source(D3DRS_SPECULARMATERIALSOURCE);
        key.emissiveSource = source(D3DRS_EMISSIVEMATERIALSOURCE);
        // Slots go to enabled lights in ascending index, as m_Lights is a sorted map: enabled
        // lights 3 and 7 take slots 0 and 1. ApplyFixedBlock fills its arrays by the same rule,
        // and the two must agree or a light would be computed with another one's type. Enabled
        // lights beyond kLights are dropped in both places.
        int slot = 0;
        for (const auto& [index, light] : m_Lights)
            if (light.enabled && slot < kLights)
                key.lightTypes[slot++] = static_cast<uint8_t>(light.light.Type);
    }
    // Vertex fog counts just when table fog is off, since table fog takes precedence. Range fog is
    // recorded only together with a vertex fog mode.
    if (rs[D3DRS_FOGENABLE] && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE && !key.preTransformed) {
        key.fogMode = static_cast<uint8_t>(rs[D3DRS_FOGVERTEXMODE]);
        key.rangeFog = key.fogMode && rs[D3DRS_RANGEFOGENABLE];
    }
    // Interpolation must match across the stages, so a shader half keeps it smooth.
    key.flat = !m_pPixelShader && rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    // A pixel shader may read any of the coordinate sets and ignores the stage operations, so with
    // one bound all kStages sets are written.
    key.stages = static_cast<uint8_t>(m_pPixelShader ? kStages : ActiveStages());
    for (int i = 0; i < key.stages; ++i) {
        const auto& ss = m_StageStates[i];
        FFVertexKey::Stage& stage = key.stage[i];
        // The state packs two things: the low bits name the coordinate set and bits 16 to 19 the
        // way to generate coordinates. 0x00020001 gives source 1 and generate 2, the camera-space
        // position.
        stage.source = static_cast<uint8_t>(ss[D3DTSS_TEXCOORDINDEX] & 7);
        stage.generate = key.preTransformed ? 0 : static_cast<uint8_t>((ss[D3DTSS_TEXCOORDINDEX] >> 16) & 0xF);
        stage.inputSize = static_cast<uint8_t>(decl.TexCoordSize(stage.source));
        // The low byte keeps the number of coordinates to transform and cuts off D3DTTFF_PROJECTED
        // (256), which MakePixelKey handles.
        stage.transform = static_cast<uint8_t>(ss[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF);
    }
    return key;
}

// The varyings are part of the key because the pixel half is generated to fit the outputs of its
// vertex half: the same stage states behind another vertex shader may need another text.
FFPixelKey Device::MakePixelKey(unsigned varyings) const
{
    FFPixelKey key{};
    key.stages = static_cast<uint8_t>(ActiveStages());
    key.specular = m_RenderStates[D3DRS_SPECULARENABLE] != FALSE;
    key.varyings = static_cast<uint16_t>(varyings);
    key.flat = !m_pVertexShader && m_RenderStates[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    for (int i = 0; i < key.stages; ++i) {
        const auto& ss = m_StageStates[i];
        FFPixelKey::Stage& stage = key.stage[i];
        stage.colorOp = static_cast<uint8_t>(ss[D3DTSS_COLOROP]);
        stage.colorArg0 = static_cast<uint8_t>(ss[D3DTSS_COLORARG0]);
        stage.colorArg1 = static_cast<uint8_t>(ss[D3DTSS_COLORARG1]);
        stage.colorArg2 = static_cast<uint8_t>(ss[D3DTSS_COLORARG2]);
        stage.alphaOp = static_cast<uint8_t>(ss[D3DTSS_ALPHAOP]);
        stage.alphaArg0 = static_cast<uint8_t>(ss[D3DTSS_ALPHAARG0]);
        stage.alphaArg1 = static_cast<uint8_t>(ss[D3DTSS_ALPHAARG1]);
        stage.alphaArg2 = static_cast<uint8_t>(ss[D3DTSS_ALPHAARG2]);
        stage.resultTemp = ss[D3DTSS_RESULTARG] == D3DTA_TEMP;
        // The sampler's type is fixed in the GLSL text, so the key tells a stage without texture
        // (0) from a 2D (1) and a cube texture (2).
        if (const TextureGL* texture = m_TexturesGL[i])
            stage.textureType = texture->m_Target == GL_TEXTURE_CUBE_MAP ? 2 : 1;
        const DWORD flags = ss[D3DTSS_TEXTURETRANSFORMFLAGS];
        if (flags & D3DTTFF_PROJECTED) {
            // A projected lookup divides by the last coordinate in use, stored as its zero-based
            // index: a count of 3 gives 2, the third coordinate. Other counts leave 0, meaning no
            // division.
            const DWORD count = flags & 0xFF;
            if (count >= 2 && count <= 4)
                stage.projectDivisor = static_cast<uint8_t>(count - 1);
        }
    }
    return key;
}

// Chooses the vertex half first, because its varyings go into the key of a generated pixel half,
// and then looks up the program for both halves and the wrapper bits. A program that fails to
// build is stored too, with the name 0, so later draws with the same key neither build it nor log
// it again. False means that nothing can be drawn with this combination.
bool Device::ApplyProgram()
{
    uint64_t vertexId, pixelId;
    const std::string* vertexText;
    const std::string* pixelText;
    unsigned varyings;
    m_bFixedVertex = !m_pVertexShader;
    if (m_pVertexShader) {
        vertexId = m_pVertexShader->m_Id;
        vertexText = &m_pVertexShader->m_Glsl;
        varyings = m_pVertexShader->m_uVaryings;
    } else {
        const FFVertexKey key = MakeVertexKey(*m_pDeclaration);
        const bool normals = key.hasNormal && !key.preTransformed;
        // While no program read the normal matrix, ApplyTransformBlock left it at zero. Moving to
        // one that does read it makes the block stale, although no matrix was set.
        if (normals && !m_bNormalsRead)
            m_bTransformsValid = false;
        m_bNormalsRead = normals;
        auto it = m_VertexKeys.find(key);
        if (it == m_VertexKeys.end()) {
            // Generated halves draw their ids from the counter that shaders use as well, so a
            // generated half and an application's shader cannot share a key in m_Programs.
            it = m_VertexKeys.emplace(key, m_uNextShaderId++).first;
            m_GeneratedText[it->second] = GenerateVertexShader(key);
        }
        vertexId = it->second;
        // This pointer outlives the insertion of the pixel half's text below: an unordered_map may
        // rehash when it grows, but its elements stay where they are.
        vertexText = &m_GeneratedText[vertexId];
        // A generated vertex half is taken to supply both colours, fog and one coordinate set per
        // stage; two stages set the bit of kVaryingTexCoord0 and the one above it.
        varyings = kVaryingColor0 | kVaryingColor1 | kVaryingFog;
        for (int i = 0; i < key.stages; ++i)
            varyings |= kVaryingTexCoord0 << i;
    }
    if (m_pPixelShader) {
        pixelId = m_pPixelShader->m_Id;
        pixelText = &m_pPixelShader->m_Glsl;
    } else {
        const FFPixelKey key = MakePixelKey(varyings);
        auto it = m_PixelKeys.find(key);
        if (it == m_PixelKeys.end()) {
            it = m_PixelKeys.emplace(key, m_uNextShaderId++).first;
            m_GeneratedText[it->second] = GeneratePixelShader(key);
        }
        pixelId = it->second;
        pixelText = &m_GeneratedText[pixelId];
    }
    // MakeWrapperKey reads m_bFixedVertex, so this has to follow its assignment at the top.
    m_Wrapper = MakeWrapperKey(m_pDeclaration->PreTransformed());
    const auto key = std::make_tuple(vertexId, pixelId, m_Wrapper.Bits());
    auto it = m_Programs.find(key);
    if (it == m_Programs.end()) {
        const LinkedProgram program =
            LinkProgram(m_GL, *vertexText, *pixelText, (varyings & kVaryingFog) != 0, m_Wrapper);
        if (!program.name)
            QmPlatformLog("Direct3D: draws with the %s vertex half %llu and the %s pixel half %llu fail: their program "
                          "does not build\n",
                          m_pVertexShader ? "shader" : "fixed-function", static_cast<unsigned long long>(vertexId),
                          m_pPixelShader ? "shader" : "fixed-function", static_cast<unsigned long long>(pixelId));
        it = m_Programs.emplace(key, program).first;
    }
    if (!it->second.name)
        return false;
    // The address stays good while more programs are added, since std::map does not move its
    // entries.
    m_pProgram = &it->second;
    m_GL.UseProgram(it->second.name);
    return true;
}

// Picks the clip, alpha test and fog variants of the code wrapped round both halves. ApplyProgram
// stores the result in m_Wrapper, from where ApplyDeviceBlock takes it, so the uniform values and
// the program's code follow the same decision.
WrapperKey Device::MakeWrapperKey(bool preTransformed) const
{
    const auto& rs = m_RenderStates;
    WrapperKey key;
    // Bit 0 stands for clip plane 0, the one plane that is passed on to the shaders.
    key.clipPlane = (rs[D3DRS_CLIPPLANEENABLE] & 1) && !preTransformed;
    // An alpha test that passes every pixel is no test.
    const DWORD func = rs[D3DRS_ALPHAFUNC];
    if (rs[D3DRS_ALPHATESTENABLE] && func >= D3DCMP_NEVER && func < D3DCMP_ALWAYS)
        key.alphaFunc = static_cast<uint8_t>(func);
    // Pixel shaders from model 3 on compute fog themselves, so no fog is added to their result.
    const bool shaderModel3 = m_pPixelShader && D3DSHADER_VERSION_MAJOR(m_pPixelShader->m_dwVersion) >= 3;
    if (rs[D3DRS_FOGENABLE] && !shaderModel3) {
        // Table fog wins over vertex fog, except for pretransformed vertices, where the table mode
        // is ignored. Mode 1 takes the fog factor from the vertex half and is chosen if there is a
        // vertex shader, a vertex fog mode or a second vertex colour. With none of these, fog
        // stays off although it is enabled.
        const DWORD table = preTransformed ? static_cast<DWORD>(D3DFOG_NONE) : rs[D3DRS_FOGTABLEMODE];
        if (table == D3DFOG_LINEAR)
            key.fogMode = 2;
        else if (table == D3DFOG_EXP)
            key.fogMode = 3;
        else if (table == D3DFOG_EXP2)
            key.fogMode = 4;
        else if (!m_bFixedVertex || rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE ||
                 m_pDeclaration->Has(D3DDECLUSAGE_COLOR, 1))
            key.fogMode = 1;
    }
    return key;
}

// Two checks save work here: the valid flag avoids computing the matrices again, and
// m_SentTransforms avoids sending a result equal to what GL already holds.
void Device::ApplyTransformBlock()
{
    if (m_bTransformsValid)
        return;
    TransformBlock b;
    // Direct3D multiplies row vectors from the left, so the matrices are chained in the order a
    // vertex passes them: world, view, projection. Swapping the factors would give another
    // transform.
    const D3DMATRIX worldView = Multiply(m_World[0], m_View);
    const D3DMATRIX wvp = Multiply(worldView, m_Projection);
    // Row-major Direct3D matrices read as column-major GLSL ones give M * v == v * M.
    std::memcpy(b.worldViewProjection, &wvp, 64);
    std::memcpy(b.worldView, &worldView, 64);
    // Only vertices with normals need the inverse, which costs more than the rest.
    if (m_bNormalsRead) {
        D3DMATRIX inverse;
        Invert(worldView, inverse);
        // Normals need the inverse transpose to stay perpendicular to a surface under uneven
        // scaling: a world matrix that doubles x halves the x part of a normal.
        const D3DMATRIX normal = Transpose(inverse);
        std::memcpy(b.normalMatrix, &normal, 64);
    } else {
        // The block is declared without an initialiser and Take compares it byte by byte, so an
        // unused matrix needs a fixed content. Stray bytes would make equal blocks look different
        // and send them again.
        std::memset(b.normalMatrix, 0, 64);
    }
    m_bTransformsValid = true;
    if (m_SentTransforms.Take(b))
        UploadUniformBlock(m_uTransformBuffer, sizeof(b), &b);
}

// Runs for draws in which at least one half is generated. The transforms have their own valid flag
// and are checked first, so a moved matrix is sent even when lights, material and the rest still
// stand and the method returns early.
void Device::ApplyFixedBlock()
{
    ApplyTransformBlock();
    if (m_bFixedBlockValid)
        return;
    FixedBlock& b = m_FixedBlock;
    for (int i = 0; i < kStages; ++i)
        std::memcpy(b.textureMatrix[i], &m_TextureMatrices[i], 64);
    // One call clears seven arrays of kLights vectors: position, direction, diffuse, specular,
    // ambient, attenuation and spot. It relies on them lying next to each other in FixedBlock,
    // starting with lightPosition; moving or adding a member there must be matched here. Clearing
    // keeps values of lights that were since disabled out of the block.
    std::memset(b.lightPosition, 0, sizeof(float) * kLights * 4 * 7);
    int slot = 0;
    for (const auto& [index, entry] : m_Lights) {
        if (!entry.enabled || slot >= kLights)
            continue;
        const D3DLIGHT9& light = entry.light;
        // Lights are given in world space and moved to view space. The fourth component is 1 for a
        // position, so that the view's translation applies, and 0 for a direction, which may be
        // turned but not shifted.
        const float position[4] = {light.Position.x, light.Position.y, light.Position.z, 1.f};
        const float direction[4] = {light.Direction.x, light.Direction.y, light.Direction.z, 0.f};
        TransformRow(position, m_View, b.lightPosition[slot]);
        TransformRow(direction, m_View, b.lightDirection[slot]);
        float* d = b.lightDirection[slot];
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A direction of length zero is left as it is, since dividing by it would put NaNs in the
        // block.
        if (length > 0.f)
            for (int k = 0; k < 3; ++k)
                d[k] /= length;
        CopyColor(light.Diffuse, b.lightDiffuse[slot]);
        CopyColor(light.Specular, b.lightSpecular[slot]);
        CopyColor(light.Ambient, b.lightAmbient[slot]);
        // The light's range rides in the fourth component, behind the three attenuation factors.
        const float attenuation[4] = {light.Attenuation0, light.Attenuation1, light.Attenuation2, light.Range};
        std::memcpy(b.lightAttenuation[slot], attenuation, 16);
        // Theta and Phi are full cone angles, so the cosine of half of each is what an angle from
        // the axis is compared with: a Phi of 90 degrees gives cos 45, about 0.707. Working them
        // out here saves doing it per vertex.
        const float spot[4] = {std::cos(light.Theta / 2.f), std::cos(light.Phi / 2.f), light.Falloff, 0.f};
        std::memcpy(b.lightSpot[slot], spot, 16);
        ++slot;
    }
    CopyColor(m_Material.Diffuse, b.materialDiffuse);
    CopyColor(m_Material.Ambient, b.materialAmbient);
    CopyColor(m_Material.Specular, b.materialSpecular);
    CopyColor(m_Material.Emissive, b.materialEmissive);
    b.materialPower[0] = m_Material.Power;
    ColorToFloats(m_RenderStates[D3DRS_AMBIENT], b.globalAmbient);
    b.fogParams[0] = AsFloat(m_RenderStates[D3DRS_FOGSTART]);
    b.fogParams[1] = AsFloat(m_RenderStates[D3DRS_FOGEND]);
    b.fogParams[2] = AsFloat(m_RenderStates[D3DRS_FOGDENSITY]);
    ColorToFloats(m_RenderStates[D3DRS_TEXTUREFACTOR], b.textureFactor);
    b.viewport[0] = static_cast<float>(m_Viewport.X);
    b.viewport[1] = static_cast<float>(m_Viewport.Y);
    b.viewport[2] = static_cast<float>(m_Viewport.Width);
    b.viewport[3] = static_cast<float>(m_Viewport.Height);
    m_bFixedBlockValid = true;
    if (m_SentFixedBlock.Take(b))
        UploadUniformBlock(m_uFixedBuffer, sizeof(b), &b);
}

// Must follow ApplyProgram, because it reads m_Wrapper and m_bFixedVertex. The block starts
// zeroed, so parts that are switched off compare equal from one set-up to the next and do not
// cause an upload.
void Device::ApplyDeviceBlock()
{
    const auto& rs = m_RenderStates;
    DeviceBlock b{};
    // Clip space is 2 units wide, so on a 640 pixel viewport one pixel is 2/640 and this value,
    // 1/640, is half a pixel. The y value has the opposite sign.
    b.pixelFix[0] = 1.f / static_cast<float>(m_Viewport.Width);
    b.pixelFix[1] = -1.f / static_cast<float>(m_Viewport.Height);
    // Table fog reads depth for projections that are not "w-friendly".
    b.pixelFix[2] = (m_bFixedVertex && m_Projection._34 == 0.f) ? 1.f : 0.f;
    const bool clip = m_Wrapper.clipPlane;
    // The switch and the wrapper's code hang on the same flag. GL leaves clipping undefined when a
    // clip distance is enabled but the shader does not write it.
    m_GL.Enable(GL_CLIP_DISTANCE0, clip);
    if (clip) {
        if (m_bFixedVertex) {
            // A world-space plane p becomes inverse(view * projection) * p in clip space.
            D3DMATRIX inverse;
            Invert(Multiply(m_View, m_Projection), inverse);
            for (int j = 0; j < 4; ++j)
                b.clipPlane[j] = inverse.m[j][0] * m_ClipPlanes[0][0] + inverse.m[j][1] * m_ClipPlanes[0][1] +
                                 inverse.m[j][2] * m_ClipPlanes[0][2] + inverse.m[j][3] * m_ClipPlanes[0][3];
        } else {
            // With a vertex shader bound, Direct3D takes clip planes as already given in clip
            // space, so the plane is used unchanged.
            std::memcpy(b.clipPlane, m_ClipPlanes[0].data(), 16);
        }
    }
    if (rs[D3DRS_ALPHATESTENABLE]) {
        b.alphaTest[0] = 1.f;
        b.alphaTest[1] = static_cast<float>(rs[D3DRS_ALPHAFUNC]);
        // Only the low byte of the reference counts, scaled to the 0 to 1 range of a shader's
        // alpha: 128 becomes about 0.502.
        b.alphaTest[2] = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.f;
    }
    if (rs[D3DRS_FOGENABLE]) {
        // The mode comes from the wrapper key rather than from the render states, so it is 0 here
        // when fog is enabled but a model 3 pixel shader is bound.
        b.fogMode[0] = m_Wrapper.fogMode;
        b.fogMode[1] = AsFloat(rs[D3DRS_FOGSTART]);
        b.fogMode[2] = AsFloat(rs[D3DRS_FOGEND]);
        b.fogMode[3] = AsFloat(rs[D3DRS_FOGDENSITY]);
        ColorToFloats(rs[D3DRS_FOGCOLOR], b.fogColor);
    }
    if (m_SentDeviceBlock.Take(b))
        UploadUniformBlock(m_uDeviceBuffer, sizeof(b), &b);
}

void Device::UploadUniformBlock(GLuint buffer, size_t bytes, const void* data)
{
    // Constants change between draws. Writing into the store the queued
    // draws still read would make GL finish them first (a software
    // rasteriser then draws one call at a time); a fresh store each time
    // lets them queue. Held with the draws that read it.
    m_Draws.Upload(buffer, data, bytes);
}

void Device::ApplyConstants()
{
    // Only the registers the program reads: a software rasteriser copies
    // what is bound for every draw, and most shaders read a few of the 256.
    RegisterFile* const files[kRegisterBlocks] = {&m_VSFloat, &m_PSFloat, &m_VSIntBool, &m_PSIntBool};
    // The position in the files array is also the index into the program's blockBytes, so both
    // must keep the same order.
    for (int block = 0; block < kRegisterBlocks; ++block) {
        RegisterFile& file = *files[block];
        const size_t whole = file.data.size() * sizeof(float);
        // Clamped to the size of the register file, so that the upload does not read past its
        // data. Without a program the whole file counts as needed.
        const size_t needed = m_pProgram ? std::min(m_pProgram->blockBytes[block], whole) : whole;
        // An upload replaces the buffer's whole store, so it runs from register 0 rather than
        // adding the part that was absent. If 64 bytes are held and a program reads 160, all 160
        // are sent; a later program that reads 64 then sends nothing, as long as the file still
        // counts 160 as uploaded.
        if (file.uploadedBytes >= needed)
            continue;
        UploadUniformBlock(file.buffer, needed, file.data.data());
        file.uploadedBytes = needed;
    }
}

// Looks in three places, cheapest first: the sampler this unit used last, the objects already made
// for any unit, and finally a new object. Units with equal states therefore share one sampler
// object.
GLuint Device::SamplerFor(DWORD unit)
{
    const auto& s = m_SamplerStates[unit];
    const SamplerFields fields = {s[D3DSAMP_ADDRESSU],     s[D3DSAMP_ADDRESSV],      s[D3DSAMP_ADDRESSW],
                                  s[D3DSAMP_BORDERCOLOR],  s[D3DSAMP_MAGFILTER],     s[D3DSAMP_MINFILTER],
                                  s[D3DSAMP_MIPFILTER],    s[D3DSAMP_MIPMAPLODBIAS], s[D3DSAMP_MAXMIPLEVEL],
                                  s[D3DSAMP_MAXANISOTROPY]};
    // A unit mostly keeps its sampler states from draw to draw.
    UnitSampler& last = m_UnitSamplers[unit];
    // The sampler name is tested as well, because a unit that was not used yet holds all-zero
    // fields, which could equal real states.
    if (last.sampler && last.fields == fields)
        return last.sampler;
    uint64_t key = 1469598103934665603ull;
    // Folds the ten fields into one key, low byte first. The order counts, so wrap in U with clamp
    // in V and the reverse lead to different keys.
    for (DWORD field : fields)
        for (int shift = 0; shift < 32; shift += 8)
            key = (key ^ ((field >> shift) & 0xFF)) * 1099511628211ull;
    auto it = m_SamplerObjects.find(key);
    if (it != m_SamplerObjects.end()) {
        last = {fields, it->second};
        return it->second;
    }
    GLuint sampler = 0;
    QMGL(glGenSamplers(1, &sampler));
    QMGL(glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(s[D3DSAMP_ADDRESSU])));
    QMGL(glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(s[D3DSAMP_ADDRESSV])));
    QMGL(glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(s[D3DSAMP_ADDRESSW])));
    // Compared with >= because D3DTEXF_ANISOTROPIC lies above D3DTEXF_LINEAR and has to filter at
    // least linearly.
    const bool linearMag = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
    const bool linearMin = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    // GL puts the filter inside a level and the one between levels into a single value. Linear
    // minification with point mip filtering, for instance, becomes GL_LINEAR_MIPMAP_NEAREST. With
    // no mip filter the plain value stays and GL reads the base level alone.
    GLint minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    QMGL(glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST));
    QMGL(glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter));
    float border[4];
    ColorToFloats(s[D3DSAMP_BORDERCOLOR], border);
    QMGL(glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border));
    QMGL(glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(s[D3DSAMP_MIPMAPLODBIAS])));
    // The most detailed level Direct3D may use is GL's smallest level of detail.
    QMGL(glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(s[D3DSAMP_MAXMIPLEVEL])));
    // Either filter may ask for anisotropy, as GL has one setting for both. A maximum of 1 is the
    // same as none, and without the extension the linear filters set above remain.
    if ((s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC) &&
        s[D3DSAMP_MAXANISOTROPY] > 1 && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
        QMGL(glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(s[D3DSAMP_MAXANISOTROPY])));
    m_SamplerObjects.emplace(key, sampler);
    last = {fields, sampler};
    return sampler;
}

// Goes through all units, including empty ones: a texture that was taken away has to be unbound
// too. An empty unit is cleared for both targets, because it may have held a 2D or a cube texture
// before.
void Device::ApplyTextures()
{
    for (int unit = 0; unit < kMaxTextureUnits; ++unit) {
        const TextureGL* texture = m_TexturesGL[unit];
        if (!texture || !texture->m_uTexture) {
            m_GL.BindTexture(unit, GL_TEXTURE_2D, 0);
            m_GL.BindTexture(unit, GL_TEXTURE_CUBE_MAP, 0);
            continue;
        }
        m_GL.BindTexture(unit, texture->m_Target, texture->m_uTexture);
        m_GL.BindSampler(unit, SamplerFor(unit));
    }
}

// A draw has a single first vertex that applies to all streams, so the shift is the smallest
// number of whole vertices found in the offsets. Stream 0 at offset 960 with stride 32 has 30 and
// stream 1 at offset 80 with stride 16 has 5, so the result is 5. Streams without a buffer or
// stride set no limit, which also avoids a division by zero. Scratch vertices of a DrawUP start at
// 0 and need no shift.
INT Device::VertexShift() const
{
    if (m_uStreamZeroOverride)
        return 0;
    // Stream 0's offset in whole vertices, when every other stream read has room for it.
    const Stream& zero = m_Streams[0];
    INT shift = zero.buffer && zero.stride ? static_cast<INT>(zero.offset / zero.stride) : 0;
    for (const D3DVERTEXELEMENT9& e : m_pDeclaration->Elements()) {
        const Stream& stream = m_Streams[e.Stream];
        if (stream.buffer && stream.stride)
            shift = std::min(shift, static_cast<INT>(stream.offset / stream.stride));
    }
    return shift;
}

bool Device::ApplyAttributes()
{
    // Whole vertices of the stream offsets move into the draw's first vertex:
    // draws of slices of one buffer then keep their attribute bindings. GL
    // reworks its vertex state whenever a binding moves, and together with
    // new constants that costs more than the draw itself.
    m_iVertexShift = VertexShift();
    bool supplied[kMaxAttributes] = {};
    for (const D3DVERTEXELEMENT9& e : m_pDeclaration->Elements()) {
        const int location = AttributeLocation(e.Usage, e.UsageIndex);
        // Elements without an attribute location are passed over, and where two elements map to
        // the same location the first one with a buffer wins.
        if (location < 0 || supplied[location])
            continue;
        const Stream& stream = m_Streams[e.Stream];
        const GLuint buffer = e.Stream == 0 && m_uStreamZeroOverride ? m_uStreamZeroOverride
                              : stream.buffer                        ? stream.buffer->GLName()
                                                                     : 0;
        if (!buffer)
            continue;
        AttribPointer pointer;
        DeclTypeToGL(e.Type, pointer.size, pointer.type, pointer.normalized);
        pointer.buffer = buffer;
        pointer.stride =
            static_cast<GLsizei>(e.Stream == 0 && m_uStreamZeroOverride ? m_uStreamZeroStride : stream.stride);
        // What was moved into the first vertex is taken off here. For offset 960, stride 32 and a
        // shift of 5 the pointer starts at 800, and a draw that begins 5 vertices later reads from
        // 960 again. Offsets that are no multiple of the stride keep their remainder.
        pointer.offset = (e.Stream == 0 && m_uStreamZeroOverride
                              ? 0
                              : stream.offset - static_cast<UINT>(m_iVertexShift) * stream.stride) +
                         e.Offset;
        m_GL.AttribPointerAt(static_cast<GLuint>(location), pointer);
        supplied[location] = true;
    }
    // Locations the declaration does not feed get a default, or they would still read the arrays
    // of an earlier draw.
    for (int location = 0; location < kMaxAttributes; ++location)
        if (!supplied[location])
            m_GL.AttribDefault(static_cast<GLuint>(location));
    // The result tells whether location 0 has data. Without it PrepareDraw refuses the draw, which
    // SkippedDraw reports as D3D_OK.
    return supplied[0];
}

// Ids are compared rather than addresses: a new object may be created where a freed one lay, but
// it gets a new id.
std::array<uint64_t, 3> Device::BindingIds() const
{
    return {m_pDeclaration ? m_pDeclaration->Id() : 0, m_pVertexShader ? m_pVertexShader->m_Id : 0,
            m_pPixelShader ? m_pPixelShader->m_Id : 0};
}

// Brings GL up to date for the next draw and returns whether it can be issued. If anything the
// full set-up reads has changed, everything is applied in order; otherwise only the parts with
// their own dirty flags are, followed by the fixed-function block and the constants. Callers must
// not draw on false, and they read m_iVertexShift only afterwards.
bool Device::PrepareDraw()
{
    if (m_Lost != Lost::None || !m_pDeclaration)
        return false;
    MakeCurrent();
    // States changed and changed back between two draws (a caller's save and
    // restore around each draw) leave the set-up as it is.
    if (m_iStatesAway != 0 || (m_bBindingsMoved && BindingIds() != m_SetUpBindings))
        m_bDirty = true;
    // Cleared in both cases: bindings that moved and came back are as good as unmoved, and others
    // have just set m_bDirty.
    m_bBindingsMoved = false;
    if (!m_bDirty) {
        // Nothing set since the last draw but transforms, the material,
        // constants, stream sources, textures of the same kind, or a clear or copy.
        if (m_bProgramFailed)
            return false;
        // This comes before the readiness check because a new stream source can supply the data
        // whose absence made the last draw impossible, or take it away.
        if (m_bStreamsDirty) {
            m_bLastDrawReady = ApplyAttributes();
            m_bStreamsDirty = false;
        }
        if (!m_bLastDrawReady)
            return false;
        // When a draw is refused above, this flag and the texture flag stay set, so the next draw
        // that goes ahead catches up on them.
        if (m_bTargetDirty) {
            ApplyFramebuffer();
            ApplyRasterState();
            m_bTargetDirty = false;
        }
        if (m_bTexturesDirty) {
            ApplyTextures();
            m_bTexturesDirty = false;
        }
        // The fixed-function block is needed as soon as one of the two halves is generated; with
        // both shaders bound it is skipped.
        if (m_bFixedVertex || !m_pPixelShader)
            ApplyFixedBlock();
        ApplyConstants();
        return true;
    }
    // The flags are cleared before the work, not after success. If the program fails to build, the
    // device counts as clean with m_bProgramFailed set, and further draws are refused at once
    // until a change makes it dirty again.
    m_bDirty = false;
    m_bTargetDirty = false;
    m_bTexturesDirty = false;
    m_bStreamsDirty = false;
    m_bLastDrawReady = false;
    m_iStatesAway = 0;
    // These copies are the values that later state changes are counted against, so they must be
    // taken together with setting m_iStatesAway to 0. If one were refreshed without the other, a
    // changed state could look unchanged and the draw would use an old set-up.
    m_SetUpBindings = BindingIds();
    m_SetUpRenderStates = m_RenderStates;
    m_SetUpStageStates = m_StageStates;
    m_SetUpSamplerStates = m_SamplerStates;
    // Bound before the attributes are set and before a draw binds its index buffer, as GL keeps
    // both in the vertex array object.
    m_GL.BindVertexArray(m_uVertexArray);
    ApplyFramebuffer();
    ApplyRasterState();
    // The program comes before the uniform blocks because it decides what they contain:
    // m_bNormalsRead for the transforms, m_Wrapper for the device block and m_pProgram for the
    // number of constants.
    m_bProgramFailed = !ApplyProgram();
    if (m_bProgramFailed)
        return false;
    if (m_bFixedVertex || !m_pPixelShader)
        ApplyFixedBlock();
    ApplyDeviceBlock();
    ApplyConstants();
    ApplyTextures();
    m_bLastDrawReady = ApplyAttributes();
    return m_bLastDrawReady;
}

// A lost device, or a draw without data at location 0, is skipped silently with D3D_OK; an error
// is kept for a program that does not build.
HRESULT Device::SkippedDraw() const
{
    return m_bProgramFailed && m_Lost == Lost::None ? D3DERR_DRIVERINTERNALERROR : D3D_OK;
}

// Reached only after a draw was handed over, so refused and empty draws leave the targets
// unmarked.
void Device::AfterDraw()
{
    for (Surface* target : m_RenderTargets)
        if (target)
            target->MarkGpuWritten();
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount)
{
    if (!m_pDeclaration)
        return D3DERR_INVALIDCALL;
    const UINT vertices = VertexCount(PrimitiveType, PrimitiveCount);
    if (!vertices)
        return D3D_OK;
    if (!PrepareDraw())
        return SkippedDraw();
    // The shift has to be read after PrepareDraw, where ApplyAttributes may have changed it. With
    // StartVertex 4 and a shift of 30 the draw starts at vertex 34.
    m_Draws.DrawArrays(PrimitiveMode(PrimitiveType), static_cast<GLint>(StartVertex) + m_iVertexShift,
                       static_cast<GLsizei>(vertices));
    AfterDraw();
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                     UINT NumVertices, UINT startIndex, UINT primCount)
{
    if (!m_pDeclaration || !m_pIndices || !m_pIndices->GLName())
        return D3DERR_INVALIDCALL;
    const UINT indices = VertexCount(PrimitiveType, primCount);
    if (!indices)
        return D3D_OK;
    if (!PrepareDraw())
        return SkippedDraw();
    // The shift goes into the base vertex, which GL adds to each index after fetching it. The
    // indices themselves and the vertex range given below therefore stay as the caller passed
    // them.
    const INT baseVertex = BaseVertexIndex + m_iVertexShift;
    const bool wide = m_pIndices->Format() == D3DFMT_INDEX32;
    // Bound after PrepareDraw, since the index buffer binding belongs to the vertex array that the
    // full set-up binds.
    m_GL.BindElementBuffer(m_pIndices->GLName());
    const GLenum mode = PrimitiveMode(PrimitiveType);
    const GLenum type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // GL wants the start as a byte offset into the index buffer: index 100 lies at byte 400 with
    // 32-bit indices and at 200 with 16-bit ones.
    const uintptr_t first = static_cast<uintptr_t>(startIndex) * (wide ? 4 : 2);
    // The vertex range the caller gives spares the driver a scan of the indices.
    if (NumVertices)
        m_Draws.DrawRangeElements(mode, MinVertexIndex, MinVertexIndex + NumVertices - 1, static_cast<GLsizei>(indices),
                                  type, first, baseVertex);
    else
        m_Draws.DrawElements(mode, static_cast<GLsizei>(indices), type, first, baseVertex);
    AfterDraw();
    return D3D_OK;
}

// Draws from the caller's memory by copying it into the scratch buffers and standing in for stream
// 0 while PrepareDraw runs. The bindings are cleared before the checks for an empty draw or a lost
// device, so the caller finds them unset in those cases too.
HRESULT Device::DrawUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride, const void* indices,
                       D3DFORMAT indexFormat, UINT numVertices)
{
    if (!vertices || stride == 0 || !m_pDeclaration)
        return D3DERR_INVALIDCALL;
    const UINT elements = VertexCount(type, count);
    // Direct3D leaves stream 0 (and the indices) unset after these draws.
    SetStreamSource(0, nullptr, 0, 0);
    if (indices)
        SetIndices(nullptr);
    if (!elements || m_Lost != Lost::None)
        return D3D_OK;
    MakeCurrent();
    m_GL.BindArrayBuffer(m_uScratchVertices);
    QMGL(glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(numVertices) * stride, vertices, GL_STREAM_DRAW));
    m_uStreamZeroOverride = m_uScratchVertices;
    m_uStreamZeroStride = stride;
    // Forces the full set-up, because the vertex attributes must point at the scratch buffer and
    // its stride.
    m_bDirty = true;
    const bool ready = PrepareDraw();
    // The override ends before the result is looked at, so that a refused draw cannot leave it
    // behind. The device is marked dirty again because the attributes still point at the scratch
    // buffer, which the next draw must not inherit.
    m_uStreamZeroOverride = 0;
    m_bDirty = true;
    if (!ready)
        return SkippedDraw();
    if (indices) {
        const bool wide = indexFormat == D3DFMT_INDEX32;
        // The indices are uploaded after PrepareDraw, as binding their buffer changes the vertex
        // array bound at that moment.
        m_GL.BindElementBuffer(m_uScratchIndices);
        QMGL(glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(elements) * (wide ? 4 : 2), indices,
                          GL_STREAM_DRAW));
        QMGL(glDrawElements(PrimitiveMode(type), static_cast<GLsizei>(elements),
                            wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr));
    } else {
        QMGL(glDrawArrays(PrimitiveMode(type), 0, static_cast<GLsizei>(elements)));
    }
    AfterDraw();
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData,
                                UINT VertexStreamZeroStride)
{
    // Without indices the vertices are used in sequence, so the data holds as many as the
    // primitives need. The index format is not looked at in this case.
    return DrawUP(PrimitiveType, PrimitiveCount, pVertexStreamZeroData, VertexStreamZeroStride, nullptr, D3DFMT_UNKNOWN,
                  VertexCount(PrimitiveType, PrimitiveCount));
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices,
                                       UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                       const void* pVertexStreamZeroData, UINT VertexStreamZeroStride)
{
    // DrawUP takes null indices to mean a draw without indices, so they have to be refused here.
    if (!pIndexData)
        return D3DERR_INVALIDCALL;
    // Indices count from the start of the vertex data, not from MinVertexIndex, so the unused
    // vertices in front are copied as well: a minimum of 10 with 20 vertices uploads 30.
    return DrawUP(PrimitiveType, PrimitiveCount, pVertexStreamZeroData, VertexStreamZeroStride, pIndexData,
                  IndexDataFormat, MinVertexIndex + NumVertices);
}

} // namespace qmd3d9
