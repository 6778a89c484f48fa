// Base64 of RFC 4648 (A-Z, a-z, 0-9, "+", "/", "=" padding), without line breaks.
#pragma once

#include <cstddef>
#include <string>

std::string Base64Encode(const void* bytes, size_t length);
