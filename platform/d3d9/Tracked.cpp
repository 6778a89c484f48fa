#include "Tracked.h"

#include "Device.h"

namespace qmd3d9 {

Tracked::Tracked(Device* device, D3DPOOL pool)
    : m_pDevice(device)
    , m_Pool(pool)
{
    if (device) {
        device->Track(this);
        m_bRegistered = true;
    }
}

Tracked::~Tracked()
{
    if (m_pDevice && m_bRegistered)
        m_pDevice->Untrack(this);
}

} // namespace qmd3d9
