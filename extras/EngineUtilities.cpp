#include "EngineUtilities.h"

#include "Graphics/DXUtil.h"
#include "Graphics/Material.h"
#include "Scene/Object.h"
#include "Utils/TuningControl/TuningControl.h"

#include <grp.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace DXUtil {

void DrawTunedTextureRect(IDirect3DTexture9* texture, TuningControl& tuning, const std::string& prefix)
{
    const std::string base = !prefix.empty() && prefix.back() == '.' ? prefix : prefix + ".";
    if (*tuning.GetValuePtr(base + "Enable") == 0.0f || !texture)
        return;
    IDirect3DDevice9* device = nullptr;
    if (FAILED(texture->GetDevice(&device)) || !device)
        return;
    auto value = [&](const char* name, float fallback) {
        return LONG(*tuning.GetValuePtrWithDefault(base + name, fallback));
    };
    const LONG x = value("X", 200), y = value("Y", 10), width = value("Width", 300), height = value("Height", 300);
    const DWORD alpha = DWORD(value("Alpha", 255));
    const RECT rect = {x, y, x + width, y + height};
    DrawTexturedRectAlpha(device, rect, texture, alpha, true);
    device->Release();
}

float WrapAngle(float angle)
{
    const float twoPi = 6.2831855f;
    float r = std::fmod(angle, twoPi);
    if (r < 0)
        r += twoPi;
    return r;
}

size_t CollectObjectTree(Object* object, std::vector<Object*>& objects)
{
    objects.push_back(object);
    // Indexed: appending may move the elements.
    for (size_t i = 0; i < objects.size(); ++i)
        for (Object* child : objects[i]->m_Children)
            objects.push_back(child);
    return objects.size();
}

Material* CreateBlankMaterial()
{
    auto* material = new Material;
    material->m_D3DMaterial = {};
    return material;
}

void ReadStringValue(HKEY key, const char* name, char* text, DWORD* size, const char* defaultText)
{
    if (!text || !size || *size == 0)
        return;
    const DWORD capacity = *size;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), size) != ERROR_SUCCESS) {
        CopyAnsi(text, defaultText ? defaultText : "", int(capacity));
        return;
    }
    text[capacity - 1] = '\0';
}

HRESULT WriteStringValue(HKEY key, const char* name, const char* text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1)) ==
                   ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}

void ReadDwordValue(HKEY key, const char* name, DWORD* value, DWORD defaultValue)
{
    DWORD size = sizeof(DWORD);
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
        *value = defaultValue;
}

void ReadBoolValue(HKEY key, const char* name, BOOL* value, BOOL defaultValue)
{
    DWORD stored;
    ReadDwordValue(key, name, &stored, DWORD(defaultValue));
    *value = BOOL(stored);
}

HRESULT WriteDwordValue(HKEY key, const char* name, DWORD value)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(DWORD)) ==
                   ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}

HRESULT WriteBoolValue(HKEY key, const char* name, BOOL value) { return WriteDwordValue(key, name, DWORD(value)); }

void ReadGuidValue(HKEY key, const char* name, GUID* value, const GUID& defaultValue)
{
    DWORD size = sizeof(GUID);
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
        *value = defaultValue;
}

HRESULT WriteGuidValue(HKEY key, const char* name, const GUID& value)
{
    return RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value), sizeof(GUID)) ==
                   ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}

// Both conversions convert the whole text, then keep what fits before the
// terminator.
void AnsiToWide(WCHAR* wide, const char* text, int size)
{
    if (!wide || !text || size == 0)
        return;
    if (size < 0)
        size = int(std::strlen(text)) + 1;
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::vector<WCHAR> all(size_t(needed > 0 ? needed : 1), L'\0');
    if (needed > 0)
        MultiByteToWideChar(CP_ACP, 0, text, -1, all.data(), needed);
    const size_t kept = std::min(std::wcslen(all.data()), size_t(size) - 1);
    std::copy(all.begin(), all.begin() + long(kept), wide);
    wide[kept] = L'\0';
}

void WideToAnsi(char* text, const WCHAR* wide, int size)
{
    if (!text || !wide || size == 0)
        return;
    if (size < 0)
        size = int(std::wcslen(wide)) + 1;
    const int needed = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> all(size_t(needed > 0 ? needed : 1), '\0');
    if (needed > 0)
        WideCharToMultiByte(CP_ACP, 0, wide, -1, all.data(), needed, nullptr, nullptr);
    CopyAnsi(text, all.data(), size);
}

void CopyAnsi(char* destination, const char* source, int size)
{
    if (!destination || !source || size == 0)
        return;
    if (size < 0) {
        std::strcpy(destination, source);
        return;
    }
    const size_t length = strnlen(source, size_t(size) - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

bool Uses24HourClock()
{
    const locale_t locale = newlocale(LC_TIME_MASK, "", nullptr);
    if (!locale)
        return false;
    const std::string format = nl_langinfo_l(T_FMT, locale);
    freelocale(locale);
    return format.find("%I") == std::string::npos && format.find("%l") == std::string::npos &&
           format.find("%r") == std::string::npos;
}

int GetUserGeoId()
{
    // The locale names the place as language_TERRITORY.
    const char* names[] = {"LC_ALL", "LC_ADDRESS", "LANG"};
    for (const char* variable : names) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        const char* underscore = std::strchr(value, '_');
        if (!underscore)
            return 0;
        const std::string territory(underscore + 1, strcspn(underscore + 1, ".@"));
        if (territory == "BZ")
            return 24;
        if (territory == "US")
            return 244;
        return 0;
    }
    return 0;
}

bool CheckUserGeoId()
{
    const int geoId = GetUserGeoId();
    return geoId != 24 && geoId != 244;
}

bool IsUserAdministrator()
{
    if (geteuid() == 0)
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgroups(count, groups.data()) < 0)
        return false;
    for (const char* name : {"sudo", "wheel", "admin"}) {
        const group* entry = getgrnam(name);
        if (!entry)
            continue;
        for (gid_t id : groups)
            if (id == entry->gr_gid)
                return true;
    }
    return false;
}

HRESULT DebugTrace(const char* file, long line, HRESULT hr, const char* message)
{
    std::fprintf(stderr, "%s(%ld): %s", file, line, message);
    if (FAILED(hr))
        std::fprintf(stderr, "(hr=%08lx)\n", static_cast<unsigned long>(hr));
    std::fprintf(stderr, "\n");
    return hr;
}

} // namespace DXUtil
