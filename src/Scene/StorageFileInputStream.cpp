#include "Scene/StorageFileInputStream.h"

#include "Utils/IStorageFile.h"

#include <algorithm>

StorageFileInputStream::StorageFileInputStream(Storage::IStorageFile* file, uint32_t pieceSize)
    : m_pFile(file)
    , m_uPieceSize(std::max(1u, pieceSize))
    , m_uEnd(file->Tell())
    , m_nRemaining(file->GetSize())
{
    // Every byte handed out is read first: the buffer is not cleared, and a small file gets a small one.
    m_pBuffer.reset(new uint8_t[std::max<int64_t>(1, std::min<int64_t>(m_uPieceSize, m_nRemaining))]);
}

StorageFileInputStream::~StorageFileInputStream()
{
    if (m_ReadAhead.joinable())
        m_ReadAhead.join();
}

StorageFileInputStream::Read StorageFileInputStream::ReadPiece(uint8_t* target, uint32_t count)
{
    const uint32_t start = m_pFile->Tell();
    if (m_pFile->Read(target, count))
        return {count, false};
    // The file ended early: what arrived is handed out and nothing after it.
    return {m_pFile->Tell() - start, true};
}

void StorageFileInputStream::StartReadAhead()
{
    if (!m_pAhead)
        m_pAhead.reset(new uint8_t[m_uPieceSize]);
    const uint32_t count = uint32_t(std::min<int64_t>(m_uPieceSize, m_nRemaining));
    // The file is this thread's alone until the read is joined.
    m_ReadAhead = std::thread([this, count] { m_Ahead = ReadPiece(m_pAhead.get(), count); });
}

void StorageFileInputStream::DropReadAhead()
{
    if (!m_ReadAhead.joinable())
        return;
    m_ReadAhead.join();
    m_pFile->Seek(m_uEnd);
}

bool StorageFileInputStream::Next(const void** data, int* size)
{
    m_nLastSize = 0;
    if (m_nRemaining <= 0)
        return false;
    Read read;
    if (m_ReadAhead.joinable()) {
        m_ReadAhead.join();
        std::swap(m_pBuffer, m_pAhead);
        read = m_Ahead;
    } else {
        read = ReadPiece(m_pBuffer.get(), uint32_t(std::min<int64_t>(m_uPieceSize, m_nRemaining)));
    }
    m_nRemaining = read.ended ? 0 : m_nRemaining - read.got;
    if (read.got == 0)
        return false;
    *data = m_pBuffer.get();
    *size = int(read.got);
    m_nByteCount += read.got;
    m_nLastSize = int(read.got);
    m_uEnd += read.got;
    if (m_nRemaining > 0)
        StartReadAhead();
    return true;
}

void StorageFileInputStream::BackUp(int count)
{
    count = std::clamp(count, 0, m_nLastSize);
    DropReadAhead();
    m_uEnd -= uint32_t(count);
    m_pFile->Seek(m_uEnd);
    m_nByteCount -= count;
    m_nRemaining += count;
    m_nLastSize -= count;
}

bool StorageFileInputStream::Skip(int count)
{
    m_nLastSize = 0;
    if (count < 0 || count >= m_nRemaining)
        return false;
    DropReadAhead();
    m_uEnd += uint32_t(count);
    m_pFile->Seek(m_uEnd);
    m_nByteCount += count;
    m_nRemaining -= count;
    return true;
}
