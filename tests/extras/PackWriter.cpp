#include "PackWriter.h"

void AppendUInt16(std::string* out, uint16_t value)
{
    out->push_back(char(value & 0xFF));
    out->push_back(char(value >> 8));
}

void AppendUInt32(std::string* out, uint32_t value)
{
    AppendUInt16(out, uint16_t(value & 0xFFFF));
    AppendUInt16(out, uint16_t(value >> 16));
}

void AppendUInt64(std::string* out, uint64_t value)
{
    AppendUInt32(out, uint32_t(value & 0xFFFFFFFF));
    AppendUInt32(out, uint32_t(value >> 32));
}

std::string WritePack(const std::vector<PackEntry>& entries)
{
    size_t directorySize = 2;
    for (const PackEntry& entry : entries)
        directorySize += 2 + entry.name.size() + 2 + entry.kind.size() + 8;

    std::string directory, records;
    AppendUInt16(&directory, uint16_t(entries.size()));
    for (const PackEntry& entry : entries) {
        AppendUInt16(&directory, uint16_t(entry.name.size()));
        directory += entry.name;
        AppendUInt16(&directory, uint16_t(entry.kind.size()));
        directory += entry.kind;
        AppendUInt64(&directory, 4 + directorySize + records.size());
        AppendUInt32(&records, uint32_t(entry.data.size()));
        records += entry.data;
    }
    std::string pack;
    AppendUInt32(&pack, uint32_t(directorySize));
    return pack + directory + records;
}
