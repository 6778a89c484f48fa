// Writes pack files for the pack-storage tests: a directory of named entries
// with kind codes and offsets, followed by length-prefixed records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PackEntry {
    std::string name;
    std::string kind;
    std::string data;
};

std::string WritePack(const std::vector<PackEntry>& entries);

// Little-endian pieces, for packs built by hand.
void AppendUInt16(std::string* out, uint16_t value);
void AppendUInt32(std::string* out, uint32_t value);
void AppendUInt64(std::string* out, uint64_t value);
