// Direct3D 9 shader assembly (vs.1.0, vs.1.1, vs_2_0, ps.1.0 to ps.1.4,
// ps_2_0) read into an instruction list. Flow control, vs_3_0/ps_3_0
// assembly and the ps.1.1-1.3 texture-address instructions beyond tex,
// texcoord and texkill are not taken.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <vector>

namespace QmDx {

enum class AsmRegType {
    Temp, // r
    Input, // v
    Const, // c
    ConstInt, // i
    ConstBool, // b
    Address, // a0
    Texture, // t
    Sampler, // s
    Position, // oPos
    Fog, // oFog
    PointSize, // oPts
    ColorOut, // oD (vertex) / oC (pixel)
    TexCoordOut, // oT
    DepthOut, // oDepth
};

enum class AsmSourceMod { None, Bias, Bx2, X2, Complement, DivideZ, DivideW };

struct AsmRegister {
    AsmRegType type = AsmRegType::Temp;
    int index = 0;
    bool relative = false; // c[a0.x + index]
    char relativeComponent = 'x';
};

struct AsmSource {
    AsmRegister reg;
    std::array<int, 4> swizzle{0, 1, 2, 3};
    bool negate = false;
    AsmSourceMod mod = AsmSourceMod::None;
};

struct AsmInstruction {
    std::string op; // lower case, without modifiers
    int line = 0;
    bool coissue = false; // "+" prefix
    bool saturate = false;
    float scale = 1.0f; // _x2, _x4, _x8, _d2, _d4, _d8
    bool hasDest = false;
    AsmRegister dest;
    unsigned mask = 0xF;
    std::vector<AsmSource> sources;
    std::array<float, 4> values{}; // def
    std::string usage; // dcl_<usage>, or the sampler kind "2d", "cube", "volume"
    int usageIndex = 0;
};

struct AsmProgram {
    bool vertex = true;
    int major = 1;
    int minor = 1;
    std::vector<AsmInstruction> code;

    DWORD VersionToken() const;
};

// Returns false with messages in "file(line,col): error: text" lines.
bool AssembleShader(const std::string& text, const std::string& name, AsmProgram& out, std::string& messages);

} // namespace QmDx
