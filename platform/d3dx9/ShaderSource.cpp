#include "ShaderSource.h"

namespace QmDx {

HlslSource MakeHlslSource(LPCSTR data, UINT length, const D3DXMACRO* defines, LPD3DXINCLUDE include)
{
    HlslSource source;
    source.text.assign(data, length);
    const size_t nul = source.text.find('\0');
    if (nul != std::string::npos)
        source.text.resize(nul);
    for (const D3DXMACRO* define = defines; define && define->Name; ++define)
        source.macros.emplace_back(define->Name, define->Definition ? define->Definition : "");
    if (include)
        source.include = [include](const std::string& file, std::string& text) {
            LPCVOID bytes = nullptr;
            UINT size = 0;
            if (FAILED(include->Open(D3DXINC_LOCAL, file.c_str(), nullptr, &bytes, &size)) || !bytes)
                return false;
            text.assign(static_cast<const char*>(bytes), size);
            include->Close(bytes);
            return true;
        };
    return source;
}

} // namespace QmDx
