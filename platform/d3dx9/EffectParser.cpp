#include "EffectParser.h"

#include "TextCase.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace QmDx {
namespace {

struct Token {
    enum Kind { Ident, Number, Punct, String } kind;
    std::string text;
    size_t offset; // in the whole effect text
};

struct Failure {
    size_t offset;
    std::string text;
};

std::vector<Token> Tokenize(const std::string& text, size_t begin, size_t end)
{
    std::vector<Token> tokens;
    for (size_t i = begin; i < end;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (std::isalpha(c) || c == '_') {
            size_t j = i;
            while (j < end && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
                ++j;
            tokens.push_back({Token::Ident, text.substr(i, j - i), i});
            i = j;
        } else if (std::isdigit(c) ||
                   (c == '.' && i + 1 < end && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            size_t j = i;
            while (j < end && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '.' ||
                               ((text[j] == '-' || text[j] == '+') && (text[j - 1] == 'e' || text[j - 1] == 'E'))))
                ++j;
            tokens.push_back({Token::Number, text.substr(i, j - i), i});
            i = j;
        } else if (c == '"') {
            size_t j = text.find('"', i + 1);
            j = j == std::string::npos || j >= end ? end : j + 1;
            tokens.push_back({Token::String, text.substr(i, j - i), i});
            i = j;
        } else {
            tokens.push_back({Token::Punct, std::string(1, static_cast<char>(c)), i});
            ++i;
        }
    }
    return tokens;
}

// Values of the state assignments, by the kind of state.
enum class ValueKind { Number, Bool, Blend, Compare, Cull, StencilOp, BlendOp, Fill, Address, Filter };

const std::map<std::string, std::pair<D3DRENDERSTATETYPE, ValueKind>>& RenderStates()
{
    static const std::map<std::string, std::pair<D3DRENDERSTATETYPE, ValueKind>> states = {
        {"zenable", {D3DRS_ZENABLE, ValueKind::Bool}},
        {"zwriteenable", {D3DRS_ZWRITEENABLE, ValueKind::Bool}},
        {"zfunc", {D3DRS_ZFUNC, ValueKind::Compare}},
        {"fillmode", {D3DRS_FILLMODE, ValueKind::Fill}},
        {"alphatestenable", {D3DRS_ALPHATESTENABLE, ValueKind::Bool}},
        {"alpharef", {D3DRS_ALPHAREF, ValueKind::Number}},
        {"alphafunc", {D3DRS_ALPHAFUNC, ValueKind::Compare}},
        {"alphablendenable", {D3DRS_ALPHABLENDENABLE, ValueKind::Bool}},
        {"srcblend", {D3DRS_SRCBLEND, ValueKind::Blend}},
        {"destblend", {D3DRS_DESTBLEND, ValueKind::Blend}},
        {"blendop", {D3DRS_BLENDOP, ValueKind::BlendOp}},
        {"separatealphablendenable", {D3DRS_SEPARATEALPHABLENDENABLE, ValueKind::Bool}},
        {"srcblendalpha", {D3DRS_SRCBLENDALPHA, ValueKind::Blend}},
        {"destblendalpha", {D3DRS_DESTBLENDALPHA, ValueKind::Blend}},
        {"blendopalpha", {D3DRS_BLENDOPALPHA, ValueKind::BlendOp}},
        {"cullmode", {D3DRS_CULLMODE, ValueKind::Cull}},
        {"fogenable", {D3DRS_FOGENABLE, ValueKind::Bool}},
        {"lighting", {D3DRS_LIGHTING, ValueKind::Bool}},
        {"colorwriteenable", {D3DRS_COLORWRITEENABLE, ValueKind::Number}},
        {"stencilenable", {D3DRS_STENCILENABLE, ValueKind::Bool}},
        {"stencilfunc", {D3DRS_STENCILFUNC, ValueKind::Compare}},
        {"stencilref", {D3DRS_STENCILREF, ValueKind::Number}},
        {"stencilmask", {D3DRS_STENCILMASK, ValueKind::Number}},
        {"stencilwritemask", {D3DRS_STENCILWRITEMASK, ValueKind::Number}},
        {"stencilfail", {D3DRS_STENCILFAIL, ValueKind::StencilOp}},
        {"stencilzfail", {D3DRS_STENCILZFAIL, ValueKind::StencilOp}},
        {"stencilpass", {D3DRS_STENCILPASS, ValueKind::StencilOp}},
        {"clipplaneenable", {D3DRS_CLIPPLANEENABLE, ValueKind::Number}},
    };
    return states;
}

const std::map<std::string, std::pair<D3DSAMPLERSTATETYPE, ValueKind>>& SamplerStates()
{
    static const std::map<std::string, std::pair<D3DSAMPLERSTATETYPE, ValueKind>> states = {
        {"addressu", {D3DSAMP_ADDRESSU, ValueKind::Address}},
        {"addressv", {D3DSAMP_ADDRESSV, ValueKind::Address}},
        {"addressw", {D3DSAMP_ADDRESSW, ValueKind::Address}},
        {"bordercolor", {D3DSAMP_BORDERCOLOR, ValueKind::Number}},
        {"magfilter", {D3DSAMP_MAGFILTER, ValueKind::Filter}},
        {"minfilter", {D3DSAMP_MINFILTER, ValueKind::Filter}},
        {"mipfilter", {D3DSAMP_MIPFILTER, ValueKind::Filter}},
        {"mipmaplodbias", {D3DSAMP_MIPMAPLODBIAS, ValueKind::Number}},
        {"maxmiplevel", {D3DSAMP_MAXMIPLEVEL, ValueKind::Number}},
        {"maxanisotropy", {D3DSAMP_MAXANISOTROPY, ValueKind::Number}},
    };
    return states;
}

bool NamedValue(ValueKind kind, const std::string& name, DWORD& value)
{
    static const std::map<ValueKind, std::map<std::string, DWORD>> names = {
        {ValueKind::Bool, {{"true", 1}, {"false", 0}}},
        {ValueKind::Blend,
         {{"zero", 1},
          {"one", 2},
          {"srccolor", 3},
          {"invsrccolor", 4},
          {"srcalpha", 5},
          {"invsrcalpha", 6},
          {"destalpha", 7},
          {"invdestalpha", 8},
          {"destcolor", 9},
          {"invdestcolor", 10},
          {"srcalphasat", 11},
          {"blendfactor", 14},
          {"invblendfactor", 15}}},
        {ValueKind::Compare,
         {{"never", 1},
          {"less", 2},
          {"equal", 3},
          {"lessequal", 4},
          {"greater", 5},
          {"notequal", 6},
          {"greaterequal", 7},
          {"always", 8}}},
        {ValueKind::Cull, {{"none", 1}, {"cw", 2}, {"ccw", 3}}},
        {ValueKind::StencilOp,
         {{"keep", 1},
          {"zero", 2},
          {"replace", 3},
          {"incrsat", 4},
          {"decrsat", 5},
          {"invert", 6},
          {"incr", 7},
          {"decr", 8}}},
        {ValueKind::BlendOp, {{"add", 1}, {"subtract", 2}, {"revsubtract", 3}, {"min", 4}, {"max", 5}}},
        {ValueKind::Fill, {{"point", 1}, {"wireframe", 2}, {"solid", 3}}},
        {ValueKind::Address, {{"wrap", 1}, {"mirror", 2}, {"clamp", 3}, {"border", 4}, {"mirroronce", 5}}},
        {ValueKind::Filter, {{"none", 0}, {"point", 1}, {"linear", 2}, {"anisotropic", 3}}},
    };
    const auto kindNames = names.find(kind);
    if (kindNames == names.end())
        return false;
    const auto found = kindNames->second.find(ToLower(name));
    if (found == kindNames->second.end())
        return false;
    value = found->second;
    return true;
}

class Parser {
public:
    Parser(const std::string& text, EffectDescription& out)
        : m_text(text)
        , m_out(out)
    {
        m_out.hlsl = text;
    }

    void Run()
    {
        size_t pos = 0;
        while (true) {
            pos = SkipSpace(pos);
            if (pos >= m_text.size())
                break;
            if (m_text[pos] == '#') {
                pos = m_text.find('\n', pos);
                if (pos == std::string::npos)
                    break;
                continue;
            }
            const size_t start = pos;
            size_t firstBrace = std::string::npos;
            pos = StatementEnd(start, firstBrace);
            Statement(start, pos, firstBrace);
        }
    }

private:
    size_t SkipSpace(size_t pos) const
    {
        while (pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[pos])))
            ++pos;
        return pos;
    }

    // A statement ends at a ';' outside braces and annotations, or at the
    // brace that closes its block (with a ';' right after taken along).
    size_t StatementEnd(size_t start, size_t& firstBrace) const
    {
        int depth = 0;
        int annotation = 0;
        for (size_t pos = start; pos < m_text.size(); ++pos) {
            const char c = m_text[pos];
            if (c == '"') {
                pos = m_text.find('"', pos + 1);
                if (pos == std::string::npos)
                    throw Failure{start, "unterminated string"};
            } else if (c == '{') {
                if (depth++ == 0 && firstBrace == std::string::npos)
                    firstBrace = pos;
            } else if (c == '}') {
                if (--depth < 0)
                    throw Failure{pos, "unexpected '}'"};
                if (depth == 0) {
                    const size_t next = SkipSpace(pos + 1);
                    return next < m_text.size() && m_text[next] == ';' ? next + 1 : pos + 1;
                }
            } else if (depth == 0 && (c == '<' || c == '>')) {
                annotation += c == '<' ? 1 : -1;
            } else if (c == ';' && depth == 0 && annotation <= 0) {
                return pos + 1;
            }
        }
        throw Failure{start, depth > 0 ? "missing '}'" : "missing ';'"};
    }

    void Blank(size_t begin, size_t end)
    {
        for (size_t i = begin; i < end && i < m_out.hlsl.size(); ++i)
            if (m_out.hlsl[i] != '\n')
                m_out.hlsl[i] = ' ';
    }

    void Statement(size_t start, size_t end, size_t firstBrace)
    {
        const size_t headerEnd = firstBrace == std::string::npos ? end : firstBrace;
        const std::vector<Token> header = Tokenize(m_text, start, headerEnd);
        if (header.empty() || header[0].kind != Token::Ident)
            return;
        const std::string word = ToLower(header[0].text);
        const bool call = m_text.substr(start, headerEnd - start).find('(') != std::string::npos;
        if (word == "technique" || word == "technique9") {
            Technique(Tokenize(m_text, start, end));
            Blank(start, end);
        } else if (m_text.substr(start, end - start).find("sampler_state") != std::string::npos) {
            Sampler(start, end);
        } else if (word.rfind("texture", 0) == 0 && !call) {
            Parameter(header, true, start, end);
            Blank(start, end);
        } else if (!call && word != "struct" && word != "static" && word != "const" && word != "typedef" &&
                   word.rfind("sampler", 0) != 0 &&
                   (firstBrace == std::string::npos ||
                    m_text.substr(start, headerEnd - start).find('=') != std::string::npos)) {
            Parameter(Tokenize(m_text, start, end), false, start, end);
        }
    }

    // [qualifiers] type name[N] [: semantic] [<annotations>] [= initialiser];
    void Parameter(const std::vector<Token>& tokens, bool texture, size_t start, size_t end)
    {
        EffectParameter parameter;
        parameter.texture = texture;
        size_t i = 0;
        static const char* qualifiers[] = {"uniform", "extern", "shared", "volatile", "row_major", "column_major"};
        while (i < tokens.size() && std::find(std::begin(qualifiers), std::end(qualifiers), ToLower(tokens[i].text)) !=
                                        std::end(qualifiers)) {
            if (ToLower(tokens[i].text) == "shared")
                Blank(tokens[i].offset, tokens[i].offset + tokens[i].text.size());
            ++i;
        }
        if (i + 1 >= tokens.size() || tokens[i].kind != Token::Ident || tokens[i + 1].kind != Token::Ident)
            throw Failure{start, "expected a parameter declaration"};
        parameter.type = tokens[i].text;
        parameter.name = tokens[i + 1].text;
        for (i += 2; i < tokens.size(); ++i) {
            const Token& token = tokens[i];
            if (token.text == ",")
                throw Failure{token.offset, "declare one parameter per statement"};
            if (token.text == ":" && i + 1 < tokens.size()) {
                if (ToLower(tokens[i + 1].text) == "register") {
                    i += 1;
                    continue;
                }
                parameter.semantic = tokens[i + 1].text;
                Blank(token.offset, tokens[i + 1].offset + tokens[i + 1].text.size());
                ++i;
            } else if (token.text == "<") {
                size_t close = i;
                while (close < tokens.size() && tokens[close].text != ">")
                    ++close;
                if (close == tokens.size())
                    throw Failure{token.offset, "missing '>' after annotations"};
                Blank(token.offset, tokens[close].offset + 1);
                i = close;
            } else if (token.text == "=") {
                for (size_t k = i + 1; k < tokens.size(); ++k) {
                    if (tokens[k].kind == Token::Number) {
                        const bool negative = k > 0 && tokens[k - 1].text == "-";
                        const float value = std::strtof(tokens[k].text.c_str(), nullptr);
                        parameter.defaults.push_back(negative ? -value : value);
                    }
                }
                Blank(token.offset, end - 1);
                break;
            }
        }
        m_out.parameters.push_back(parameter);
    }

    // type name = sampler_state { Texture = <param>; State = value; ... };
    void Sampler(size_t start, size_t end)
    {
        const std::vector<Token> tokens = Tokenize(m_text, start, end);
        if (tokens.size() < 4 || tokens[1].kind != Token::Ident || tokens[2].text != "=")
            throw Failure{start, "expected 'sampler name = sampler_state { ... };'"};
        EffectSampler sampler;
        sampler.name = tokens[1].text;
        size_t i = 3;
        while (i < tokens.size() && tokens[i].text != "{")
            ++i;
        for (++i; i < tokens.size() && tokens[i].text != "}";) {
            const Token& key = tokens[i];
            std::vector<Token> value;
            for (i += 1; i < tokens.size() && tokens[i].text != ";" && tokens[i].text != "}"; ++i)
                if (tokens[i].text != "=")
                    value.push_back(tokens[i]);
            if (i < tokens.size() && tokens[i].text == ";")
                ++i;
            if (value.empty())
                throw Failure{key.offset, "state '" + key.text + "' has no value"};
            if (ToLower(key.text) == "texture") {
                for (const Token& part : value)
                    if (part.kind == Token::Ident)
                        sampler.texture = part.text;
                continue;
            }
            const auto state = SamplerStates().find(ToLower(key.text));
            if (state == SamplerStates().end())
                throw Failure{key.offset, "unknown sampler state '" + key.text + "'"};
            sampler.states.emplace_back(state->second.first, Value(state->second.second, value));
        }
        m_out.samplers.push_back(sampler);
        // Leave "type name;" for the compiler.
        Blank(tokens[2].offset, end - 1);
    }

    DWORD Value(ValueKind kind, const std::vector<Token>& value) const
    {
        const Token& first = value[0];
        if (first.kind == Token::Number)
            return static_cast<DWORD>(std::strtoul(first.text.c_str(), nullptr, 0));
        DWORD named = 0;
        if (value.size() == 1 && NamedValue(kind, first.text, named))
            return named;
        throw Failure{first.offset, "unknown state value '" + first.text + "'"};
    }

    void Technique(const std::vector<Token>& tokens)
    {
        EffectTechnique technique;
        size_t i = 1;
        if (i < tokens.size() && tokens[i].kind == Token::Ident)
            technique.name = tokens[i++].text;
        i = SkipAnnotation(tokens, i);
        Expect(tokens, i++, "{");
        while (i < tokens.size() && tokens[i].text != "}") {
            if (ToLower(tokens[i].text) != "pass")
                throw Failure{tokens[i].offset, "expected 'pass'"};
            EffectPass pass;
            if (++i < tokens.size() && tokens[i].kind == Token::Ident)
                pass.name = tokens[i++].text;
            i = SkipAnnotation(tokens, i);
            Expect(tokens, i++, "{");
            while (i < tokens.size() && tokens[i].text != "}")
                i = Assignment(tokens, i, pass);
            Expect(tokens, i++, "}");
            technique.passes.push_back(pass);
        }
        m_out.techniques.push_back(technique);
    }

    static size_t SkipAnnotation(const std::vector<Token>& tokens, size_t i)
    {
        if (i < tokens.size() && tokens[i].text == "<")
            while (i < tokens.size() && tokens[i++].text != ">") { }
        return i;
    }

    static void Expect(const std::vector<Token>& tokens, size_t i, const char* text)
    {
        if (i >= tokens.size() || tokens[i].text != text)
            throw Failure{i < tokens.size() ? tokens[i].offset : tokens.back().offset,
                          std::string("expected '") + text + "'"};
    }

    // Key = value; inside a pass.
    size_t Assignment(const std::vector<Token>& tokens, size_t i, EffectPass& pass) const
    {
        const Token& key = tokens[i];
        std::vector<Token> value;
        size_t k = i + 1;
        while (k < tokens.size() && tokens[k].text != "=" && tokens[k].text != ";")
            ++k; // an index such as [0]
        Expect(tokens, k++, "=");
        for (; k < tokens.size() && tokens[k].text != ";"; ++k)
            value.push_back(tokens[k]);
        Expect(tokens, k++, ";");
        if (value.empty())
            throw Failure{key.offset, "state '" + key.text + "' has no value"};
        const std::string name = ToLower(key.text);
        if (name == "vertexshader" || name == "pixelshader") {
            EffectShader& shader = name == "vertexshader" ? pass.vertex : pass.pixel;
            if (ToLower(value[0].text) == "null")
                return k;
            if (value.size() != 5 || ToLower(value[0].text) != "compile" || value[3].text != "(" ||
                value[4].text != ")")
                throw Failure{value[0].offset, "expected 'compile <profile> <function>()'"};
            shader.profile = value[1].text;
            shader.entry = value[2].text;
            return k;
        }
        const auto state = RenderStates().find(name);
        if (state == RenderStates().end())
            throw Failure{key.offset, "unknown render state '" + key.text + "'"};
        pass.states.emplace_back(state->second.first, Value(state->second.second, value));
        return k;
    }

    const std::string& m_text;
    EffectDescription& m_out;
};

} // namespace

bool ParseEffect(const std::string& text, const std::string& name, EffectDescription& out, std::string& messages)
{
    out = EffectDescription();
    try {
        Parser(text, out).Run();
        if (out.techniques.empty())
            throw Failure{0, "the effect has no technique"};
        return true;
    } catch (const Failure& failure) {
        const size_t offset = std::min(failure.offset, text.size());
        const size_t lineStart = text.rfind('\n', offset ? offset - 1 : 0);
        const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
        const size_t column = offset - (lineStart == std::string::npos || offset == 0 ? 0 : lineStart + 1) + 1;
        messages =
            name + "(" + std::to_string(line) + "," + std::to_string(column) + "): error: " + failure.text + "\n";
        return false;
    }
}

} // namespace QmDx
