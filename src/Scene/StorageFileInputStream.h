// A protocol buffer input stream over a file of the main storage, read in
// 10 MiB pieces so that a large pack is parsed in one pass without a second
// copy of its bytes.
#pragma once

#include <google/protobuf/io/zero_copy_stream.h>

#include <cstdint>
#include <memory>

namespace Storage {
class IStorageFile;
}

class StorageFileInputStream : public google::protobuf::io::ZeroCopyInputStream {
public:
    static constexpr uint32_t kBufferSize = 10485760;

    explicit StorageFileInputStream(Storage::IStorageFile* file);

    bool Next(const void** data, int* size) override;
    void BackUp(int count) override;
    bool Skip(int count) override;
    int64_t ByteCount() const override { return m_nByteCount; }

private:
    Storage::IStorageFile* m_pFile;
    std::unique_ptr<uint8_t[]> m_pBuffer;
    int64_t m_nByteCount = 0;
    int64_t m_nRemaining;
    // What the last Next handed out; BackUp may return no more than that.
    int m_nLastSize = 0;
};
