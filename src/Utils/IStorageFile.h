// An open file of a storage. Positions and sizes are 32-bit.
#pragma once

#include <cstdint>

namespace Storage {

class IStorageFile {
public:
    virtual uint32_t GetSize() = 0;
    // Copies count bytes from the position and advances it; 1 when all of them were
    // there, else 0 (what was there is copied and the position stops at the end).
    virtual int Read(void* destination, uint32_t count) = 0;
    virtual uint32_t Tell() = 0;
    // Sets the absolute position; false, and the position kept, when it cannot be set.
    virtual bool Seek(uint32_t position) = 0;
    // count bytes from the position, without moving it; null when there are not that many.
    // Valid until ReleaseData, the next GetData or the file's close.
    virtual const void* GetData(uint32_t count) = 0;
    virtual void ReleaseData() = 0;
    virtual ~IStorageFile() = default;
};

} // namespace Storage
