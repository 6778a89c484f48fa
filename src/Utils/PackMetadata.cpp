#include "Utils/PackMetadata.h"

#include "Utils/Log.h"

nlohmann::json ParsePackMetadata(const std::string& text, const char* kind, const std::string& owner)
{
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        LogPrintf(&MainLog, "%s %s: metadata is not valid JSON, ignored\n", kind, owner.c_str());
        return nullptr;
    }
    return value;
}
