// Hive files are outside input: whatever they hold, reading must not crash, and a
// hive that was read must write out to text that reads back the same.
#include "RegistryText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace win32::registry;

namespace {

bool SameHive(const Hive& a, const Hive& b)
{
    if (a.Keys().size() != b.Keys().size())
        return false;
    for (const auto& [folded, key] : a.Keys()) {
        const Key* other = b.FindKey(key.path);
        if (other == nullptr || other->path != key.path || other->values.size() != key.values.size())
            return false;
        for (std::size_t i = 0; i < key.values.size(); ++i) {
            const Value& x = key.values[i];
            const Value& y = other->values[i];
            if (x.name != y.name || x.type != y.type || x.data != y.data)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Hive hive;
    std::string error;
    if (!ParseHive(text, "HKEY_LOCAL_MACHINE", &hive, &error))
        return 0;
    Hive again;
    if (!ParseHive(FormatHive(hive, "HKEY_LOCAL_MACHINE", "0123456789abcdef"), "HKEY_LOCAL_MACHINE", &again, &error) ||
        !SameHive(hive, again))
        std::abort();
    return 0;
}
