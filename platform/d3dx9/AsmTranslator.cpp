#include "AsmTranslator.h"

#include "ShaderInterface.h"

#include <cstdio>
#include <map>
#include <set>

namespace QmDx {
namespace {

struct Failure {
    std::string text;
};

std::string Float(float value)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.9g", value);
    std::string out = text;
    if (out.find_first_of(".eEn") == std::string::npos)
        out += ".0";
    return out;
}

std::string Vec4(const std::array<float, 4>& v)
{
    return "vec4(" + Float(v[0]) + ", " + Float(v[1]) + ", " + Float(v[2]) + ", " + Float(v[3]) + ")";
}

// Direct3D usage names of dcl_<usage>.
std::string UsageName(const std::string& usage)
{
    static const std::map<std::string, std::string> names = {{"position", "POSITION"},
                                                             {"positiont", "POSITION"},
                                                             {"blendweight", "BLENDWEIGHT"},
                                                             {"blendindices", "BLENDINDICES"},
                                                             {"normal", "NORMAL"},
                                                             {"psize", "PSIZE"},
                                                             {"texcoord", "TEXCOORD"},
                                                             {"tangent", "TANGENT"},
                                                             {"binormal", "BINORMAL"},
                                                             {"color", "COLOR"},
                                                             {"fog", "FOG"}};
    const auto found = names.find(usage);
    return found == names.end() ? std::string() : found->second;
}

class Translator {
public:
    explicit Translator(const AsmProgram& program)
        : m_program(program)
    {
    }

    std::string Run()
    {
        Scan();
        std::string body;
        const auto& code = m_program.code;
        for (size_t i = 0; i < code.size();) {
            // A co-issued pair reads its sources before either writes.
            size_t end = i + 1;
            while (end < code.size() && code[end].coissue)
                ++end;
            std::string reads, writes;
            for (size_t k = i; k < end; ++k) {
                m_line = code[k].line;
                reads += Emit(code[k], "qm_r" + std::to_string(k - i), writes);
            }
            if (!reads.empty() || !writes.empty())
                body += "    {\n" + reads + writes + "    }\n";
            i = end;
        }
        return Header() + "void main()\n{\n" + Locals() + body + Epilogue() + "}\n";
    }

    int Line() const { return m_line; }

private:
    bool Vertex() const { return m_program.vertex; }
    bool Ps1() const { return !Vertex() && m_program.major == 1; }
    bool Ps14() const { return Ps1() && m_program.minor == 4; }

    void Scan()
    {
        if (Ps1())
            m_temps.insert(0); // r0 is the colour a ps.1.x shader leaves
        for (const auto& instruction : m_program.code) {
            m_line = instruction.line;
            if (instruction.op == "def")
                m_defs[instruction.dest.index] = instruction.values;
            if (instruction.op == "dcl")
                Declare(instruction);
            if (instruction.hasDest && instruction.op != "def" && instruction.op != "dcl")
                Note(instruction.dest);
            for (const auto& source : instruction.sources)
                Note(source.reg);
            if (Ps1() && (instruction.op == "tex" || instruction.op == "texcoord" || instruction.op == "texld" ||
                          instruction.op == "texcrd" || instruction.op == "texkill")) {
                const int coordinate = instruction.op == "texkill"   ? instruction.sources[0].reg.index
                                       : instruction.sources.empty() ? instruction.dest.index
                                                                     : instruction.sources[0].reg.index;
                if (instruction.sources.empty() || instruction.sources[0].reg.type == AsmRegType::Texture)
                    m_texcoords.insert(coordinate);
                if (instruction.op == "tex" || instruction.op == "texld")
                    m_samplers.emplace(instruction.dest.index, "2d");
            }
        }
    }

    void Declare(const AsmInstruction& dcl)
    {
        const AsmRegister& reg = dcl.dest;
        if (reg.type == AsmRegType::Sampler) {
            m_samplers[reg.index] = dcl.usage;
        } else if (reg.type == AsmRegType::Input && Vertex()) {
            const std::string usage = UsageName(dcl.usage);
            if (usage.empty() || VertexInputLocation(usage, dcl.usageIndex) < 0)
                throw Failure{"vertex input usage dcl_" + dcl.usage + std::to_string(dcl.usageIndex) +
                              " is not supported"};
            m_inputs[reg.index] = usage + std::to_string(dcl.usageIndex);
        } else if (reg.type == AsmRegType::Input) {
            m_inputs[reg.index] = "COLOR" + std::to_string(reg.index);
        } else if (reg.type == AsmRegType::Texture) {
            m_texcoords.insert(reg.index);
        }
    }

    void Note(const AsmRegister& reg)
    {
        switch (reg.type) {
        case AsmRegType::Temp:
            m_temps.insert(reg.index);
            break;
        case AsmRegType::Input:
            if (!Vertex())
                m_inputs.emplace(reg.index, "COLOR" + std::to_string(reg.index));
            else if (!m_inputs.count(reg.index))
                throw Failure{"v" + std::to_string(reg.index) + " is used without a dcl"};
            break;
        case AsmRegType::Texture:
            m_texcoords.insert(reg.index);
            break;
        case AsmRegType::ColorOut:
            m_colors.insert(reg.index);
            break;
        case AsmRegType::TexCoordOut:
            m_outTexcoords.insert(reg.index);
            break;
        case AsmRegType::Fog:
            m_fog = true;
            break;
        case AsmRegType::PointSize:
            m_pointSize = true;
            break;
        case AsmRegType::DepthOut:
            m_depth = true;
            break;
        case AsmRegType::Address:
            m_address = true;
            break;
        case AsmRegType::ConstInt:
        case AsmRegType::ConstBool:
            throw Failure{"integer and boolean registers are not supported"};
        default:
            break;
        }
    }

    std::string Header() const
    {
        std::string out = "#version 330 core\n";
        if (Vertex())
            out += "layout(std140) uniform QmVSConstants\n{\n    vec4 c[256];\n} qm_c;\n";
        else
            out += "layout(std140) uniform QmPSConstants\n{\n    vec4 c[224];\n} qm_c;\n";
        for (const auto& [reg, kind] : m_samplers) {
            const char* type = kind == "cube" ? "samplerCube" : kind == "volume" ? "sampler3D" : "sampler2D";
            out += std::string("uniform ") + type + " qm_s" + std::to_string(reg) + ";\n";
        }
        if (Vertex()) {
            for (const auto& [reg, usage] : m_inputs)
                out += "layout(location = " +
                       std::to_string(VertexInputLocation(usage.substr(0, usage.size() - 1), usage.back() - '0')) +
                       ") in vec4 qm_in_" + usage + ";\n";
            for (int color : m_colors)
                out += "out vec4 qm_v_COLOR" + std::to_string(color) + ";\n";
            for (int texcoord : m_outTexcoords)
                out += "out vec4 qm_v_TEXCOORD" + std::to_string(texcoord) + ";\n";
            if (m_fog)
                out += "out vec4 qm_v_FOG0;\n";
        } else {
            for (const auto& [reg, usage] : m_inputs)
                out += "in vec4 qm_v_" + usage + ";\n";
            for (int texcoord : m_texcoords)
                out += "in vec4 qm_v_TEXCOORD" + std::to_string(texcoord) + ";\n";
            const int colors = Ps1() ? 1 : static_cast<int>(m_colors.size());
            for (int color = 0; color < colors; ++color)
                out += "layout(location = " + std::to_string(color) + ") out vec4 qm_out_COLOR" +
                       std::to_string(color) + ";\n";
        }
        return out;
    }

    std::string Locals() const
    {
        std::string out;
        for (int temp : m_temps)
            out += "    vec4 r" + std::to_string(temp) + " = vec4(0.0);\n";
        if (m_address)
            out += "    ivec4 a0 = ivec4(0);\n";
        for (const auto& [reg, usage] : m_inputs)
            out += "    vec4 v" + std::to_string(reg) + " = " +
                   (Vertex() ? "qm_in_" + usage : "clamp(qm_v_" + usage + ", 0.0, 1.0)") + ";\n";
        if (Vertex()) {
            out += "    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n";
            for (int color : m_colors)
                out += "    vec4 oD" + std::to_string(color) + " = vec4(0.0);\n";
            for (int texcoord : m_outTexcoords)
                out += "    vec4 oT" + std::to_string(texcoord) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
            if (m_fog)
                out += "    vec4 oFog = vec4(1.0);\n";
            if (m_pointSize)
                out += "    vec4 oPts = vec4(1.0);\n";
        } else {
            for (int texcoord : m_texcoords)
                out += "    vec4 t" + std::to_string(texcoord) + " = " +
                       (Ps1() && !Ps14() ? "vec4(0.0)" : "qm_v_TEXCOORD" + std::to_string(texcoord)) + ";\n";
            for (int color : m_colors)
                out += "    vec4 oC" + std::to_string(color) + " = vec4(0.0);\n";
            if (m_depth)
                out += "    vec4 oDepth = vec4(gl_FragCoord.z);\n";
        }
        for (const auto& [reg, values] : m_defs)
            out += "    const vec4 qm_def" + std::to_string(reg) + " = " + Vec4(values) + ";\n";
        return out;
    }

    std::string Epilogue() const
    {
        std::string out;
        if (Vertex()) {
            out += "    gl_Position = oPos;\n";
            for (int color : m_colors)
                out +=
                    "    qm_v_COLOR" + std::to_string(color) + " = clamp(oD" + std::to_string(color) + ", 0.0, 1.0);\n";
            for (int texcoord : m_outTexcoords)
                out += "    qm_v_TEXCOORD" + std::to_string(texcoord) + " = oT" + std::to_string(texcoord) + ";\n";
            if (m_fog)
                out += "    qm_v_FOG0 = vec4(oFog.x, 0.0, 0.0, 1.0);\n";
            if (m_pointSize)
                out += "    gl_PointSize = oPts.x;\n";
        } else if (Ps1()) {
            out += "    qm_out_COLOR0 = r0;\n";
        } else {
            for (int color : m_colors)
                out += "    qm_out_COLOR" + std::to_string(color) + " = oC" + std::to_string(color) + ";\n";
            if (m_depth)
                out += "    gl_FragDepth = oDepth.x;\n";
        }
        return out;
    }

    std::string RegisterName(const AsmRegister& reg) const
    {
        const std::string n = std::to_string(reg.index);
        switch (reg.type) {
        case AsmRegType::Temp:
            return "r" + n;
        case AsmRegType::Input:
            return "v" + n;
        case AsmRegType::Const: {
            if (reg.relative)
                return "qm_c.c[clamp(a0." + std::string(1, reg.relativeComponent) + " + " + n + ", 0, " +
                       (Vertex() ? "255" : "223") + ")]";
            return m_defs.count(reg.index) ? "qm_def" + n : "qm_c.c[" + n + "]";
        }
        case AsmRegType::Address:
            return "vec4(a0)";
        case AsmRegType::Texture:
            return "t" + n;
        case AsmRegType::Position:
            return "oPos";
        case AsmRegType::Fog:
            return "oFog";
        case AsmRegType::PointSize:
            return "oPts";
        case AsmRegType::ColorOut:
            return (Vertex() ? "oD" : "oC") + n;
        case AsmRegType::TexCoordOut:
            return "oT" + n;
        case AsmRegType::DepthOut:
            return "oDepth";
        default:
            throw Failure{"register cannot be read here"};
        }
    }

    std::string Source(const AsmSource& source) const
    {
        std::string value = RegisterName(source.reg);
        if (source.swizzle != std::array<int, 4>{0, 1, 2, 3}) {
            value += ".";
            for (int c : source.swizzle)
                value += "xyzw"[c];
        }
        switch (source.mod) {
        case AsmSourceMod::Bias:
            value = "(" + value + " - 0.5)";
            break;
        case AsmSourceMod::Bx2:
            value = "(2.0 * " + value + " - 1.0)";
            break;
        case AsmSourceMod::X2:
            value = "(2.0 * " + value + ")";
            break;
        case AsmSourceMod::Complement:
            value = "(1.0 - " + value + ")";
            break;
        case AsmSourceMod::DivideZ:
            value = "(" + value + " / " + value + ".z)";
            break;
        case AsmSourceMod::DivideW:
            value = "(" + value + " / " + value + ".w)";
            break;
        case AsmSourceMod::None:
            break;
        }
        return source.negate ? "(-" + value + ")" : value;
    }

    // Scalar instructions read the component of a replicate swizzle, or w.
    std::string Scalar(const AsmSource& source) const
    {
        const bool swizzled = source.swizzle != std::array<int, 4>{0, 1, 2, 3};
        return Source(source) + "." + (swizzled ? "x" : "w");
    }

    std::string Matrix(const AsmInstruction& in, int rows, int columns) const
    {
        std::string out = "vec4(";
        const std::string vector = Source(in.sources[0]);
        for (int i = 0; i < 4; ++i) {
            if (i >= columns) {
                out += i == 3 ? "1.0" : "0.0";
            } else {
                AsmSource row = in.sources[1];
                row.reg.index += i;
                out += rows == 4 ? "dot(" + vector + ", " + Source(row) + ")"
                                 : "dot(" + vector + ".xyz, " + Source(row) + ".xyz)";
            }
            out += i < 3 ? ", " : ")";
        }
        return out;
    }

    std::string Sample(int sampler, const std::string& coordinate) const
    {
        const auto kind = m_samplers.find(sampler);
        const std::string name = "qm_s" + std::to_string(sampler);
        if (kind != m_samplers.end() && kind->second == "cube")
            return "texture(" + name + ", " + coordinate + ".xyz)";
        if (kind != m_samplers.end() && kind->second == "volume")
            return "texture(" + name + ", " + coordinate + ".xyz)";
        return "texture(" + name + ", " + coordinate + ".xy)";
    }

    std::string Value(const AsmInstruction& in) const
    {
        const auto& s = in.sources;
        auto src = [&](size_t i) { return Source(s.at(i)); };
        const std::string& op = in.op;
        if (op == "mov" || op == "mova")
            return src(0);
        if (op == "add")
            return src(0) + " + " + src(1);
        if (op == "sub")
            return src(0) + " - " + src(1);
        if (op == "mul")
            return src(0) + " * " + src(1);
        if (op == "mad")
            return src(0) + " * " + src(1) + " + " + src(2);
        if (op == "dp3")
            return "vec4(dot(" + src(0) + ".xyz, " + src(1) + ".xyz))";
        if (op == "dp4")
            return "vec4(dot(" + src(0) + ", " + src(1) + "))";
        if (op == "dp2add")
            return "vec4(dot(" + src(0) + ".xy, " + src(1) + ".xy) + " + Scalar(s[2]) + ")";
        if (op == "rcp")
            return "vec4(1.0 / " + Scalar(s[0]) + ")";
        if (op == "rsq")
            return "vec4(inversesqrt(abs(" + Scalar(s[0]) + ")))";
        if (op == "exp" || op == "expp")
            return "vec4(exp2(" + Scalar(s[0]) + "))";
        if (op == "log" || op == "logp")
            return "vec4(log2(abs(" + Scalar(s[0]) + ")))";
        if (op == "pow")
            return "vec4(pow(abs(" + Scalar(s[0]) + "), " + Scalar(s[1]) + "))";
        if (op == "min")
            return "min(" + src(0) + ", " + src(1) + ")";
        if (op == "max")
            return "max(" + src(0) + ", " + src(1) + ")";
        if (op == "slt")
            return "vec4(lessThan(" + src(0) + ", " + src(1) + "))";
        if (op == "sge")
            return "vec4(greaterThanEqual(" + src(0) + ", " + src(1) + "))";
        if (op == "frc")
            return "fract(" + src(0) + ")";
        if (op == "abs")
            return "abs(" + src(0) + ")";
        if (op == "nrm")
            return "vec4(normalize(" + src(0) + ".xyz), 1.0)";
        if (op == "crs")
            return "vec4(cross(" + src(0) + ".xyz, " + src(1) + ".xyz), 0.0)";
        if (op == "sincos") {
            const std::string angle = Scalar(s[0]);
            return "vec4(cos(" + angle + "), sin(" + angle + "), 0.0, 0.0)";
        }
        if (op == "lit") {
            const std::string v = src(0);
            return "vec4(1.0, max(" + v + ".x, 0.0), (" + v + ".x > 0.0 && " + v + ".y > 0.0) ? pow(" + v +
                   ".y, clamp(" + v + ".w, -128.0, 128.0)) : 0.0, 1.0)";
        }
        if (op == "dst")
            return "vec4(1.0, " + src(0) + ".y * " + src(1) + ".y, " + src(0) + ".z, " + src(1) + ".w)";
        if (op == "lrp")
            return "mix(" + src(2) + ", " + src(1) + ", " + src(0) + ")";
        if (op == "cmp")
            return "mix(" + src(2) + ", " + src(1) + ", vec4(greaterThanEqual(" + src(0) + ", vec4(0.0))))";
        if (op == "cnd") {
            // ps.1.1-1.3 test r0.a only; ps.1.4 tests each component.
            const std::string condition = Ps14() ? src(0) : "vec4(" + src(0) + ".w)";
            return "mix(" + src(2) + ", " + src(1) + ", vec4(greaterThan(" + condition + ", vec4(0.5))))";
        }
        if (op == "m4x4")
            return Matrix(in, 4, 4);
        if (op == "m4x3")
            return Matrix(in, 4, 3);
        if (op == "m3x4")
            return Matrix(in, 3, 4);
        if (op == "m3x3")
            return Matrix(in, 3, 3);
        if (op == "m3x2")
            return Matrix(in, 3, 2);
        if (op == "tex") {
            const std::string t = "qm_v_TEXCOORD" + std::to_string(in.dest.index);
            return Sample(in.dest.index, t);
        }
        if (op == "texcoord")
            return "vec4(clamp(qm_v_TEXCOORD" + std::to_string(in.dest.index) + ".xyz, 0.0, 1.0), 1.0)";
        if (op == "texcrd")
            return "vec4(" + src(0) + ".xyz, 1.0)";
        if (op == "texld" || op == "texldp" || op == "texldb") {
            if (Ps1())
                return Sample(in.dest.index, src(0));
            if (s[1].reg.type != AsmRegType::Sampler)
                throw Failure{"texld needs a sampler register"};
            std::string coordinate = src(0);
            if (op == "texldp")
                coordinate = "(" + coordinate + " / " + coordinate + ".w)";
            return Sample(s[1].reg.index, coordinate);
        }
        throw Failure{"instruction " + op + " is not supported here"};
    }

    std::string Emit(const AsmInstruction& in, const std::string& result, std::string& writes) const
    {
        const std::string& op = in.op;
        if (op == "def" || op == "dcl" || op == "nop" || op == "phase")
            return std::string();
        if (op == "texkill") {
            const std::string v = Source(in.sources[0]);
            return "        if (any(lessThan(" + v + ".xyz, vec3(0.0)))) discard;\n";
        }
        std::string value = "(" + Value(in) + ")";
        if (in.scale != 1.0f)
            value = "(" + value + " * " + Float(in.scale) + ")";
        if (in.saturate)
            value = "clamp(" + value + ", 0.0, 1.0)";
        std::string out = "        vec4 " + result + " = " + value + ";\n";
        std::string mask;
        for (int c = 0; c < 4; ++c)
            if (in.mask & (1u << c))
                mask += "xyzw"[c];
        if (in.dest.type == AsmRegType::Address) {
            const std::string rounded = op == "mova" ? "round(" + result + ")" : "floor(" + result + ")";
            writes += "        a0." + mask + " = ivec4(" + rounded + ")." + mask + ";\n";
        } else {
            writes += "        " + RegisterName(in.dest) + "." + mask + " = " + result + "." + mask + ";\n";
        }
        return out;
    }

    const AsmProgram& m_program;
    int m_line = 0;
    std::map<int, std::array<float, 4>> m_defs;
    std::map<int, std::string> m_inputs; // v register -> usage name
    std::map<int, std::string> m_samplers; // s register -> kind
    std::set<int> m_temps, m_texcoords, m_colors, m_outTexcoords;
    bool m_fog = false, m_pointSize = false, m_depth = false, m_address = false;
};

} // namespace

bool TranslateAssembly(const AsmProgram& program, const std::string& name, std::string& glsl, std::string& messages)
{
    Translator translator(program);
    try {
        glsl = translator.Run();
        return true;
    } catch (const Failure& failure) {
        messages = name + "(" + std::to_string(translator.Line()) + ",1): error: " + failure.text + "\n";
        return false;
    }
}

} // namespace QmDx
