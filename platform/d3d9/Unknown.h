// Reference counting shared by every object of the layer. Objects the device
// itself holds (the implicit swap chain and its surfaces) survive a count of
// zero until the device lets them go; bound objects survive it until they are
// unbound.
#pragma once

#include <d3d9.h>

#include <cstring>

namespace qmd3d9 {

inline bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

template <class Interface>
class Unknown : public Interface {
public:
    ULONG AddRef() override { return ++m_ulRefs; }
    ULONG Release() override
    {
        const ULONG refs = m_ulRefs ? --m_ulRefs : 0;
        if (refs == 0)
            DeleteIfUnused();
        return refs;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!Supports(riid))
            return E_NOINTERFACE;
        *ppv = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }

    // The device drops its hold; the object goes when nobody else has it.
    void LetGoFromDevice()
    {
        m_bHeldByDevice = false;
        DeleteIfUnused();
    }
    void HoldByDevice() { m_bHeldByDevice = true; }
    // The public count: what AddRef and Release report.
    ULONG RefCount() const { return m_ulRefs; }
    // A binding on the device keeps the object alive without a public
    // reference, as Direct3D's internal references do.
    void AddInternalRef() { ++m_ulInternalRefs; }
    void ReleaseInternal()
    {
        if (m_ulInternalRefs && --m_ulInternalRefs == 0)
            DeleteIfUnused();
    }

    virtual ~Unknown() = default;

protected:
    virtual bool Supports(REFIID riid) const { return SameGuid(riid, IID_IUnknown); }

private:
    void DeleteIfUnused()
    {
        if (m_ulRefs == 0 && m_ulInternalRefs == 0 && !m_bHeldByDevice)
            delete this;
    }

    ULONG m_ulRefs = 1;
    ULONG m_ulInternalRefs = 0;
    bool m_bHeldByDevice = false;
};

} // namespace qmd3d9
