#include "DiskFile.h"

namespace Storage {

CDiskFile::~CDiskFile() { std::fclose(m_pStream); }

uint32_t CDiskFile::GetSize()
{
    const long position = std::ftell(m_pStream);
    std::fseek(m_pStream, 0, SEEK_END);
    const long size = std::ftell(m_pStream);
    std::fseek(m_pStream, position, SEEK_SET);
    return size < 0 ? 0 : static_cast<uint32_t>(size);
}

int CDiskFile::Read(void* destination, uint32_t count)
{
    return std::fread(destination, count, 1, m_pStream) == 1 ? 1 : 0;
}

uint32_t CDiskFile::Tell()
{
    const long position = std::ftell(m_pStream);
    return position < 0 ? 0 : static_cast<uint32_t>(position);
}

bool CDiskFile::Seek(uint32_t position) { return std::fseek(m_pStream, static_cast<long>(position), SEEK_SET) == 0; }

const void* CDiskFile::GetData(uint32_t count)
{
    ReleaseData();
    const long position = std::ftell(m_pStream);
    m_Data.resize(count);
    const size_t read = std::fread(m_Data.data(), 1, count, m_pStream);
    std::fseek(m_pStream, position, SEEK_SET);
    if (read != count) {
        ReleaseData();
        return nullptr;
    }
    return m_Data.data();
}

void CDiskFile::ReleaseData()
{
    m_Data.clear();
    m_Data.shrink_to_fit();
}

} // namespace Storage
