#include "ShaderAssembler.h"

#include "TextCase.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace QmDx {
namespace {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

struct Failure {
    int column;
    std::string text;
};

// Number of source operands by instruction; -1 for those with their own form.
const std::map<std::string, int>& SourceCounts()
{
    static const std::map<std::string, int> counts = {
        {"mov", 1},  {"add", 2},      {"sub", 2},     {"mul", 2},    {"mad", 3},     {"dp3", 2},    {"dp4", 2},
        {"rcp", 1},  {"rsq", 1},      {"min", 2},     {"max", 2},    {"slt", 2},     {"sge", 2},    {"exp", 1},
        {"expp", 1}, {"log", 1},      {"logp", 1},    {"lit", 1},    {"dst", 2},     {"frc", 1},    {"m4x4", 2},
        {"m4x3", 2}, {"m3x4", 2},     {"m3x3", 2},    {"m3x2", 2},   {"lrp", 3},     {"cnd", 3},    {"cmp", 3},
        {"abs", 1},  {"nrm", 1},      {"pow", 2},     {"crs", 2},    {"sincos", -1}, {"mova", 1},   {"dp2add", 3},
        {"tex", 0},  {"texcoord", 0}, {"texkill", 0}, {"texld", -1}, {"texcrd", 1},  {"texldp", 2}, {"texldb", 2},
        {"nop", 0},  {"phase", 0},    {"def", -1},    {"dcl", -1},
    };
    return counts;
}

class Parser {
public:
    Parser(const std::string& name, AsmProgram& program)
        : m_name(name)
        , m_program(program)
    {
    }

    bool Run(const std::string& text, std::string& messages)
    {
        std::istringstream in(text);
        int lineNumber = 0;
        bool versionSeen = false;
        bool inComment = false;
        for (std::string line; std::getline(in, line);) {
            ++lineNumber;
            line = StripComments(line, inComment);
            const std::string body = Trim(line);
            if (body.empty())
                continue;
            const int column = static_cast<int>(line.find(body)) + 1;
            try {
                if (!versionSeen) {
                    ParseVersion(body, column);
                    versionSeen = true;
                } else {
                    ParseInstruction(body, lineNumber, column, line);
                }
            } catch (const Failure& failure) {
                messages += m_name + "(" + std::to_string(lineNumber) + "," + std::to_string(failure.column) +
                            "): error: " + failure.text + "\n";
            }
        }
        if (!versionSeen)
            messages += m_name + "(1,1): error: the shader has no version instruction\n";
        return messages.empty();
    }

private:
    static std::string StripComments(const std::string& line, bool& inComment)
    {
        std::string out;
        for (size_t i = 0; i < line.size(); ++i) {
            if (inComment) {
                if (line.compare(i, 2, "*/") == 0) {
                    inComment = false;
                    ++i;
                }
                out += ' ';
                continue;
            }
            if (line[i] == ';' || line.compare(i, 2, "//") == 0)
                break;
            if (line.compare(i, 2, "/*") == 0) {
                inComment = true;
                out += "  ";
                ++i;
                continue;
            }
            out += line[i];
        }
        return out;
    }

    void ParseVersion(const std::string& body, int column)
    {
        const std::string v = ToLower(body);
        if (v.size() != 6 || (v.compare(0, 2, "vs") != 0 && v.compare(0, 2, "ps") != 0) ||
            (v[2] != '.' && v[2] != '_') || v[4] != v[2] || !std::isdigit(static_cast<unsigned char>(v[3])) ||
            !std::isdigit(static_cast<unsigned char>(v[5])))
            throw Failure{column, "expected a version instruction such as vs.1.1 or ps.1.4, found '" + body + "'"};
        m_program.vertex = v[0] == 'v';
        m_program.major = v[3] - '0';
        m_program.minor = v[5] - '0';
        const bool known =
            m_program.vertex
                ? (m_program.major == 1 && m_program.minor <= 1) || (m_program.major == 2 && m_program.minor == 0)
                : (m_program.major == 1 && m_program.minor <= 4) || (m_program.major == 2 && m_program.minor == 0);
        if (!known)
            throw Failure{column, "shader version '" + body + "' is not supported"};
    }

    void ParseInstruction(const std::string& body, int lineNumber, int column, const std::string& line)
    {
        AsmInstruction instruction;
        instruction.line = lineNumber;
        std::string rest = body;
        if (rest[0] == '+') {
            instruction.coissue = true;
            rest = Trim(rest.substr(1));
        }
        const size_t space = rest.find_first_of(" \t");
        const std::string opcode = ToLower(rest.substr(0, space));
        const std::string operands = space == std::string::npos ? std::string() : rest.substr(space + 1);
        ParseOpcode(opcode, instruction, column);

        std::vector<std::pair<std::string, int>> items;
        size_t start = 0;
        const size_t base = line.find(operands);
        while (start <= operands.size() && !Trim(operands).empty()) {
            size_t comma = operands.find(',', start);
            if (comma == std::string::npos)
                comma = operands.size();
            const std::string item = Trim(operands.substr(start, comma - start));
            const int itemColumn = static_cast<int>(base + operands.find_first_not_of(" \t", start)) + 1;
            if (item.empty())
                throw Failure{itemColumn, "missing operand"};
            items.emplace_back(item, itemColumn);
            start = comma + 1;
        }
        BuildOperands(instruction, items, column);
        m_program.code.push_back(instruction);
    }

    void ParseOpcode(const std::string& opcode, AsmInstruction& instruction, int column)
    {
        std::vector<std::string> parts;
        std::stringstream split(opcode);
        for (std::string part; std::getline(split, part, '_');)
            parts.push_back(part);
        if (parts.empty())
            throw Failure{column, "missing instruction"};
        instruction.op = parts[0];
        if (instruction.op == "dcl") {
            if (parts.size() > 1) {
                std::string usage = parts[1];
                size_t digits = usage.size();
                while (digits > 0 && std::isdigit(static_cast<unsigned char>(usage[digits - 1])))
                    --digits;
                instruction.usage = usage.substr(0, digits);
                instruction.usageIndex = digits < usage.size() ? std::atoi(usage.c_str() + digits) : 0;
            }
            return;
        }
        if (!SourceCounts().count(instruction.op))
            throw Failure{column, "unknown instruction '" + opcode + "'"};
        static const std::map<std::string, float> scales = {{"x2", 2.0f}, {"x4", 4.0f},  {"x8", 8.0f},
                                                            {"d2", 0.5f}, {"d4", 0.25f}, {"d8", 0.125f}};
        for (size_t i = 1; i < parts.size(); ++i) {
            if (parts[i] == "sat")
                instruction.saturate = true;
            else if (scales.count(parts[i]) && !m_program.vertex)
                instruction.scale = scales.at(parts[i]);
            else if (parts[i] == "pp" || parts[i] == "centroid")
                continue; // precision hints
            else
                throw Failure{column, "unknown instruction modifier '_" + parts[i] + "'"};
        }
    }

    void BuildOperands(AsmInstruction& instruction, const std::vector<std::pair<std::string, int>>& items, int column)
    {
        const std::string& op = instruction.op;
        if (op == "def") {
            if (items.size() != 5)
                throw Failure{column, "def takes a register and four values"};
            instruction.hasDest = true;
            instruction.dest = ParseRegister(items[0].first, items[0].second);
            if (instruction.dest.type != AsmRegType::Const)
                throw Failure{items[0].second, "def needs a constant register"};
            for (int i = 0; i < 4; ++i) {
                char* end = nullptr;
                const std::string& value = items[1 + i].first;
                instruction.values[i] = std::strtof(value.c_str(), &end);
                if (end == value.c_str() || *end != '\0')
                    throw Failure{items[1 + i].second, "'" + value + "' is not a number"};
            }
            return;
        }
        if (op == "dcl") {
            if (items.size() != 1)
                throw Failure{column, "dcl takes one register"};
            instruction.hasDest = true;
            ParseDest(items[0].first, items[0].second, instruction);
            if (instruction.dest.type == AsmRegType::Sampler) {
                static const std::set<std::string> kinds = {"2d", "cube", "volume"};
                if (!kinds.count(instruction.usage))
                    throw Failure{column, "a sampler needs dcl_2d, dcl_cube or dcl_volume"};
            } else if (instruction.dest.type == AsmRegType::Input && m_program.vertex && instruction.usage.empty()) {
                throw Failure{column, "a vertex input needs its usage (dcl_position, dcl_texcoord0...)"};
            }
            return;
        }
        int expected = SourceCounts().at(op);
        bool hasDest = op != "nop" && op != "phase";
        if (op == "sincos")
            expected = m_program.major >= 2 && m_program.vertex ? 3 : 1;
        if (op == "texld")
            expected = m_program.major >= 2 ? 2 : 1;
        if (op == "texkill") {
            hasDest = false;
            expected = 1;
        }
        if (m_program.vertex == false && m_program.major == 1 && m_program.minor < 4 && op == "tex")
            expected = 0;
        if (op == "sincos" && m_program.major >= 2 && m_program.vertex && items.size() == 2)
            expected = 1; // the scratch registers of vs_2_0 are optional here
        if (static_cast<int>(items.size()) != expected + (hasDest ? 1 : 0))
            throw Failure{column, op + " takes " + std::to_string(expected + (hasDest ? 1 : 0)) + " operands"};
        size_t next = 0;
        if (hasDest) {
            instruction.hasDest = true;
            ParseDest(items[0].first, items[0].second, instruction);
            next = 1;
        }
        for (; next < items.size(); ++next)
            instruction.sources.push_back(ParseSource(items[next].first, items[next].second));
        if (op == "sincos")
            instruction.sources.resize(1);
    }

    AsmRegister ParseRegister(const std::string& text, int column) const
    {
        const std::string t = ToLower(text);
        AsmRegister reg;
        size_t pos = 0;
        static const std::vector<std::pair<std::string, AsmRegType>> names = {
            {"opos", AsmRegType::Position},   {"ofog", AsmRegType::Fog},    {"opts", AsmRegType::PointSize},
            {"odepth", AsmRegType::DepthOut}, {"od", AsmRegType::ColorOut}, {"oc", AsmRegType::ColorOut},
            {"ot", AsmRegType::TexCoordOut},  {"r", AsmRegType::Temp},      {"v", AsmRegType::Input},
            {"c", AsmRegType::Const},         {"i", AsmRegType::ConstInt},  {"b", AsmRegType::ConstBool},
            {"a", AsmRegType::Address},       {"t", AsmRegType::Texture},   {"s", AsmRegType::Sampler}};
        bool found = false;
        for (const auto& [prefix, type] : names) {
            if (t.compare(0, prefix.size(), prefix) == 0) {
                reg.type = type;
                pos = prefix.size();
                found = true;
                break;
            }
        }
        if (!found)
            throw Failure{column, "unknown register '" + text + "'"};
        const bool fixed = reg.type == AsmRegType::Position || reg.type == AsmRegType::Fog ||
                           reg.type == AsmRegType::PointSize || reg.type == AsmRegType::DepthOut;
        if (fixed) {
            if (pos != t.size())
                throw Failure{column, "unknown register '" + text + "'"};
            return reg;
        }
        if (reg.type == AsmRegType::Const && pos < t.size() && t[pos] == '[') {
            ParseRelative(t.substr(pos), reg, column, text);
            return reg;
        }
        const size_t digits = t.find_first_not_of("0123456789", pos);
        if (digits == pos)
            throw Failure{column, "register '" + text + "' has no number"};
        reg.index = std::atoi(t.c_str() + pos);
        if (digits != std::string::npos) {
            if (reg.type != AsmRegType::Const || t[digits] != '[')
                throw Failure{column, "unknown register '" + text + "'"};
            const int offset = reg.index;
            ParseRelative(t.substr(digits), reg, column, text);
            reg.index += offset;
        }
        if (reg.index > RegisterLimit(reg.type))
            throw Failure{column, "register '" + text + "' is out of range"};
        return reg;
    }

    // "[a0.x]" or "[a0.x + 5]" (also "[5 + a0.x]").
    static void ParseRelative(const std::string& text, AsmRegister& reg, int column, const std::string& whole)
    {
        if (text.size() < 2 || text.front() != '[' || text.back() != ']')
            throw Failure{column, "bad relative address in '" + whole + "'"};
        std::string inside;
        for (char c : text.substr(1, text.size() - 2))
            if (c != ' ' && c != '\t')
                inside += c;
        reg.relative = true;
        reg.index = 0;
        std::stringstream terms(inside);
        bool addressSeen = false;
        for (std::string term; std::getline(terms, term, '+');) {
            if (term.compare(0, 2, "a0") == 0) {
                reg.relativeComponent = term.size() == 4 && term[2] == '.' ? term[3] : 'x';
                if (std::string("xyzw").find(reg.relativeComponent) == std::string::npos)
                    throw Failure{column, "bad relative address in '" + whole + "'"};
                addressSeen = true;
            } else if (!term.empty() && term.find_first_not_of("0123456789") == std::string::npos) {
                reg.index += std::atoi(term.c_str());
            } else {
                throw Failure{column, "bad relative address in '" + whole + "'"};
            }
        }
        if (!addressSeen)
            throw Failure{column, "bad relative address in '" + whole + "'"};
    }

    int RegisterLimit(AsmRegType type) const
    {
        switch (type) {
        case AsmRegType::Temp:
            return m_program.vertex ? 11 : 31;
        case AsmRegType::Input:
            return 15;
        case AsmRegType::Const:
            return m_program.vertex ? 255 : 223;
        case AsmRegType::ConstInt:
        case AsmRegType::ConstBool:
            return 15;
        case AsmRegType::Address:
            return 0;
        case AsmRegType::Texture:
            return 7;
        case AsmRegType::Sampler:
            return 15;
        case AsmRegType::ColorOut:
            return 3;
        case AsmRegType::TexCoordOut:
            return 7;
        default:
            return 0;
        }
    }

    // Splits "r0_bx2.xyz" into register, modifier suffixes and component text.
    static void SplitOperand(const std::string& text, std::string& reg, std::vector<std::string>& mods,
                             std::string& components)
    {
        std::string rest = text;
        const size_t bracket = rest.find(']');
        const size_t dot = rest.find('.', bracket == std::string::npos ? 0 : bracket);
        if (dot != std::string::npos) {
            components = rest.substr(dot + 1);
            rest = rest.substr(0, dot);
            // A modifier may also follow the components ("r0.a_bias" is not valid, but "_dz" after is).
            const size_t under = components.find('_');
            if (under != std::string::npos) {
                rest += components.substr(under);
                components = components.substr(0, under);
            }
        }
        const size_t under = rest.find('_', bracket == std::string::npos ? 0 : bracket);
        reg = rest.substr(0, under);
        if (under != std::string::npos) {
            std::stringstream split(rest.substr(under + 1));
            for (std::string mod; std::getline(split, mod, '_');)
                mods.push_back(ToLower(mod));
        }
    }

    static int Component(char c)
    {
        switch (c) {
        case 'x':
        case 'r':
            return 0;
        case 'y':
        case 'g':
            return 1;
        case 'z':
        case 'b':
            return 2;
        case 'w':
        case 'a':
            return 3;
        default:
            return -1;
        }
    }

    void ParseDest(const std::string& text, int column, AsmInstruction& instruction) const
    {
        std::string reg, components;
        std::vector<std::string> mods;
        SplitOperand(text, reg, mods, components);
        if (!mods.empty())
            throw Failure{column, "a destination takes no modifier: '" + text + "'"};
        instruction.dest = ParseRegister(reg, column);
        if (instruction.dest.relative)
            throw Failure{column, "a destination cannot be addressed relatively"};
        if (components.empty()) {
            instruction.mask = 0xF;
            return;
        }
        instruction.mask = 0;
        int last = -1;
        for (char c : ToLower(components)) {
            const int component = Component(c);
            if (component < 0 || component <= last)
                throw Failure{column, "bad write mask in '" + text + "'"};
            instruction.mask |= 1u << component;
            last = component;
        }
    }

    AsmSource ParseSource(const std::string& text, int column) const
    {
        AsmSource source;
        std::string rest = text;
        if (rest.compare(0, 2, "1-") == 0) {
            source.mod = AsmSourceMod::Complement;
            rest = Trim(rest.substr(2));
        } else if (!rest.empty() && rest[0] == '-') {
            source.negate = true;
            rest = Trim(rest.substr(1));
        }
        std::string reg, components;
        std::vector<std::string> mods;
        SplitOperand(rest, reg, mods, components);
        source.reg = ParseRegister(reg, column);
        static const std::map<std::string, AsmSourceMod> names = {
            {"bias", AsmSourceMod::Bias},  {"bx2", AsmSourceMod::Bx2},    {"x2", AsmSourceMod::X2},
            {"dz", AsmSourceMod::DivideZ}, {"db", AsmSourceMod::DivideZ}, {"dw", AsmSourceMod::DivideW},
            {"da", AsmSourceMod::DivideW}};
        for (const auto& mod : mods) {
            const auto found = names.find(mod);
            if (found == names.end() || source.mod != AsmSourceMod::None)
                throw Failure{column, "unknown source modifier '_" + mod + "'"};
            source.mod = found->second;
        }
        if (!components.empty()) {
            const std::string c = ToLower(components);
            if (c.size() > 4)
                throw Failure{column, "bad swizzle in '" + text + "'"};
            for (size_t i = 0; i < 4; ++i) {
                const int component = Component(c[std::min(i, c.size() - 1)]);
                if (component < 0)
                    throw Failure{column, "bad swizzle in '" + text + "'"};
                source.swizzle[i] = component;
            }
        }
        return source;
    }

    const std::string& m_name;
    AsmProgram& m_program;
};

} // namespace

DWORD AsmProgram::VersionToken() const
{
    return (vertex ? 0xFFFE0000u : 0xFFFF0000u) | (static_cast<DWORD>(major) << 8) | static_cast<DWORD>(minor);
}

bool AssembleShader(const std::string& text, const std::string& name, AsmProgram& out, std::string& messages)
{
    out = AsmProgram();
    messages.clear();
    Parser parser(name, out);
    return parser.Run(text, messages);
}

} // namespace QmDx
