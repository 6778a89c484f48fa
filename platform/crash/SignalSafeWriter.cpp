/*
 * Collects text, numbers and copied file contents in the member buffer and sends them to the
 * descriptor in blocks. The formatting methods and CopyFrom go through Bytes, which calls Flush
 * when more data meets a full buffer; what is left goes out with an explicit Flush or the
 * destructor.
 */
#include "SignalSafeWriter.h"

#include "SignalSafeDigits.h"

#include <cerrno>
#include <unistd.h>

CSignalSafeWriter& CSignalSafeWriter::Bytes(const char* data, size_t length)
{
    while (length > 0) {
        if (m_uUsed == sizeof(m_acBuffer))
            Flush();
        size_t room = sizeof(m_acBuffer) - m_uUsed;
        size_t part = length < room ? length : room;
        for (size_t i = 0; i < part; ++i)
            m_acBuffer[m_uUsed + i] = data[i];
        m_uUsed += part;
        data += part;
        length -= part;
    }
    return *this;
}

CSignalSafeWriter& CSignalSafeWriter::Text(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return Bytes(text, length);
}

CSignalSafeWriter& CSignalSafeWriter::Decimal(int64_t value)
{
    char digits[kSignalSafeNumberRoom];
    return Bytes(digits, SignalSafeDecimal(value, digits));
}

CSignalSafeWriter& CSignalSafeWriter::Hex(uint64_t value)
{
    char digits[kSignalSafeNumberRoom];
    Bytes("0x", 2);
    return Bytes(digits, SignalSafeHex(value, digits));
}

CSignalSafeWriter& CSignalSafeWriter::CopyFrom(int fd)
{
    char chunk[512];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof(chunk));
        // An interrupted read is tried again; any other error ends the copy just as the end of the
        // file does.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        Bytes(chunk, static_cast<size_t>(got));
    }
    return *this;
}

void CSignalSafeWriter::Flush()
{
    size_t done = 0;
    while (m_bGood && done < m_uUsed) {
        ssize_t wrote = write(m_iFd, m_acBuffer + done, m_uUsed - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        // A short write only advances done, so the loop sends the rest.
        if (wrote <= 0)
            m_bGood = false;
        else
            done += static_cast<size_t>(wrote);
    }
    // Emptied even after a failure: Bytes would loop forever on a buffer that stayed full.
    m_uUsed = 0;
}
