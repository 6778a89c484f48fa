// Language files from disk: any bytes must load or be refused cleanly, and every
// look-up must give a text back.
#include "Utils/Localization.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/quellmoor-fuzz-languages-" + std::to_string(getpid()) + ".xml";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    Localization::Load(path);
    Localization::SetTextBlock("Screensaver");
    Localization::Translate("Exit");
    Localization::Translate(std::string(reinterpret_cast<const char*>(data), size < 64 ? size : 64));
    std::remove(path.c_str());
    // Each input starts afresh: files loaded one after another would pile up.
    Localization::Unload();
    return 0;
}
