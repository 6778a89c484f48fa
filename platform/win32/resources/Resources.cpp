// Look-up and enumeration of the resources embedded into the executable.
#include "libloaderapi.h"
#include "errhandlingapi.h"
#include "winerror.h"
#include "Module.h"
#include "ResourceTable.h"

#include <algorithm>
#include <strings.h>
#include <cstring>
#include <vector>

extern "C" __attribute__((weak)) const QmResourceDirectory QmResources = {nullptr, 0};

namespace {

constexpr DWORD kErrorResourceEnumUserStop = 15106;

bool SameId(LPCSTR wanted, const char* stored)
{
    if (IS_INTRESOURCE(wanted) || IS_INTRESOURCE(stored))
        return wanted == stored;
    return strcasecmp(wanted, stored) == 0;
}

// Windows' order within a resource directory: names (sorted), then ids (ascending).
bool ComesBefore(const char* a, const char* b)
{
    if (IS_INTRESOURCE(a) != IS_INTRESOURCE(b))
        return !IS_INTRESOURCE(a);
    if (IS_INTRESOURCE(a))
        return reinterpret_cast<ULONG_PTR>(a) < reinterpret_cast<ULONG_PTR>(b);
    return std::strcmp(a, b) < 0;
}

// The entries sorted by type, then name.
const std::vector<const QmResourceEntry*>& SortedEntries()
{
    static const std::vector<const QmResourceEntry*> sorted = [] {
        std::vector<const QmResourceEntry*> entries;
        for (std::uint64_t i = 0; i < QmResources.count; ++i)
            entries.push_back(&QmResources.entries[i]);
        std::stable_sort(entries.begin(), entries.end(), [](const QmResourceEntry* a, const QmResourceEntry* b) {
            if (ComesBefore(a->type, b->type) || ComesBefore(b->type, a->type))
                return ComesBefore(a->type, b->type);
            return ComesBefore(a->name, b->name);
        });
        return entries;
    }();
    return sorted;
}

const QmResourceEntry* ToEntry(HRSRC resource) { return reinterpret_cast<const QmResourceEntry*>(resource); }

} // namespace

HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD)
{
    if (!win32::IsExecutableModule(module)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (type == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool typeFound = false;
    for (const QmResourceEntry* entry : SortedEntries()) {
        if (!SameId(type, entry->type))
            continue;
        typeFound = true;
        if (SameId(name, entry->name))
            return reinterpret_cast<HRSRC>(const_cast<QmResourceEntry*>(entry));
    }
    SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) { return FindResourceExA(module, type, name, 0); }

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    if (!win32::IsExecutableModule(module) || resource == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<unsigned char*>(ToEntry(resource)->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    if (!win32::IsExecutableModule(module) || resource == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(ToEntry(resource)->size);
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

BOOL EnumResourceTypesA(HMODULE module, ENUMRESTYPEPROCA proc, LONG_PTR param)
{
    const auto& entries = SortedEntries();
    if (!win32::IsExecutableModule(module) || entries.empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }
    const char* previous = nullptr;
    for (const QmResourceEntry* entry : entries) {
        if (previous != nullptr && SameId(previous, entry->type))
            continue;
        previous = entry->type;
        if (!proc(module, const_cast<LPSTR>(entry->type), param)) {
            SetLastError(kErrorResourceEnumUserStop);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL EnumResourceNamesA(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR param)
{
    if (!win32::IsExecutableModule(module)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }
    bool typeFound = false;
    for (const QmResourceEntry* entry : SortedEntries()) {
        if (type == nullptr || !SameId(type, entry->type))
            continue;
        typeFound = true;
        if (!proc(module, type, const_cast<LPSTR>(entry->name), param)) {
            SetLastError(kErrorResourceEnumUserStop);
            return FALSE;
        }
    }
    if (!typeFound) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}
