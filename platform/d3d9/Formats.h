// How each Direct3D format is stored in GL: internal format, upload format and
// type, swizzle, and the byte layout a lock exposes.
#pragma once

#include <d3d9.h>
#include <epoxy/gl.h>

#include <cstddef>

namespace qmd3d9 {

struct FormatInfo {
    D3DFORMAT format;
    GLenum internalFormat;
    GLenum glFormat; // for uncompressed uploads and read-backs
    GLenum glType;
    GLint swizzle[4]; // GL_RED.. / GL_ZERO / GL_ONE, per r g b a
    UINT bytesPerBlock; // bytes per pixel, or per 4x4 block when compressed
    bool compressed;
    bool depth;
    bool renderTarget;
    bool convertOnUpload; // no GL type matches the bytes: expanded to BGRA8
};

// Null for a format the layer does not handle.
const FormatInfo* FindFormat(D3DFORMAT format);

// Row pitch and size of one level as a lock exposes it.
UINT FormatPitch(const FormatInfo& info, UINT width);
size_t FormatLevelSize(const FormatInfo& info, UINT width, UINT height);
// Rows of pixels (or of 4x4 blocks) in a level of this height.
UINT FormatRows(const FormatInfo& info, UINT height);

// Expands a level of a convertOnUpload format to BGRA8 pixels.
void ConvertToBGRA8(const FormatInfo& info, const BYTE* source, UINT width, UINT height, BYTE* destination);

} // namespace qmd3d9
