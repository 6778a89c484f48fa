#include "Buffers.h"

#include "Device.h"

#include <algorithm>

namespace qmd3d9 {

BufferGL::BufferGL(Device* device, D3DPOOL pool, UINT length, DWORD usage)
    : Tracked(device, pool)
    , m_dwUsage(usage)
    , m_Data(length, 0)
{
    if (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH)
        return;
    GLState& gl = device->GL();
    QMGL(glGenBuffers(1, &m_uBuffer));
    gl.BindArrayBuffer(m_uBuffer);
    QMGL(glBufferData(GL_ARRAY_BUFFER, length, m_Data.data(),
                      usage & D3DUSAGE_DYNAMIC ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW));
}

BufferGL::~BufferGL() { ReleaseGL(); }

void BufferGL::ReleaseGL()
{
    if (!m_uBuffer || !m_pDevice)
        return;
    m_pDevice->MakeCurrent();
    m_pDevice->GL().ForgetBuffer(m_uBuffer);
    QMGL(glDeleteBuffers(1, &m_uBuffer));
    m_uBuffer = 0;
}

HRESULT BufferGL::LockRange(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (offset > m_Data.size() || (size && size > m_Data.size() - offset))
        return D3DERR_INVALIDCALL;
    if (size == 0)
        size = static_cast<UINT>(m_Data.size()) - offset;
    if (flags & D3DLOCK_DISCARD)
        m_bDiscard = true;
    if (!(flags & D3DLOCK_READONLY)) {
        if (m_uDirtyBegin == m_uDirtyEnd) {
            m_uDirtyBegin = offset;
            m_uDirtyEnd = offset + size;
        } else {
            m_uDirtyBegin = std::min(m_uDirtyBegin, offset);
            m_uDirtyEnd = std::max(m_uDirtyEnd, offset + size);
        }
    }
    ++m_iLocks;
    *data = m_Data.data() + offset;
    return D3D_OK;
}

HRESULT BufferGL::UnlockRange()
{
    if (m_iLocks == 0)
        return D3DERR_INVALIDCALL;
    if (--m_iLocks > 0)
        return D3D_OK;
    if (m_uBuffer && m_pDevice && m_uDirtyEnd > m_uDirtyBegin) {
        m_pDevice->MakeCurrent();
        GLState& gl = m_pDevice->GL();
        gl.BindArrayBuffer(m_uBuffer);
        if (m_bDiscard) {
            // Orphan the old storage so a draw still reading it is not waited for.
            QMGL(glBufferData(GL_ARRAY_BUFFER, m_Data.size(), m_Data.data(),
                              m_dwUsage & D3DUSAGE_DYNAMIC ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW));
        } else {
            QMGL(glBufferSubData(GL_ARRAY_BUFFER, m_uDirtyBegin, m_uDirtyEnd - m_uDirtyBegin,
                                 m_Data.data() + m_uDirtyBegin));
        }
    }
    m_bDiscard = false;
    m_uDirtyBegin = m_uDirtyEnd = 0;
    return D3D_OK;
}

template <class Interface>
HRESULT BufferT<Interface>::GetDevice(IDirect3DDevice9** ppDevice)
{
    return Device::Hand(m_pDevice, ppDevice);
}
template class BufferT<IDirect3DVertexBuffer9>;
template class BufferT<IDirect3DIndexBuffer9>;

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : BufferT(device, pool, length, usage)
    , m_dwFVF(fvf)
{
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    *pDesc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_dwUsage, m_Pool, Length(), m_dwFVF};
    return D3D_OK;
}

bool VertexBuffer::Supports(REFIID riid) const
{
    return SameGuid(riid, IID_IDirect3DVertexBuffer9) || SameGuid(riid, IID_IDirect3DResource9) ||
           Unknown::Supports(riid);
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : BufferT(device, pool, length, usage)
    , m_Format(format)
{
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    *pDesc = {m_Format, D3DRTYPE_INDEXBUFFER, m_dwUsage, m_Pool, Length()};
    return D3D_OK;
}

bool IndexBuffer::Supports(REFIID riid) const
{
    return SameGuid(riid, IID_IDirect3DIndexBuffer9) || SameGuid(riid, IID_IDirect3DResource9) ||
           Unknown::Supports(riid);
}

} // namespace qmd3d9
