// Shared helpers of the shader tests: compile or assemble text and unpack
// the device blob.
#pragma once

#include <ShaderCode.h>
#include <d3dx9.h>

#include <string>

struct ShaderResult {
    HRESULT hr = E_FAIL;
    ShaderCode::Parsed code;
    std::string errors;
    LPD3DXCONSTANTTABLE table = nullptr;
};

ShaderResult CompileText(const std::string& text, const char* profile, bool wantTable = false);
ShaderResult AssembleText(const std::string& text);
