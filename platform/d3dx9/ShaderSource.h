// The HLSL source of a D3DX call: its text, macros and include handler.
#pragma once

#include "HlslCompiler.h"
#include "d3dx9shader.h"

namespace QmDx {

// The text ends at the given length or at its first NUL, whichever comes first.
HlslSource MakeHlslSource(LPCSTR data, UINT length, const D3DXMACRO* defines, LPD3DXINCLUDE include);

} // namespace QmDx
