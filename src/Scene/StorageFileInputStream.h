// A protocol buffer input stream over a file of the main storage, read in
// 10 MiB pieces so that a large pack is parsed in one pass without a second
// copy of its bytes. While the caller works through one piece, the next is
// read on a thread of its own into a second buffer.
#pragma once

#include <google/protobuf/io/zero_copy_stream.h>

#include <cstdint>
#include <memory>
#include <thread>

namespace Storage {
class IStorageFile;
}

class StorageFileInputStream : public google::protobuf::io::ZeroCopyInputStream {
public:
    static constexpr uint32_t kBufferSize = 10485760;

    // pieceSize: the bytes a piece holds at most (smaller in tests).
    explicit StorageFileInputStream(Storage::IStorageFile* file, uint32_t pieceSize = kBufferSize);
    ~StorageFileInputStream() override;
    StorageFileInputStream(const StorageFileInputStream&) = delete;
    StorageFileInputStream& operator=(const StorageFileInputStream&) = delete;

    bool Next(const void** data, int* size) override;
    void BackUp(int count) override;
    bool Skip(int count) override;
    int64_t ByteCount() const override { return m_nByteCount; }

private:
    // A read of the next piece: the bytes that arrived, and whether the file
    // ended before all that were asked for.
    struct Read {
        uint32_t got = 0;
        bool ended = false;
    };
    Read ReadPiece(uint8_t* target, uint32_t count);
    void StartReadAhead();
    // Waits for a read ahead and forgets it: the file is where the bytes
    // handed out end.
    void DropReadAhead();

    Storage::IStorageFile* m_pFile;
    uint32_t m_uPieceSize;
    std::unique_ptr<uint8_t[]> m_pBuffer;
    std::unique_ptr<uint8_t[]> m_pAhead;
    std::thread m_ReadAhead;
    Read m_Ahead;
    // Where in the file the bytes handed out end.
    uint32_t m_uEnd;
    int64_t m_nByteCount = 0;
    int64_t m_nRemaining;
    // What the last Next handed out; BackUp may return no more than that.
    int m_nLastSize = 0;
};
