#include "libloaderapi.h"
#include "errhandlingapi.h"
#include "winerror.h"
#include "Module.h"

#include <climits>
#include <cstring>
#include <unistd.h>

namespace {
// Its address is the executable's module handle.
char g_executableModule;
} // namespace

namespace win32 {

HMODULE ExecutableModule() { return reinterpret_cast<HMODULE>(&g_executableModule); }

bool IsExecutableModule(HMODULE module) { return module == nullptr || module == ExecutableModule(); }

std::string ExecutablePath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
    return length > 0 && static_cast<std::size_t>(length) < sizeof(path) ? std::string(path, length) : std::string();
}

} // namespace win32

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    if (moduleName == nullptr)
        return win32::ExecutableModule();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    if (!win32::IsExecutableModule(module)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    const std::string path = win32::ExecutablePath();
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Too small a buffer gets the path cut short and terminated, and the call returns its size.
    const std::size_t copied = path.size() < size ? path.size() : size - 1;
    std::memcpy(fileName, path.data(), copied);
    fileName[copied] = '\0';
    if (copied < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return static_cast<DWORD>(copied);
}
