// The machine's description in the start-up log, and the adapter's memory.
#include "d3dapp.h"

#include "Utils/CpuSpeed.h"
#include "Utils/GlobalTimer.h"
#include "Utils/Log.h"

#include <powerapi.h>
#include <sysinfo.h>

#include <cpuid.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Reads the processor's identity and feature bits through CPUID and logs them in one or two steps
// of text: the name first, then the features. The vendor decides which of the later bits are
// tested.
void LogProcessor()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Twelve characters from three registers; the thirteenth byte stays 0 and ends the string.
    char vendor[13] = {};
    __get_cpuid(0, &eax, &ebx, &ecx, &edx);
    // CPUID leaf 0 spells the vendor in the order EBX, EDX, ECX, so the copies must keep that
    // order.
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    const bool amd = std::strcmp(vendor, "AuthenticAMD") == 0;
    const bool intel = std::strcmp(vendor, "GenuineIntel") == 0;
    const unsigned highestExtended = __get_cpuid_max(0x80000000, nullptr);
    // The brand text spans leaves 0x80000002 to 0x80000004, 16 bytes each. Without the last of
    // them only the vendor is logged.
    if (highestExtended >= 0x80000004) {
        unsigned brand[12] = {};
        for (unsigned i = 0; i < 3; ++i)
            __get_cpuid(0x80000002 + i, &brand[i * 4], &brand[i * 4 + 1], &brand[i * 4 + 2], &brand[i * 4 + 3]);
        // Built with an explicit length because the 48 bytes need not hold a terminator. The next
        // line then cuts the text at the first zero byte, if there is one.
        std::string text(reinterpret_cast<const char*>(brand), sizeof(brand));
        text = text.c_str();
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        LogPrintf(&MainLog, "CPU: %s (%s)\n", text.c_str(), vendor);
    } else {
        LogPrintf(&MainLog, "CPU: %s\n", vendor);
    }
    std::string features;
    // Overwrites the registers of leaf 0, whose vendor text has already been copied out.
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    if (edx & (1u << 0))
        features += "FPU ";
    if (edx & (1u << 23))
        features += "MMX ";
    if (edx & (1u << 25))
        features += "SSE ";
    if (edx & (1u << 26))
        features += "SSE2 ";
    if (ecx & (1u << 0))
        features += "SSE3 ";
    if (intel && (ecx & (1u << 9)))
        features += "SSSE3 ";
    if (ecx & (1u << 7))
        features += "EST ";
    if (edx & (1u << 28))
        features += "HTT ";
    if (amd && highestExtended >= 0x80000001) {
        // Replaces edx with the extended feature bits, so the tests of leaf 1 must all come before
        // it.
        __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx);
        if (edx & (1u << 31))
            features += "3DNow! ";
        if (edx & (1u << 30))
            features += "Ex3DNow! ";
        if (edx & (1u << 22))
            features += "MmxExt ";
    }
    LogPrintf(&MainLog, " features: %s\n", features.c_str());
}

// The clock the kernel measured at boot ("cpu MHz" of the first processor), or 0.
int KernelCpuMhz()
{
    // If the file cannot be opened, the loop reads nothing and the result is 0.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test.
        if (line.rfind("cpu MHz", 0) != 0)
            continue;
        const size_t colon = line.find(':');
        // Rounds to the nearest MHz: 2893.7 gives 2894. Text that is no number gives 0, which the
        // caller takes as unknown.
        return colon == std::string::npos ? 0 : static_cast<int>(std::atof(line.c_str() + colon + 1) + 0.5);
    }
    return 0;
}

// Per core from cpufreq; without it, one estimate: the kernel's, else a 50 ms measurement.
void LogFrequencies()
{
    // Counts configured processors, including those offline, so some may have no cpufreq folder.
    const long cores = sysconf(_SC_NPROCESSORS_CONF);
    int logged = 0;
    for (long i = 0; i < cores; ++i) {
        const std::string folder = "/sys/devices/system/cpu/cpu" + std::to_string(i) + "/cpufreq/";
        std::ifstream current(folder + "scaling_cur_freq"), maximum(folder + "cpuinfo_max_freq");
        unsigned long currentKHz = 0, maximumKHz = 0;
        // A core is logged only when both values could be read. They are in kHz, hence the
        // division by 1000 below.
        if (!(current >> currentKHz) || !(maximum >> maximumKHz))
            continue;
        LogPrintf(&MainLog, " core %i frequency: current %u Mhz, maximum %u Mhz\n", static_cast<int>(i),
                  static_cast<unsigned>(currentKHz / 1000), static_cast<unsigned>(maximumKHz / 1000));
        ++logged;
    }
    // Also reached when sysconf fails with -1, since the loop then never runs.
    if (logged == 0) {
        // Fixed text with a fixed code, printed as 32; in the log it marks that no core gave its
        // cpufreq values.
        LogPrintf(&MainLog, "CallNtPowerInformation call failed (error: %x).\n", 0x32u);
        const int kernelMhz = KernelCpuMhz();
        // The measurement runs only when the kernel gave no clock, so its delay is otherwise
        // spared.
        LogPrintf(&MainLog, "CPU ~ %i Mhz.\n", kernelMhz > 0 ? kernelMhz : DXUtil::MeasureCpuSpeed());
    }
}

} // namespace

void LogSystemInfo()
{
    SYSTEMTIME now{};
    GetCurrentLocalTime(&now);
    // Day, month and year, then the weekday counted from Sunday as 0, so a Tuesday reads 02. The
    // width is a minimum, so the year keeps its four digits.
    LogPrintf(&MainLog, "Local date/time: %02u.%02u.%02u %02u %02u:%02u:%02u\n", now.wDay, now.wMonth, now.wYear,
              now.wDayOfWeek, now.wHour, now.wMinute, now.wSecond);
    LogProcessor();
    LogFrequencies();
    LogPrintf(&MainLog, "%s\n", QmGetSystemVersionText().c_str());
    // An effective user id of 0 is root.
    LogPrintf(&MainLog, "User has administrative rights: %s\n", geteuid() == 0 ? "yes" : "no");
    BOOL active = FALSE;
    // When a query fails its line is left out, so the initial 0 is not logged as if it were the
    // setting.
    if (SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0))
        LogPrintf(&MainLog, "Screensaver active: %s\n", active ? "yes" : "no");
    int timeout = 0;
    if (SystemParametersInfoA(SPI_GETSCREENSAVETIMEOUT, 0, &timeout, 0))
        LogPrintf(&MainLog, "Screensaver timeout: %i\n", timeout);
}

void CD3DApplication::LogAdapterInfo(D3DADAPTER_IDENTIFIER9 identifier)
{
    LogPrintf(&MainLog, "Adapter description: %s\n", identifier.Description);
    // Whole megabytes, rounded down. As the byte count is capped at 32 bits, the largest figure
    // logged is 4095.
    LogPrintf(&MainLog, "Free video memory: %uMB\n", GetTotalVideoMemory() / 1048576);
    LogPrintf(&MainLog, "Chipset VendorId: %u(%x)\n", identifier.VendorId, identifier.VendorId);
    LogPrintf(&MainLog, "Chipset DeviceId: %u(%x)\n", identifier.DeviceId, identifier.DeviceId);
    LogPrintf(&MainLog, "Chipset SubSysId: %u(%x)\n", identifier.SubSysId, identifier.SubSysId);
    LogPrintf(&MainLog, "Chipset Revision: %u(%x)\n", identifier.Revision, identifier.Revision);
    LogPrintf(&MainLog, "Driver description: %s\n", identifier.Driver);
    LogPrintf(&MainLog, "Driver WHQLLevel: %u\n", identifier.WHQLLevel);
    // The version is four 16-bit numbers. High 0x0006000E and low 0x000A1234 read as product 6,
    // version 14.10, build 4660.
    const DWORD high = static_cast<DWORD>(identifier.DriverVersion.u.HighPart);
    const DWORD low = identifier.DriverVersion.u.LowPart;
    LogPrintf(&MainLog, "Product ID: %u\n", HIWORD(high));
    LogPrintf(&MainLog, "Version: %u.%u\n", LOWORD(high), HIWORD(low));
    LogPrintf(&MainLog, "Build: %u\n", LOWORD(low));
}

// 32-bit bytes, as callers compare them; larger memories read as the most that fits.
DWORD CD3DApplication::GetTotalVideoMemory()
{
    // Both -1, the member's initial value, and 0 mean that no size is set. Any other value wins
    // over the query, whose result is not stored here.
    if (m_dwVideoMemory != static_cast<DWORD>(-1) && m_dwVideoMemory != 0)
        return m_dwVideoMemory;
    const std::uint64_t bytes = QmGetVideoMemoryBytes(m_pd3dDevice != nullptr);
    // 6 GiB reads as 4294967295; a bare cast would wrap it to 2 GiB.
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(bytes);
}
