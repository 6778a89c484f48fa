// Where a sound's bytes come from: an RCDATA resource of the executable (by id, or by
// name), else the file of that name in the main storage, else a file on disk (the
// user's playlist entries). Reads, seeks and tells never leave the data.
#pragma once

#include "Utils/IStorageFile.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

class CSoundSource {
public:
    CSoundSource() = default;
    CSoundSource(const CSoundSource&) = delete;
    CSoundSource& operator=(const CSoundSource&) = delete;
    ~CSoundSource() { Close(); }

    // False when nothing of that id or name exists (an empty name is no file).
    bool Open(unsigned resourceId, const std::string& name);
    bool IsOpen() const { return m_pData || m_pStorageFile || m_pFile; }
    // Bytes copied, at most count; 0 at the end.
    size_t Read(void* destination, size_t count);
    // The new position, or -1 (and no move) for a position outside the data.
    long Seek(long offset, int whence);
    long Tell() const;
    void Close();

private:
    const unsigned char* m_pData = nullptr; // a locked resource
    HGLOBAL m_hResource = nullptr;
    uint32_t m_uSize = 0;
    uint32_t m_uPosition = 0;
    Storage::IStorageFile* m_pStorageFile = nullptr;
    FILE* m_pFile = nullptr;
};
