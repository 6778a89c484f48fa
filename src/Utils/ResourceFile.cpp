#include "ResourceFile.h"

#include <cstring>

namespace Storage {

CResourceFile::~CResourceFile() { FreeResource(m_hResource); }

int CResourceFile::Read(void* destination, uint32_t count)
{
    const uint32_t available = m_uSize - m_uPosition;
    const uint32_t copied = count < available ? count : available;
    if (copied)
        std::memcpy(destination, m_pData + m_uPosition, copied);
    m_uPosition += copied;
    return copied == count ? 1 : 0;
}

bool CResourceFile::Seek(uint32_t position)
{
    if (position > m_uSize)
        return false;
    m_uPosition = position;
    return true;
}

const void* CResourceFile::GetData(uint32_t count)
{
    if (count > m_uSize - m_uPosition)
        return nullptr;
    return m_pData + m_uPosition;
}

} // namespace Storage
