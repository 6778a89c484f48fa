#include "Scene/StorageFileInputStream.h"

#include "Utils/IStorageFile.h"

#include <algorithm>

StorageFileInputStream::StorageFileInputStream(Storage::IStorageFile* file)
    : m_pFile(file)
    , m_nRemaining(file->GetSize())
{
    // Every byte handed out is read first: the buffer is not cleared, and a small file gets a small one.
    m_pBuffer.reset(new uint8_t[std::max<int64_t>(1, std::min<int64_t>(kBufferSize, m_nRemaining))]);
}

bool StorageFileInputStream::Next(const void** data, int* size)
{
    m_nLastSize = 0;
    if (m_nRemaining <= 0)
        return false;
    const uint32_t count = uint32_t(std::min<int64_t>(kBufferSize, m_nRemaining));
    const uint32_t start = m_pFile->Tell();
    if (!m_pFile->Read(m_pBuffer.get(), count)) {
        // The file ended early: hand out what arrived and nothing after it.
        const uint32_t got = m_pFile->Tell() - start;
        m_nRemaining = 0;
        if (got == 0)
            return false;
        *data = m_pBuffer.get();
        *size = int(got);
        m_nByteCount += got;
        m_nLastSize = int(got);
        return true;
    }
    *data = m_pBuffer.get();
    *size = int(count);
    m_nByteCount += count;
    m_nRemaining -= count;
    m_nLastSize = int(count);
    return true;
}

void StorageFileInputStream::BackUp(int count)
{
    count = std::clamp(count, 0, m_nLastSize);
    m_pFile->Seek(m_pFile->Tell() - uint32_t(count));
    m_nByteCount -= count;
    m_nRemaining += count;
    m_nLastSize -= count;
}

bool StorageFileInputStream::Skip(int count)
{
    m_nLastSize = 0;
    if (count < 0 || count >= m_nRemaining)
        return false;
    m_pFile->Seek(m_pFile->Tell() + uint32_t(count));
    m_nByteCount += count;
    m_nRemaining -= count;
    return true;
}
