#include "ShaderTestSupport.h"

namespace {

void Unpack(LPD3DXBUFFER code, LPD3DXBUFFER errors, ShaderResult& result)
{
    if (code) {
        ShaderCode::Parse(static_cast<const DWORD*>(code->GetBufferPointer()), result.code);
        code->Release();
    }
    if (errors) {
        result.errors = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
}

} // namespace

ShaderResult CompileText(const std::string& text, const char* profile, bool wantTable)
{
    ShaderResult result;
    LPD3DXBUFFER code = nullptr;
    LPD3DXBUFFER errors = nullptr;
    result.hr = D3DXCompileShader(text.c_str(), static_cast<UINT>(text.size()), nullptr, nullptr, "main", profile, 0,
                                  &code, &errors, wantTable ? &result.table : nullptr);
    Unpack(code, errors, result);
    return result;
}

ShaderResult AssembleText(const std::string& text)
{
    ShaderResult result;
    LPD3DXBUFFER code = nullptr;
    LPD3DXBUFFER errors = nullptr;
    result.hr = D3DXAssembleShader(text.c_str(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, &code, &errors);
    Unpack(code, errors, result);
    return result;
}
