#include "SSSFileStorage.h"

#include "SSSFile.h"

#include "Utils/Log.h"
#include "Utils/NamePattern.h"

#include <cstring>

namespace Storage {

namespace {

constexpr uint32_t kLengthBytes = 4;

void Refuse(const std::string& packName, const char* reason)
{
    LogPrintf(&MainLog, "ERROR: pack file \"%s\" refused: %s\n", packName.c_str(), reason);
}

uint32_t LittleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace

bool CSSSFileStorage::CDirectoryReader::ReadBytes(void* destination, size_t count)
{
    if (count > m_uSize - m_uPosition) {
        m_uPosition = m_uSize;
        return false;
    }
    std::memcpy(destination, m_pData + m_uPosition, count);
    m_uPosition += count;
    return true;
}

bool CSSSFileStorage::CDirectoryReader::ReadUInt16(uint16_t* value)
{
    uint8_t bytes[2];
    if (!ReadBytes(bytes, 2))
        return false;
    *value = uint16_t(bytes[0] | bytes[1] << 8);
    return true;
}

bool CSSSFileStorage::CDirectoryReader::ReadUInt32(uint32_t* value)
{
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4))
        return false;
    *value = LittleEndian32(bytes);
    return true;
}

bool CSSSFileStorage::CDirectoryReader::ReadUInt64(uint64_t* value)
{
    uint32_t low, high;
    if (!ReadUInt32(&low) || !ReadUInt32(&high))
        return false;
    *value = uint64_t(high) << 32 | low;
    return true;
}

bool CSSSFileStorage::CDirectoryReader::ReadString(std::string* value)
{
    uint16_t length;
    if (!ReadUInt16(&length))
        return false;
    if (length > m_uSize - m_uPosition) {
        m_uPosition = m_uSize;
        return false;
    }
    value->assign(reinterpret_cast<const char*>(m_pData + m_uPosition), length);
    m_uPosition += length;
    return true;
}

CSSSFileStorage::~CSSSFileStorage() { ClosePack(); }

void CSSSFileStorage::ClosePack()
{
    if (m_pPackFile && m_pSource)
        m_pSource->Close(m_pPackFile);
    m_pPackFile = nullptr;
    m_Entries.clear();
}

const char* CSSSFileStorage::KindSuffix(const std::string& kind)
{
    static const struct {
        const char* code;
        const char* suffix;
    } kinds[] = {{"GO", "object"}, {"C", "camera"}, {"L", "light"}, {"M", "material"}, {"Env", "environment"}};
    for (const auto& entry : kinds)
        if (kind == entry.code)
            return entry.suffix;
    return "";
}

bool CSSSFileStorage::OpenPack(IStorage* source, const std::string& packName)
{
    ClosePack();
    m_pSource = source;
    m_pPackFile = source ? source->Open(packName) : nullptr;
    if (!m_pPackFile)
        return false;
    if (!ReadDirectory(packName)) {
        ClosePack();
        return false;
    }
    return true;
}

bool CSSSFileStorage::ReadDirectory(const std::string& packName)
{
    const uint64_t packSize = m_pPackFile->GetSize();
    uint32_t directorySize = 0;
    if (packSize < kLengthBytes || !m_pPackFile->Seek(0) || !m_pPackFile->Read(&directorySize, kLengthBytes)) {
        Refuse(packName, "no directory size");
        return false;
    }
    directorySize = LittleEndian32(reinterpret_cast<const uint8_t*>(&directorySize));
    if (directorySize > packSize - kLengthBytes) {
        Refuse(packName, "the directory runs past the end of the file");
        return false;
    }
    std::vector<uint8_t> directory(directorySize);
    if (directorySize > 0 && !m_pPackFile->Read(directory.data(), directorySize)) {
        Refuse(packName, "the directory cannot be read");
        return false;
    }

    CDirectoryReader reader(directory.data(), directory.size());
    uint16_t count = 0;
    if (!reader.ReadUInt16(&count)) {
        Refuse(packName, "no entry count");
        return false;
    }
    for (uint16_t i = 0; i < count; ++i) {
        CEntry entry;
        if (!reader.ReadString(&entry.name) || !reader.ReadString(&entry.kind) || !reader.ReadUInt64(&entry.offset)) {
            Refuse(packName, "the directory is shorter than its entry count");
            return false;
        }
        // Records must start where a 32-bit file position reaches them, and
        // their length and bytes must lie inside the file.
        uint8_t lengthBytes[kLengthBytes];
        if (entry.offset > packSize - kLengthBytes || !m_pPackFile->Seek(uint32_t(entry.offset)) ||
            !m_pPackFile->Read(lengthBytes, kLengthBytes)) {
            Refuse(packName, "an entry's offset lies outside the file");
            return false;
        }
        entry.length = LittleEndian32(lengthBytes);
        if (entry.length > packSize - kLengthBytes - entry.offset) {
            Refuse(packName, "an entry's record runs past the end of the file");
            return false;
        }
        const char* suffix = KindSuffix(entry.kind);
        const std::string key = *suffix ? entry.name + "+" + suffix : entry.name;
        m_Entries[key] = std::move(entry);
    }
    return true;
}

IStorageFile* CSSSFileStorage::Open(const std::string& name)
{
    const auto it = m_Entries.find(name);
    if (it == m_Entries.end() || !m_pPackFile)
        return nullptr;
    const CEntry& entry = it->second;
    std::vector<uint8_t> data(entry.length);
    if (!m_pPackFile->Seek(uint32_t(entry.offset + kLengthBytes)) ||
        (entry.length > 0 && !m_pPackFile->Read(data.data(), entry.length))) {
        LogPrintf(&MainLog, "ERROR: pack entry \"%s\" cannot be read\n", name.c_str());
        return nullptr;
    }
    return new CSSSFile(std::move(data));
}

void CSSSFileStorage::Close(IStorageFile* file) { delete file; }

bool CSSSFileStorage::Find(const std::string& pattern, std::vector<std::string>* names)
{
    const CNamePattern matcher(pattern);
    bool found = false;
    for (const auto& [key, entry] : m_Entries) {
        if (!matcher.Matches(key))
            continue;
        found = true;
        if (!names)
            break;
        names->push_back(key);
    }
    return found;
}

} // namespace Storage
