#include "SoundSource.h"

#include "Utils/MainStorage.h"

#include <OutsideFile.h>

#include <algorithm>
#include <cstring>

bool CSoundSource::Open(unsigned resourceId, const std::string& name)
{
    Close();
    LPCSTR resourceName = resourceId ? MAKEINTRESOURCEA(resourceId) : name.c_str();
    if (resourceId || !name.empty()) {
        if (HRSRC found = FindResourceA(nullptr, resourceName, RT_RCDATA)) {
            m_hResource = LoadResource(nullptr, found);
            m_pData = static_cast<const unsigned char*>(LockResource(m_hResource));
            m_uSize = SizeofResource(nullptr, found);
            m_uPosition = 0;
            if (m_pData)
                return true;
            Close();
            return false;
        }
    }
    if (name.empty())
        return false;
    m_pStorageFile = Storage::CMainStorage::GetInstance()->Open(name);
    if (m_pStorageFile)
        return true;
    m_pFile = QmOutsideFile::OpenStream(name, QmOutsideFile::Kind::Music);
    return m_pFile != nullptr;
}

size_t CSoundSource::Read(void* destination, size_t count)
{
    if (m_pData) {
        size_t n = std::min<size_t>(count, m_uSize - m_uPosition);
        std::memcpy(destination, m_pData + m_uPosition, n);
        m_uPosition += static_cast<uint32_t>(n);
        return n;
    }
    if (m_pStorageFile) {
        uint32_t before = m_pStorageFile->Tell();
        uint32_t wanted = static_cast<uint32_t>(std::min<size_t>(count, UINT32_MAX));
        m_pStorageFile->Read(destination, wanted);
        return m_pStorageFile->Tell() - before;
    }
    if (m_pFile)
        return std::fread(destination, 1, count, m_pFile);
    return 0;
}

long CSoundSource::Seek(long offset, int whence)
{
    if (m_pFile) {
        if (std::fseek(m_pFile, offset, whence) != 0)
            return -1;
        return std::ftell(m_pFile);
    }
    if (!m_pData && !m_pStorageFile)
        return -1;
    const long size = m_pData ? static_cast<long>(m_uSize) : static_cast<long>(m_pStorageFile->GetSize());
    long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? Tell() : whence == SEEK_END ? size : -1;
    if (base < 0 || offset > size - base || offset < -base)
        return -1;
    long position = base + offset;
    if (m_pData)
        m_uPosition = static_cast<uint32_t>(position);
    else if (!m_pStorageFile->Seek(static_cast<uint32_t>(position)))
        return -1;
    return position;
}

long CSoundSource::Tell() const
{
    if (m_pData)
        return static_cast<long>(m_uPosition);
    if (m_pStorageFile)
        return static_cast<long>(m_pStorageFile->Tell());
    if (m_pFile)
        return std::ftell(m_pFile);
    return -1;
}

void CSoundSource::Close()
{
    if (m_hResource)
        FreeResource(m_hResource);
    m_hResource = nullptr;
    m_pData = nullptr;
    m_uSize = m_uPosition = 0;
    if (m_pStorageFile)
        Storage::CMainStorage::GetInstance()->Close(m_pStorageFile);
    m_pStorageFile = nullptr;
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = nullptr;
}
