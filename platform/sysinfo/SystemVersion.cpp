#include "sysinfo.h"

#include <sys/utsname.h>

#include <fstream>

std::string QmGetSystemVersionText()
{
    std::string name;
    std::ifstream osRelease("/etc/os-release");
    std::string line;
    while (std::getline(osRelease, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0)
            continue;
        name = line.substr(12);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        break;
    }
    utsname system{};
    if (uname(&system) != 0)
        return name.empty() ? "Unknown system" : name;
    if (name.empty())
        name = system.sysname;
    return name + " (kernel " + system.release + ", " + system.machine + ")";
}
