// Draws and the constant uploads between them, held back and issued to GL
// together. On a software rasteriser the driver's work for a draw (state
// validation, vertex shading, binning) takes far longer between a caller's
// per-mesh work, which evicts the driver's code and data from the caches
// every time, than in a burst of draws. Every other GL call of the layer
// issues what is held first (QMGL), so GL receives the calls in their order.
#pragma once

#include "GLState.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qmd3d9 {

class DrawQueue final : public HeldCalls {
public:
    explicit DrawQueue(GLState& gl)
        : m_GL(gl)
    {
    }
    ~DrawQueue();
    DrawQueue(const DrawQueue&) = delete;
    DrawQueue& operator=(const DrawQueue&) = delete;

    // A fresh store of bytes (copied now) for a buffer, as glBufferData makes it.
    void Upload(GLuint buffer, const void* data, size_t bytes);
    void DrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, uintptr_t first,
                           GLint baseVertex);
    void DrawElements(GLenum mode, GLsizei count, GLenum type, uintptr_t first, GLint baseVertex);
    void DrawArrays(GLenum mode, GLint first, GLsizei count);
    // Issues what is held, in the context current now (the one it was held in).
    void Issue() override;

private:
    struct Command {
        enum Kind : uint8_t { Upload, RangeElements, Elements, Arrays } kind;
        GLenum mode = 0;
        GLenum type = 0;
        GLuint start = 0; // the buffer of an upload
        GLuint end = 0;
        GLsizei count = 0; // an upload's bytes
        GLint base = 0; // the first vertex of DrawArrays
        uintptr_t offset = 0; // into the index buffer, or into m_Bytes for an upload
    };
    void Hold(const Command& command, size_t bytes);

    GLState& m_GL;
    std::vector<Command> m_Commands;
    std::vector<unsigned char> m_Bytes;
};

} // namespace qmd3d9
