// The registry functions over the hive files.
#include "winreg.h"
#include "winerror.h"
#include "HiveStore.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>

namespace win32::registry {
namespace {

// An open key: its hive and path, and the access it was opened with.
struct OpenKey {
    // One of the static stores of ForRoot: not owned, and it outlives the handle.
    HiveStore* store;
    std::string path;
    // Fixed when the handle is made and checked on each later use, not when the key is opened.
    REGSAM access;
};

// Guards g_handles. It is held for short lookups and changes of the set, not while a hive is read
// or written.
std::mutex g_handlesMutex;
// A handle is the address of its OpenKey, and being in this set is what makes it valid.
std::set<OpenKey*> g_handles;

constexpr REGSAM kViewFlags = KEY_WOW64_64KEY | KEY_WOW64_32KEY;

// The hive and path a handle names; false for a handle that is not open.
bool Resolve(HKEY key, OpenKey* target)
{
    // Root keys are fixed values and not pointers, so they are sorted out first. They name the
    // empty path and have full access.
    if (HiveStore* root = HiveStore::ForRoot(key)) {
        *target = OpenKey{root, "", KEY_ALL_ACCESS};
        return true;
    }
    std::lock_guard<std::mutex> guard(g_handlesMutex);
    auto* open = reinterpret_cast<OpenKey*>(key);
    // The pointer is only compared until it is found here, so a closed or made-up handle is not
    // followed. The entry is then copied under the lock, so another thread may close the handle
    // while the caller goes on.
    if (g_handles.count(open) == 0)
        return false;
    *target = *open;
    return true;
}

// The key a handle names, as its hive is now, when the handle has the access.
struct KeyView {
    // Keeps the snapshot alive, as key points into it. A change made meanwhile goes into another
    // hive and does not disturb this one.
    std::shared_ptr<const Hive> hive;
    const Key* key = nullptr;
};

LSTATUS ReadKey(HKEY handle, REGSAM needed, KeyView* view)
{
    OpenKey target{};
    if (!Resolve(handle, &target))
        return ERROR_INVALID_HANDLE;
    // Each needed right must be there, not just one of them.
    if ((target.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    view->hive = target.store->Read();
    if (view->hive == nullptr)
        return ERROR_ACCESS_DENIED;
    view->key = view->hive->FindKey(target.path);
    // The handle holds a path, not a key, so a key deleted since it was opened shows up here.
    return view->key != nullptr ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Changes the key a handle names, under the hive's lock.
LSTATUS ChangeKey(HKEY handle, const std::function<LSTATUS(Key*)>& change)
{
    // The handle is checked before the hive is locked, but the key is looked up inside the
    // callback, in the hive just read from the file. A status other than ERROR_SUCCESS from the
    // callback means nothing is written.
    OpenKey target{};
    if (!Resolve(handle, &target))
        return ERROR_INVALID_HANDLE;
    if (!(target.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return target.store->Change([&](Hive& hive) {
        Key* key = hive.FindKey(target.path);
        return key != nullptr ? change(key) : static_cast<LSTATUS>(ERROR_KEY_DELETED);
    });
}

// The path of a subkey below a key; empty parts of the name are skipped.
bool JoinSubKey(const std::string& path, LPCSTR subKey, std::string* joined)
{
    *joined = path;
    // No name means the key itself.
    if (subKey == nullptr)
        return true;
    const std::string name = subKey;
    std::string::size_type start = 0;
    // Below "A", the name "Software\\App\" has the parts "Software", "", "App" and "", and gives
    // "A\Software\App". The last round starts at name.size(), where substr still gives an empty
    // part.
    while (start <= name.size()) {
        std::string::size_type end = name.find('\\', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        // Control characters make the whole name invalid. The cast keeps bytes from 0x80 up from
        // counting as negative and so as control characters.
        if (std::any_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            return false;
        if (!part.empty())
            *joined += (joined->empty() ? "" : "\\") + part;
        start = end + 1;
    }
    return true;
}

// The view flags are dropped, so both registry views lead to the same keys. The handle must be
// given back with RegCloseKey, which frees the object.
HKEY NewHandle(HiveStore* store, const std::string& path, REGSAM access)
{
    auto* open = new OpenKey{store, path, access & ~kViewFlags};
    std::lock_guard<std::mutex> guard(g_handlesMutex);
    g_handles.insert(open);
    return reinterpret_cast<HKEY>(open);
}

bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Copies value data the Win32 way; strings get a NUL after them when there is room.
LSTATUS CopyData(const Value& value, LPBYTE data, LPDWORD dataSize)
{
    const auto size = static_cast<DWORD>(value.data.size());
    // Without a buffer this only asks for the size, which counts as success.
    if (data == nullptr) {
        if (dataSize != nullptr)
            *dataSize = size;
        return ERROR_SUCCESS;
    }
    if (dataSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    // The needed size is reported even when the data does not fit. For the 3 bytes "abc", room for
    // 2 gives ERROR_MORE_DATA and size 3, room for 3 copies them without a NUL, and room for 4
    // adds one; the size stays 3.
    const DWORD room = *dataSize;
    *dataSize = size;
    if (room < size)
        return ERROR_MORE_DATA;
    std::copy(value.data.begin(), value.data.end(), data);
    if (IsString(value.type) && room > size)
        data[size] = 0;
    return ERROR_SUCCESS;
}

// Copies a name into a buffer of *size characters; on success *size is its length.
LSTATUS CopyName(const std::string& name, LPSTR buffer, LPDWORD size)
{
    if (buffer == nullptr || size == nullptr)
        return ERROR_INVALID_PARAMETER;
    // Room for the NUL is required: "App" needs a size of at least 4 and gives back 3. On failure
    // the size is left as it was.
    if (name.size() >= *size)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Keys have no class and no recorded write time here.
void ClearClassAndTime(LPSTR keyClass, LPDWORD classSize, PFILETIME lastWriteTime)
{
    // Must come before the size is set to 0, since it needs the old size to know there is room for
    // the NUL.
    if (keyClass != nullptr && classSize != nullptr && *classSize > 0)
        keyClass[0] = '\0';
    if (classSize != nullptr)
        *classSize = 0;
    if (lastWriteTime != nullptr)
        *lastWriteTime = FILETIME{};
}

} // namespace
} // namespace win32::registry

using namespace win32::registry;

// Reads without the lock file and creates nothing. The access asked for is stored as it is;
// neither the parent's access nor the key limits it.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    OpenKey parent{};
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (!Resolve(key, &parent))
        return ERROR_INVALID_HANDLE;
    std::string path;
    if (!JoinSubKey(parent.path, subKey, &path))
        return ERROR_FILE_NOT_FOUND;
    const std::shared_ptr<const Hive> hive = parent.store->Read();
    if (hive == nullptr)
        return ERROR_ACCESS_DENIED;
    if (hive->FindKey(path) == nullptr)
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(parent.store, path, access);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, const LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition)
{
    OpenKey parent{};
    if (result == nullptr || subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (!Resolve(key, &parent))
        return ERROR_INVALID_HANDLE;
    std::string path;
    if (!JoinSubKey(parent.path, subKey, &path) || DepthOf(path) > kMaxKeyDepth)
        return ERROR_INVALID_PARAMETER;
    // Stays false when the key was there already, which decides the disposition.
    bool created = false;
    const std::shared_ptr<const Hive> hive = parent.store->Read();
    // An existing key is opened without locking or writing the file. An unreadable hive also goes
    // on to Change, which returns the error.
    if (hive == nullptr || hive->FindKey(path) == nullptr) {
        const LSTATUS status = parent.store->Change([&](Hive& hive) {
            // Looked up again under the lock, so a handle to a key deleted meanwhile cannot bring
            // that key back by creating something below it.
            if (hive.FindKey(parent.path) == nullptr)
                return static_cast<LSTATUS>(ERROR_KEY_DELETED);
            // Another process may have created the key since the read above, so the answer comes
            // from this call and not from the earlier look.
            created = hive.CreateKey(path);
            return static_cast<LSTATUS>(ERROR_SUCCESS);
        });
        if (status != ERROR_SUCCESS)
            return status;
    }
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(parent.store, path, access);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    // Root keys are not in the set, and closing them does nothing.
    if (HiveStore::ForRoot(key) != nullptr)
        return ERROR_SUCCESS;
    auto* open = reinterpret_cast<OpenKey*>(key);
    {
        std::lock_guard<std::mutex> guard(g_handlesMutex);
        // Of two threads closing the same handle, only the one whose erase succeeds goes on to
        // delete the object.
        if (g_handles.erase(open) == 0)
            return ERROR_INVALID_HANDLE;
    }
    delete open;
    return ERROR_SUCCESS;
}

// Only checks the handle: Change has synced the file before it returns, so nothing waits to be
// written.
LSTATUS RegFlushKey(HKEY key)
{
    OpenKey target{};
    return Resolve(key, &target) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    KeyView view;
    if (const LSTATUS status = ReadKey(key, KEY_QUERY_VALUE, &view); status != ERROR_SUCCESS)
        return status;
    // A null name means the value with the empty name.
    const Value* value = Hive::FindValue(*view.key, valueName != nullptr ? valueName : "");
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    // Set before the data is copied, so the caller learns the type even from a size query or
    // ERROR_MORE_DATA.
    if (type != nullptr)
        *type = value->type;
    return CopyData(*value, data, dataSize);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    if (data == nullptr && dataSize != 0)
        return ERROR_INVALID_PARAMETER;
    // The bytes are stored exactly as given, so a string has a NUL only if dataSize counted it.
    // Null data with size 0 makes an empty value.
    const Value value{valueName != nullptr ? valueName : "", type,
                      data != nullptr ? std::vector<BYTE>(data, data + dataSize) : std::vector<BYTE>()};
    return ChangeKey(key, [&](Key* found) {
        Hive::SetValue(found, value);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    return ChangeKey(key, [&](Key* found) {
        // A missing value returns an error from the callback, so the file is not rewritten for
        // nothing.
        return static_cast<LSTATUS>(
            Hive::DeleteValue(found, valueName != nullptr ? valueName : "") ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    });
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    OpenKey parent{};
    if (subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (!Resolve(key, &parent))
        return ERROR_INVALID_HANDLE;
    std::string path;
    if (!JoinSubKey(parent.path, subKey, &path))
        return ERROR_FILE_NOT_FOUND;
    // Only a root key with a name that has no parts ends up here; a root cannot be deleted. Below
    // an opened key such a name means that key itself.
    if (path.empty())
        return ERROR_ACCESS_DENIED;
    return parent.store->Change([&](Hive& hive) {
        if (hive.FindKey(path) == nullptr)
            return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
        // Only a key without subkeys can be deleted, so a tree has to be removed from its leaves
        // upwards.
        if (!hive.SubkeyNames(path).empty())
            return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
        hive.DeleteKey(path);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass, LPDWORD classSize,
                      PFILETIME lastWriteTime)
{
    // Each call takes a new snapshot, so keys added or deleted between calls can shift the
    // indexes. A caller that deletes while it enumerates should ask for index 0 again.
    KeyView view;
    if (const LSTATUS status = ReadKey(key, KEY_ENUMERATE_SUB_KEYS, &view); status != ERROR_SUCCESS)
        return status;
    const std::vector<std::string> names = view.hive->SubkeyNames(view.key->path);
    if (index >= names.size())
        return ERROR_NO_MORE_ITEMS;
    if (const LSTATUS status = CopyName(names[index], name, nameSize); status != ERROR_SUCCESS)
        return status;
    ClearClassAndTime(keyClass, classSize, lastWriteTime);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameSize)
{
    // nameSize is this function's own copy, so the caller does not get the length of the name
    // back.
    return RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize)
{
    KeyView view;
    if (const LSTATUS status = ReadKey(key, KEY_QUERY_VALUE, &view); status != ERROR_SUCCESS)
        return status;
    if (index >= view.key->values.size())
        return ERROR_NO_MORE_ITEMS;
    const Value& value = view.key->values[index];
    // The name is copied first. If it does not fit, type and data stay untouched; if only the data
    // does not fit, name and type are already filled in.
    if (const LSTATUS status = CopyName(value.name, valueName, valueNameSize); status != ERROR_SUCCESS)
        return status;
    if (type != nullptr)
        *type = value.type;
    return CopyData(value, data, dataSize);
}

LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLength,
                         LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                         LPDWORD securityDescriptorSize, PFILETIME lastWriteTime)
{
    KeyView view;
    if (const LSTATUS status = ReadKey(key, KEY_QUERY_VALUE, &view); status != ERROR_SUCCESS)
        return status;
    const std::vector<std::string> names = view.hive->SubkeyNames(view.key->path);
    DWORD longestSubKey = 0, longestName = 0, longestData = 0;
    // Lengths leave out the NUL: with "App" as the longest name the answer is 3, and a buffer for
    // CopyName needs 4.
    for (const std::string& name : names)
        longestSubKey = std::max(longestSubKey, static_cast<DWORD>(name.size()));
    for (const Value& value : view.key->values) {
        longestName = std::max(longestName, static_cast<DWORD>(value.name.size()));
        longestData = std::max(longestData, static_cast<DWORD>(value.data.size()));
    }
    // Pairs each optional output with its answer, so the null check stands in one place. Class and
    // security descriptor lengths are 0, since neither is kept here.
    const std::pair<LPDWORD, DWORD> answers[] = {
        {subKeys, static_cast<DWORD>(names.size())},
        {maxSubKeyLength, longestSubKey},
        {maxClassLength, 0},
        {values, static_cast<DWORD>(view.key->values.size())},
        {maxValueNameLength, longestName},
        {maxValueLength, longestData},
        {securityDescriptorSize, 0},
    };
    for (const auto& [out, answer] : answers) {
        if (out != nullptr)
            *out = answer;
    }
    ClearClassAndTime(keyClass, classSize, lastWriteTime);
    return ERROR_SUCCESS;
}
