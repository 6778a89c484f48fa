#include "MainStorage.h"

namespace Storage {

CMainStorage* CMainStorage::GetInstance()
{
    static CMainStorage instance;
    return &instance;
}

} // namespace Storage
