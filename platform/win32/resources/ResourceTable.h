// The table that cmake/QuellmoorResources.cmake generates in assembler for each
// program (not part of the interface). A type or name is either a pointer to an
// upper-cased string or a numeric id below 0x10000, as MAKEINTRESOURCE gives.
// A NUL byte follows the data of every resource, outside its size.
#pragma once

#include <cstdint>

struct QmResourceEntry {
    const char* type;
    const char* name;
    const unsigned char* data;
    std::uint64_t size;
};

struct QmResourceDirectory {
    const QmResourceEntry* entries;
    std::uint64_t count;
};

// The program's table; a program without a manifest links an empty one.
extern "C" const QmResourceDirectory QmResources;
