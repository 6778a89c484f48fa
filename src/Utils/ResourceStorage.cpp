#include "ResourceStorage.h"

#include "NamePattern.h"
#include "ResourceFile.h"

namespace Storage {

namespace {
BOOL CALLBACK AddResourceName(HMODULE, LPCSTR, LPSTR name, LONG_PTR names)
{
    auto* list = reinterpret_cast<std::vector<std::string>*>(names);
    if (IS_INTRESOURCE(name))
        list->push_back(std::to_string(reinterpret_cast<ULONG_PTR>(name)));
    else
        list->push_back(name);
    return TRUE;
}

BOOL CALLBACK AddNamesOfType(HMODULE module, LPSTR type, LONG_PTR names)
{
    EnumResourceNamesA(module, type, AddResourceName, names);
    return TRUE;
}
} // namespace

IStorageFile* CResourceStorage::Open(const std::string& name)
{
    HRSRC info = FindResourceA(m_hModule, name.c_str(), RT_RCDATA);
    if (!info)
        return nullptr;
    HGLOBAL resource = LoadResource(m_hModule, info);
    const void* data = resource ? LockResource(resource) : nullptr;
    if (!data)
        return nullptr;
    return new CResourceFile(static_cast<const unsigned char*>(data), SizeofResource(m_hModule, info), resource);
}

void CResourceStorage::Close(IStorageFile* file) { delete file; }

const std::vector<std::string>& CResourceStorage::Names()
{
    if (!m_bNamesListed) {
        EnumResourceTypesA(m_hModule, AddNamesOfType, reinterpret_cast<LONG_PTR>(&m_Names));
        m_bNamesListed = true;
    }
    return m_Names;
}

bool CResourceStorage::Find(const std::string& pattern, std::vector<std::string>* names)
{
    const CNamePattern matcher(pattern);
    bool found = false;
    for (const std::string& name : Names()) {
        if (!matcher.Matches(name))
            continue;
        found = true;
        if (!names)
            break;
        names->push_back(name);
    }
    return found;
}

} // namespace Storage
