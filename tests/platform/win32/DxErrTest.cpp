#include <dxerr.h>

#include <gtest/gtest.h>

#include <string>

TEST(DxErr, NamesTheCodesOfEachInterface)
{
    const struct {
        HRESULT code;
        const char* name;
    } cases[] = {
        {S_OK, "S_OK"},
        {E_FAIL, "E_FAIL"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {MAKE_HRESULT(1, 0x876, 2152), "D3DERR_DEVICELOST"},
        {MAKE_HRESULT(1, 0x876, 2153), "D3DERR_DEVICENOTRESET"},
        {MAKE_HRESULT(1, 0x876, 2156), "D3DERR_INVALIDCALL"},
        {MAKE_HRESULT(1, 0x876, 380), "D3DERR_OUTOFVIDEOMEMORY"},
        {MAKE_HRESULT(1, 0x876, 2905), "D3DXERR_INVALIDDATA"},
        {MAKE_HRESULT(1, 0x878, 150), "DSERR_BUFFERLOST"},
        {MAKE_HRESULT(1, 0x878, 4449), "DSERR_OBJECTNOTFOUND"},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "ERROR_FILE_NOT_FOUND"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(DXGetErrorStringA(c.code), c.name) << std::hex << c.code;
}

TEST(DxErr, GivesUnknownCodesInHexadecimal)
{
    EXPECT_STREQ(DXGetErrorStringA(static_cast<HRESULT>(0x8BADF00D)), "0x8badf00d");
    EXPECT_STREQ(DXGetErrorString(static_cast<HRESULT>(0x12345)), "0x00012345");
}
