// The settings program's outside input: the command line that the screensaver
// host gives, and the EDID block a monitor reports. Any bytes must parse to a
// mode and a window, or a name of printable characters, without reading beyond them.
#include "MonitorNames.h"
#include "ScreensaverCommand.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ScreensaverCommand command = ParseCommandLine(std::string(reinterpret_cast<const char*>(data), size));
    if (command.window < 0 || command.mode > ScreensaverCommand::ChangePassword)
        std::abort();
    // The EDID parser gets its own copy of exactly these bytes.
    const std::string edid(reinterpret_cast<const char*>(data), size);
    for (char c : QmEdidMonitorName(reinterpret_cast<const unsigned char*>(edid.data()), edid.size()))
        if (c < 0x20 || c >= 0x7F)
            std::abort();
    return 0;
}
