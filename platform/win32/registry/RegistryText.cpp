#include "RegistryText.h"

#include "winreg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace win32::registry {
namespace {

const char kHeader[] = "REGEDIT4";
const char kChangePrefix[] = "; change ";
const char kEndLine[] = "; end";

// Bytes the writer always escapes; a line may hold tabs only.
bool HasControlByte(const std::string& line)
{
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F)
            return true;
    }
    return false;
}

std::string Quote(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            quoted += "\\\\";
            break;
        case '"':
            quoted += "\\\"";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\0':
            quoted += "\\0";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char escape[5];
                std::snprintf(escape, sizeof(escape), "\\x%02x", byte);
                quoted += escape;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A quoted text starting at pos; pos ends after the closing quote.
bool Unquote(const std::string& line, std::size_t* pos, std::string* text)
{
    if (*pos >= line.size() || line[*pos] != '"')
        return false;
    text->clear();
    for (std::size_t i = *pos + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (c != '\\') {
            *text += c;
            continue;
        }
        if (++i >= line.size())
            return false;
        switch (line[i]) {
        case '\\':
            *text += '\\';
            break;
        case '"':
            *text += '"';
            break;
        case 'n':
            *text += '\n';
            break;
        case 'r':
            *text += '\r';
            break;
        case 't':
            *text += '\t';
            break;
        case '0':
            *text += '\0';
            break;
        case 'x': {
            const int high = i + 2 < line.size() ? HexDigit(line[i + 1]) : -1;
            const int low = high >= 0 ? HexDigit(line[i + 2]) : -1;
            if (low < 0)
                return false;
            *text += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

bool ParseHexBytes(const std::string& text, std::vector<BYTE>* data)
{
    data->clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (pos + 1 >= text.size())
            return false;
        const int high = HexDigit(text[pos]);
        const int low = HexDigit(text[pos + 1]);
        if (high < 0 || low < 0)
            return false;
        data->push_back(static_cast<BYTE>(high * 16 + low));
        pos += 2;
        if (pos < text.size() && text[pos++] != ',')
            return false;
        if (pos == text.size() && text.back() == ',')
            return false;
    }
    return true;
}

bool ParseData(const std::string& text, Value* value)
{
    std::size_t pos = 0;
    if (!text.empty() && text[0] == '"') {
        std::string string;
        if (!Unquote(text, &pos, &string) || pos != text.size())
            return false;
        value->type = REG_SZ;
        value->data.assign(string.begin(), string.end());
        return true;
    }
    if (text.compare(0, 6, "dword:") == 0) {
        const std::string digits = text.substr(6);
        if (digits.size() != 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        const auto number = static_cast<DWORD>(std::strtoul(digits.c_str(), nullptr, 16));
        value->type = REG_DWORD;
        value->data = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16),
                       static_cast<BYTE>(number >> 24)};
        return true;
    }
    if (text.compare(0, 4, "hex:") == 0) {
        value->type = REG_BINARY;
        return ParseHexBytes(text.substr(4), &value->data);
    }
    if (text.compare(0, 4, "hex(") == 0) {
        const std::size_t close = text.find("):");
        if (close == std::string::npos || close == 4 || text.find_first_not_of("0123456789abcdefABCDEF", 4) != close)
            return false;
        value->type = static_cast<DWORD>(std::strtoul(text.substr(4, close - 4).c_str(), nullptr, 16));
        return ParseHexBytes(text.substr(close + 2), &value->data);
    }
    return false;
}

std::string FormatData(const Value& value)
{
    if (value.type == REG_SZ)
        return Quote(std::string(value.data.begin(), value.data.end()));
    char text[16];
    if (value.type == REG_DWORD && value.data.size() == 4) {
        const DWORD number =
            value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<DWORD>(value.data[3]) << 24;
        std::snprintf(text, sizeof(text), "dword:%08x", number);
        return text;
    }
    std::string result = "hex:";
    if (value.type != REG_BINARY) {
        std::snprintf(text, sizeof(text), "hex(%x):", value.type);
        result = text;
    }
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(text, sizeof(text), i == 0 ? "%02x" : ",%02x", value.data[i]);
        result += text;
    }
    return result;
}

} // namespace

std::string ChangeOf(const std::string& start)
{
    const std::string prefix = std::string(kHeader) + "\n" + kChangePrefix;
    if (start.compare(0, prefix.size(), prefix) != 0)
        return "";
    const std::size_t end = start.find('\n', prefix.size());
    return end == std::string::npos ? "" : start.substr(prefix.size(), end - prefix.size());
}

bool ParseHive(const std::string& text, const std::string& rootName, Hive* hive, std::string* error,
               std::string* change)
{
    *hive = Hive();
    std::istringstream lines(text);
    std::string line;
    unsigned number = 0;
    bool header = false;
    bool framed = false;
    bool ended = false;
    Key* key = nullptr;
    auto fail = [&](const char* reason) {
        *error = "line " + std::to_string(number) + ": " + reason;
        return false;
    };
    if (text.empty())
        return fail("the file is empty");
    if (text.back() != '\n') {
        number = static_cast<unsigned>(std::count(text.begin(), text.end(), '\n')) + 1;
        return fail("the last line has no line end (the file was cut short)");
    }
    auto nextLine = [&](std::string* out) {
        if (!std::getline(lines, *out))
            return false;
        ++number;
        if (!out->empty() && out->back() == '\r')
            out->pop_back();
        return true;
    };
    while (nextLine(&line)) {
        // Long hex lists may go on over several lines, each but the last ending with "\".
        while (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos) {
            std::string next;
            if (!nextLine(&next))
                return fail("the value goes on past the end of the file");
            line.pop_back();
            const std::string::size_type start = next.find_first_not_of(" \t");
            line += start == std::string::npos ? "" : next.substr(start);
        }
        if (HasControlByte(line))
            return fail("a control byte stands in the line");
        if (ended && !line.empty())
            return fail("text follows the end line");
        if (header && number == 2 && line.compare(0, sizeof(kChangePrefix) - 1, kChangePrefix) == 0) {
            framed = true;
            if (change != nullptr)
                *change = line.substr(sizeof(kChangePrefix) - 1);
            continue;
        }
        if (framed && line == kEndLine) {
            ended = true;
            continue;
        }
        if (line.empty() || line[0] == ';')
            continue;
        if (!header) {
            if (line != kHeader)
                return fail("the file does not begin with REGEDIT4");
            header = true;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']')
                return fail("a key name has no closing bracket");
            const std::string name = line.substr(1, line.size() - 2);
            std::string path;
            if (Fold(name.substr(0, rootName.size() + 1)) == Fold(rootName + "\\")) {
                path = name.substr(rootName.size() + 1);
                if (path.empty() || path.back() == '\\' || path.find("\\\\") != std::string::npos)
                    return fail("a key name has an empty part");
                if (DepthOf(path) > kMaxKeyDepth)
                    return fail("a key lies more than 512 levels deep");
            } else if (Fold(name) != Fold(rootName)) {
                return fail("a key lies outside the hive");
            }
            hive->CreateKey(path);
            key = hive->FindKey(path);
            continue;
        }
        if (key == nullptr)
            return fail("a value comes before any key");
        Value value;
        std::size_t pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else if (!Unquote(line, &pos, &value.name)) {
            return fail("a value name is not a quoted text");
        }
        if (pos >= line.size() || line[pos] != '=')
            return fail("a value name is not followed by \"=\"");
        if (!ParseData(line.substr(pos + 1), &value))
            return fail("a value's data cannot be read");
        Hive::SetValue(key, std::move(value));
    }
    if (!header)
        return fail("the file holds no REGEDIT4 header");
    if (framed && !ended)
        return fail("the end line is missing (the file was cut short)");
    if (!framed && number == 1)
        return fail("the file holds nothing but its header");
    return true;
}

std::string FormatHive(const Hive& hive, const std::string& rootName, const std::string& change)
{
    std::string text = std::string(kHeader) + "\n" + kChangePrefix + change + "\n";
    for (const auto& entry : hive.Keys()) {
        const Key& key = entry.second;
        if (key.path.empty() && key.values.empty())
            continue;
        text += "\n[" + rootName + (key.path.empty() ? "" : "\\" + key.path) + "]\n";
        for (const Value& value : key.values)
            text += (value.name.empty() ? std::string("@") : Quote(value.name)) + "=" + FormatData(value) + "\n";
    }
    return text + "\n" + kEndLine + "\n";
}

} // namespace win32::registry
