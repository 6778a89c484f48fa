#include "SSSFile.h"

#include <cstring>

namespace Storage {

int CSSSFile::Read(void* destination, uint32_t count)
{
    const uint32_t available = GetSize() - m_dwPosition;
    const uint32_t copied = count < available ? count : available;
    if (copied > 0)
        std::memcpy(destination, m_Data.data() + m_dwPosition, copied);
    m_dwPosition += copied;
    return copied == count ? 1 : 0;
}

bool CSSSFile::Seek(uint32_t position)
{
    if (position > GetSize())
        return false;
    m_dwPosition = position;
    return true;
}

const void* CSSSFile::GetData(uint32_t count)
{
    if (count > GetSize() - m_dwPosition)
        return nullptr;
    return m_Data.data() + m_dwPosition;
}

} // namespace Storage
