#include "handleapi.h"

#include "errhandlingapi.h"
#include "winerror.h"

#include <cstdint>
#include <unistd.h>

BOOL CloseHandle(HANDLE handle)
{
    if (qmsync::IsEventHandle(handle))
        return qmsync::CloseEvent(handle);
    const intptr_t value = reinterpret_cast<intptr_t>(handle);
    if (value <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return close(static_cast<int>(value - 1)) == 0;
}
