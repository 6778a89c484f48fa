// Reference counting and QueryInterface for the D3DX objects: each answers
// IUnknown and the interface ids it lists.
#pragma once

#include <d3d9.h>

#include <atomic>
#include <cstring>
#include <initializer_list>

namespace QmDx {

// Tells whether two interface ids are the same.
inline bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Tells whether an interface id is IUnknown's.
inline bool IsUnknownId(const GUID& id)
{
    static const GUID unknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    return SameGuid(id, unknown);
}

template <typename Interface>
class ComObject : public Interface {
public:
    ULONG AddRef() override { return ++m_refs; }

    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    HRESULT Answer(REFIID riid, void** ppvObj, std::initializer_list<const GUID*> ids)
    {
        if (!ppvObj)
            return E_POINTER;
        bool known = IsUnknownId(riid);
        for (const GUID* id : ids)
            known = known || SameGuid(riid, *id);
        *ppvObj = known ? static_cast<Interface*>(this) : nullptr;
        if (!known)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

} // namespace QmDx
