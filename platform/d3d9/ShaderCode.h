// The shader blob that the shader compiler and assembler produce and that
// CreateVertexShader / CreatePixelShader take: a Direct3D version token, the
// magic "QGLS", the byte length N of the GLSL text, the text (#version 330
// core) NUL-terminated and zero-padded to whole DWORDs, and the end token.
// The GLSL follows the layer's conventions: register blocks QmVSConstants /
// QmPSConstants (std140, register cN at byte 16*N) and QmVSIntBool /
// QmPSIntBool, samplers qm_s<N>, inputs qm_in_<USAGE><index> at fixed
// locations, varyings qm_v_<USAGE><index>, outputs qm_out_COLOR<K>. Block
// members share one namespace across the linked stages, so the vertex and
// pixel blocks must not both declare a bare member of the same name: give the
// blocks instance names (uniform QmPSConstants { vec4 c[224]; } ps;).
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace ShaderCode {

constexpr DWORD kMagic = 0x534C4751; // "QGLS"
constexpr DWORD kEndToken = 0x0000FFFF;
constexpr DWORD kVertexVersionBase = 0xFFFE0000;
constexpr DWORD kPixelVersionBase = 0xFFFF0000;

inline DWORD VertexVersion(DWORD major, DWORD minor) { return kVertexVersionBase | (major << 8) | minor; }
inline DWORD PixelVersion(DWORD major, DWORD minor) { return kPixelVersionBase | (major << 8) | minor; }
inline bool IsVertexVersion(DWORD token) { return (token & 0xFFFF0000) == kVertexVersionBase; }
inline bool IsPixelVersion(DWORD token) { return (token & 0xFFFF0000) == kPixelVersionBase; }

// Number of DWORDs a blob of this text takes.
inline size_t BlobDwords(size_t textBytes) { return 3 + (textBytes + 1 + 3) / 4 + 1; }

// Builds the blob for a version token and GLSL text.
inline std::vector<DWORD> Build(DWORD versionToken, std::string_view glsl)
{
    std::vector<DWORD> blob(BlobDwords(glsl.size()), 0);
    blob[0] = versionToken;
    blob[1] = kMagic;
    blob[2] = static_cast<DWORD>(glsl.size());
    std::memcpy(&blob[3], glsl.data(), glsl.size());
    blob.back() = kEndToken;
    return blob;
}

struct Parsed {
    DWORD version = 0;
    std::string glsl;
};

// Reads a blob whose size is unknown (as CreateVertexShader receives it): the
// length field bounds the read. Returns false on a wrong magic, a missing NUL
// or a missing end token.
inline bool Parse(const DWORD* blob, Parsed& out)
{
    if (!blob || !(IsVertexVersion(blob[0]) || IsPixelVersion(blob[0])) || blob[1] != kMagic)
        return false;
    const size_t length = blob[2];
    if (length > (1u << 24))
        return false;
    const char* text = reinterpret_cast<const char*>(blob + 3);
    if (text[length] != '\0')
        return false;
    if (blob[BlobDwords(length) - 1] != kEndToken)
        return false;
    out.version = blob[0];
    out.glsl.assign(text, length);
    return true;
}

// Size in bytes of a well-formed blob (for GetFunction); 0 when malformed.
inline size_t BlobBytes(const DWORD* blob)
{
    Parsed parsed;
    return Parse(blob, parsed) ? BlobDwords(parsed.glsl.size()) * 4 : 0;
}

} // namespace ShaderCode
