/*
 * Keeps the statistics' lasting state as text values in the registry and makes the random client
 * id. Each call reads the registry afresh and nothing is cached here, so a changed value takes
 * effect at the next call.
 */
#include "UsageStatisticsSettings.h"

#include "Utils/RegistryHelpers.h"

#include <sys/random.h>

#include <climits>
#include <cstdint>
#include <cstdio>

namespace {

const char kMakerKey[] = "Software\\Tarnwick";

bool IsDecimalNumber(const std::string& text, int& number)
{
    // Ten digits always fit a long long, so the sum cannot overflow before the INT_MAX test:
    // "2147483647" passes and "2147483648" fails. On failure number is left alone.
    if (text.empty() || text.size() > 10)
        return false;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > INT_MAX)
        return false;
    number = static_cast<int>(value);
    return true;
}

} // namespace

bool IsAnalyticsDisabled()
{
    bool use64 = DXUtil::IsWow64();
    std::string value;
    return SUCCEEDED(DXUtil::ReadRegistryString(HKEY_CURRENT_USER, kMakerKey, "DisableAnalytics", value, use64)) ||
           SUCCEEDED(DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, kMakerKey, "DisableAnalytics", value, use64));
}

bool MakeGuid(std::string& text)
{
    uint8_t bytes[16];
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes)))
        return false;
    // The top bits mark version and variant: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8
    // becomes 0xBF.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    char buffer[40];
    snprintf(buffer, sizeof(buffer), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
             bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
             bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    text = buffer;
    return true;
}

std::pair<std::string, bool> GetClientGuid()
{
    bool use64 = DXUtil::IsWow64();
    std::string id;
    if (SUCCEEDED(DXUtil::ReadRegistryString(HKEY_CURRENT_USER, kMakerKey, "ClientGuid", id, use64)) && !id.empty())
        return {id, false};
    // An id that cannot be stored is dropped, as otherwise every start would look like a new
    // client.
    if (!MakeGuid(id) || FAILED(DXUtil::WriteRegistryString(HKEY_CURRENT_USER, kMakerKey, "ClientGuid", id, use64)))
        return {std::string(), false};
    return {id, true};
}

int IncrementSessionCount()
{
    bool use64 = DXUtil::IsWow64();
    std::string text;
    int count = 0;
    // A stored INT_MAX starts over at 1, since adding one would overflow. The new count is
    // returned even when writing it back fails.
    if (FAILED(DXUtil::ReadRegistryString(HKEY_CURRENT_USER, kMakerKey, "SessionCount", text, use64)) ||
        !IsDecimalNumber(text, count) || count == INT_MAX)
        count = 0;
    ++count;
    DXUtil::WriteRegistryString(HKEY_CURRENT_USER, kMakerKey, "SessionCount", std::to_string(count), use64);
    return count;
}
