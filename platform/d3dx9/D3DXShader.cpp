// D3DXCompileShader, D3DXAssembleShader: the compilers' results in the
// device's shader blob, their messages in the error buffer.
#include "AsmTranslator.h"
#include "ConstantTable.h"
#include "D3DXBuffer.h"
#include "FileBytes.h"
#include "HlslCompiler.h"
#include "ShaderAssembler.h"
#include "ShaderSource.h"

#include <ShaderCode.h>

namespace {

std::string SourceText(LPCSTR data, UINT length) { return QmDx::MakeHlslSource(data, length, nullptr, nullptr).text; }

HRESULT Assemble(const std::string& text, const std::string& name, LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs)
{
    QmDx::AsmProgram program;
    std::string messages;
    std::string glsl;
    if (!QmDx::AssembleShader(text, name, program, messages) ||
        !QmDx::TranslateAssembly(program, name, glsl, messages)) {
        QmDx::ReturnText(messages, ppErrorMsgs);
        return D3DXERR_INVALIDDATA;
    }
    QmDx::ReturnCode(ShaderCode::Build(program.VersionToken(), glsl), ppShader);
    return S_OK;
}

void ClearOutputs(LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs)
{
    if (ppShader)
        *ppShader = nullptr;
    if (ppErrorMsgs)
        *ppErrorMsgs = nullptr;
}

} // namespace

HRESULT D3DXCompileShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines, LPD3DXINCLUDE pInclude,
                          LPCSTR pFunctionName, LPCSTR pProfile, DWORD, LPD3DXBUFFER* ppShader,
                          LPD3DXBUFFER* ppErrorMsgs, LPD3DXCONSTANTTABLE* ppConstantTable)
{
    ClearOutputs(ppShader, ppErrorMsgs);
    if (ppConstantTable)
        *ppConstantTable = nullptr;
    if (!pSrcData || !pProfile)
        return D3DERR_INVALIDCALL;
    QmDx::HlslSource source = QmDx::MakeHlslSource(pSrcData, SrcDataLen, pDefines, pInclude);
    source.profile = pProfile;
    if (pFunctionName)
        source.entry = pFunctionName;
    QmDx::CompiledShader compiled;
    std::string messages;
    if (!QmDx::CompileHlsl(source, compiled, messages)) {
        QmDx::ReturnText(messages, ppErrorMsgs);
        return E_FAIL;
    }
    QmDx::ReturnCode(ShaderCode::Build(compiled.versionToken, compiled.glsl), ppShader);
    if (ppConstantTable)
        *ppConstantTable = new QmDx::ConstantTable(compiled.versionToken, std::move(compiled.constants));
    return S_OK;
}

HRESULT D3DXAssembleShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO*, LPD3DXINCLUDE, DWORD,
                           LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs)
{
    ClearOutputs(ppShader, ppErrorMsgs);
    if (!pSrcData)
        return D3DERR_INVALIDCALL;
    return Assemble(SourceText(pSrcData, SrcDataLen), "memory", ppShader, ppErrorMsgs);
}

HRESULT D3DXAssembleShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO*, LPD3DXINCLUDE, DWORD, LPD3DXBUFFER* ppShader,
                                    LPD3DXBUFFER* ppErrorMsgs)
{
    ClearOutputs(ppShader, ppErrorMsgs);
    if (!pSrcFile)
        return D3DERR_INVALIDCALL;
    std::vector<BYTE> bytes;
    if (!QmDx::ReadFileBytes(pSrcFile, bytes, QmOutsideFile::Kind::Data))
        return QmDx::kFileNotFound;
    return Assemble(std::string(bytes.begin(), bytes.end()), pSrcFile, ppShader, ppErrorMsgs);
}
