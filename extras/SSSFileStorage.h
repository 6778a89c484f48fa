// A storage whose files are the entries of one pack file: a directory of named
// entries with kind codes and 64-bit record offsets, followed by the records
// (a 32-bit length, then the bytes). An entry is found as its name, "+" and
// the word for its kind ("Box01+object"), so one name may exist once per kind.
// The pack is outside input: a directory or record that does not fit the file
// refuses the whole pack with a logged error.
#pragma once

#include "Utils/IStorage.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Storage {

class CSSSFileStorage : public IStorage {
public:
    struct CEntry {
        std::string name;
        std::string kind;
        uint64_t offset = 0;
        uint32_t length = 0;
    };

    // Reads the directory bytes front to back; every read fails, and leaves
    // the cursor at the end, when the bytes run out.
    class CDirectoryReader {
    public:
        CDirectoryReader(const uint8_t* data, size_t size)
            : m_pData(data)
            , m_uSize(size)
        {
        }
        bool ReadUInt16(uint16_t* value);
        bool ReadUInt32(uint32_t* value);
        bool ReadUInt64(uint64_t* value);
        bool ReadString(std::string* value);

    private:
        bool ReadBytes(void* destination, size_t count);
        const uint8_t* m_pData;
        size_t m_uSize;
        size_t m_uPosition = 0;
    };

    CSSSFileStorage() = default;
    CSSSFileStorage(const CSSSFileStorage&) = delete;
    CSSSFileStorage& operator=(const CSSSFileStorage&) = delete;
    ~CSSSFileStorage() override;

    // Opens the pack through source and reads its directory; false when the
    // pack cannot be opened or is damaged (then nothing of it is kept).
    bool OpenPack(IStorage* source, const std::string& packName);

    // Exact, case-sensitive key look-up.
    IStorageFile* Open(const std::string& name) override;
    void Close(IStorageFile* file) override;
    bool Find(const std::string& pattern, std::vector<std::string>* names) override;

    // The key suffix of a kind code ("GO" gives "object"); empty for an
    // unknown code, whose entries are found by their bare name.
    static const char* KindSuffix(const std::string& kind);

private:
    void ClosePack();
    bool ReadDirectory(const std::string& packName);

    IStorageFile* m_pPackFile = nullptr;
    IStorage* m_pSource = nullptr; // not owned
    std::map<std::string, CEntry> m_Entries;
};

} // namespace Storage
