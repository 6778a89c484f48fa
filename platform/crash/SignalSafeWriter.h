// Formats text into a fixed buffer and writes it to a descriptor with write(2) only: no
// allocation, no locks, no stdio, so it may run inside a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

class CSignalSafeWriter {
public:
    explicit CSignalSafeWriter(int fd)
        : m_iFd(fd)
    {
    }
    ~CSignalSafeWriter() { Flush(); }
    CSignalSafeWriter(const CSignalSafeWriter&) = delete;
    CSignalSafeWriter& operator=(const CSignalSafeWriter&) = delete;

    CSignalSafeWriter& Text(const char* text);
    CSignalSafeWriter& Bytes(const char* data, size_t length);
    CSignalSafeWriter& Decimal(int64_t value);
    // "0x" and at least one hex digit, no leading zeros.
    CSignalSafeWriter& Hex(uint64_t value);
    // Copies what remains of another descriptor (for example /proc/self/maps).
    CSignalSafeWriter& CopyFrom(int fd);
    void Flush();
    // False once a write failed; later output is dropped.
    bool Good() const { return m_bGood; }

private:
    int m_iFd;
    bool m_bGood = true;
    size_t m_uUsed = 0;
    char m_acBuffer[1024];
};
