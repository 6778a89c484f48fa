// What a compiled shader tells about its constants: one entry per variable in
// the float register file or in a sampler register, as a constant table sees it.
#pragma once

#include <windows.h>

#include <string>

namespace QmDx {

enum class ConstantSet { Float4, Sampler };
enum class ConstantClass { Scalar, Vector, MatrixRows, MatrixColumns, Object };
enum class ConstantType { Float, Int, Bool, Sampler2D, SamplerCube, Sampler3D };

struct ShaderConstant {
    std::string name;
    ConstantSet set = ConstantSet::Float4;
    ConstantClass cls = ConstantClass::Vector;
    ConstantType type = ConstantType::Float;
    UINT registerIndex = 0;
    UINT registerCount = 0;
    UINT rows = 1;
    UINT columns = 4;
    UINT elements = 1;
};

} // namespace QmDx
