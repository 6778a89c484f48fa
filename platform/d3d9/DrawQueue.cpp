/*
 * Holds buffer uploads and draws as commands, with upload bytes copied into one shared array, and
 * replays them to GL in order. Every entry goes through Hold, which makes this queue the one named
 * by t_pHeldCalls and issues early when a limit is reached.
 */
#include "DrawQueue.h"

#include <cstring>

namespace qmd3d9 {
namespace {

// Enough for the burst to pay off, little enough for the held bytes to stay
// in the caches until they are issued.
constexpr size_t kMaxCommands = 512;
constexpr size_t kMaxBytes = 64 << 10;

} // namespace

// Clears the pointer so it can't dangle. Commands still held are dropped, not issued.
DrawQueue::~DrawQueue()
{
    if (t_pHeldCalls == this)
        t_pHeldCalls = nullptr;
}

void DrawQueue::Hold(const Command& command, size_t bytes)
{
    if (t_pHeldCalls != this) {
        IssueHeldCalls();
        t_pHeldCalls = this;
    }
    // An upload above 64 KiB is still taken: the queue empties first, then holds it.
    if (m_Commands.size() == kMaxCommands || m_Bytes.size() + bytes > kMaxBytes) {
        Issue();
        // Issue has just cleared the pointer.
        t_pHeldCalls = this;
    }
    ++g_ullGLCalls;
    m_Commands.push_back(command);
}

void DrawQueue::Upload(GLuint buffer, const void* data, size_t bytes)
{
    Hold({.kind = Command::Upload, .start = buffer, .count = static_cast<GLsizei>(bytes)}, bytes);
    // Read only after Hold, which may empty m_Bytes. With 60 KiB held, an 8 KiB upload starts at
    // 0, not 61440.
    m_Commands.back().offset = m_Bytes.size();
    const auto* from = static_cast<const unsigned char*>(data);
    m_Bytes.insert(m_Bytes.end(), from, from + bytes);
}

void DrawQueue::DrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, uintptr_t first,
                                  GLint baseVertex)
{
    Hold({Command::RangeElements, mode, type, start, end, count, baseVertex, first}, 0);
}

void DrawQueue::DrawElements(GLenum mode, GLsizei count, GLenum type, uintptr_t first, GLint baseVertex)
{
    Hold({Command::Elements, mode, type, 0, 0, count, baseVertex, first}, 0);
}

void DrawQueue::DrawArrays(GLenum mode, GLint first, GLsizei count)
{
    Hold({.kind = Command::Arrays, .mode = mode, .count = count, .base = first}, 0);
}

void DrawQueue::Issue()
{
    if (t_pHeldCalls == this)
        t_pHeldCalls = nullptr;
    // Counted when they were held.
    for (const Command& c : m_Commands) {
        switch (c.kind) {
        case Command::Upload:
            m_GL.BindCopyWriteBuffer(c.start);
            // GL copies the bytes during the call, so m_Bytes can be cleared afterwards.
            glBufferData(GL_COPY_WRITE_BUFFER, c.count, m_Bytes.data() + c.offset, GL_DYNAMIC_DRAW);
            break;
        case Command::RangeElements:
            glDrawRangeElementsBaseVertex(c.mode, c.start, c.end, c.count, c.type,
                                          reinterpret_cast<const void*>(c.offset), c.base);
            break;
        case Command::Elements:
            glDrawElementsBaseVertex(c.mode, c.count, c.type, reinterpret_cast<const void*>(c.offset), c.base);
            break;
        case Command::Arrays:
            glDrawArrays(c.mode, c.base, c.count);
            break;
        }
    }
    m_Commands.clear();
    m_Bytes.clear();
}

} // namespace qmd3d9
