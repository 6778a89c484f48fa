// Numbers as text for code that may run inside a signal handler (the crash dump, the
// crash handler's day stamp): digits by arithmetic into the caller's buffer, with no
// allocation, locale or stdio.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for any number the two functions write: a sign and twenty digits.
constexpr size_t kSignalSafeNumberRoom = 21;

// The decimal digits of value, a '-' first when negative, padded with leading zeros to
// minDigits digits (at most twenty); returns how many characters went to out, which
// gets no terminator.
size_t SignalSafeDecimal(int64_t value, char* out, size_t minDigits = 1);
// Lower-case hex digits without "0x", padded likewise (at most sixteen).
size_t SignalSafeHex(uint64_t value, char* out, size_t minDigits = 1);
