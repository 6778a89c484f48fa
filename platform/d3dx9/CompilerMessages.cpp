#include "CompilerMessages.h"

#include <map>
#include <regex>
#include <sstream>
#include <vector>

namespace QmDx {
namespace {

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// glslang names the offending token but rarely its column; find it on the line.
unsigned TokenColumn(const std::string& message, const std::vector<std::string>& source, unsigned line)
{
    if (message.size() < 3 || message[0] != '\'' || line == 0 || line > source.size())
        return 0;
    const size_t close = message.find('\'', 1);
    if (close == std::string::npos || close == 1)
        return 0;
    const size_t at = source[line - 1].find(message.substr(1, close - 1));
    return at == std::string::npos ? 0 : static_cast<unsigned>(at + 1);
}

} // namespace

std::string FormatCompilerLog(const std::string& log, const std::string& mainName, const std::string& mainText)
{
    static const std::regex located(R"(^(ERROR|WARNING): (.*):(\d+): (.*)$)");
    static const std::regex parseColumn(R"(^(.*)\((\d+)\): error at column (\d+), (.*)$)");
    static const std::regex summary(R"(^(ERROR|WARNING): \d+ compilation (errors|warnings))");
    const std::vector<std::string> source = SplitLines(mainText);
    const std::vector<std::string> lines = SplitLines(log);

    // Columns the parser reported, by file and line, for messages that lack one.
    std::map<std::pair<std::string, unsigned>, unsigned> parserColumns;
    std::smatch m;
    for (const auto& line : lines)
        if (std::regex_match(line, m, parseColumn))
            parserColumns[{m[1].str(), static_cast<unsigned>(std::stoul(m[2].str()))}] =
                static_cast<unsigned>(std::stoul(m[3].str()));

    std::string out;
    for (const auto& line : lines) {
        if (line.empty() || std::regex_search(line, summary))
            continue;
        if (std::regex_match(line, m, located)) {
            const std::string file = m[2].str();
            const unsigned row = static_cast<unsigned>(std::stoul(m[3].str()));
            std::string text = m[4].str();
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            unsigned column = file == mainName ? TokenColumn(text, source, row) : 0;
            if (column == 0) {
                const auto known = parserColumns.find({file, row});
                column = known != parserColumns.end() ? known->second : 1;
            }
            out += file + "(" + std::to_string(row) + "," + std::to_string(column) +
                   "): " + (m[1].str() == "ERROR" ? "error: " : "warning: ") + text + "\n";
        } else if (std::regex_match(line, m, parseColumn)) {
            out += m[1].str() + "(" + m[2].str() + "," + m[3].str() + "): error: " + m[4].str() + "\n";
        } else if (line.rfind("ERROR: ", 0) == 0) {
            out += mainName + "(1,1): error: " + line.substr(7) + "\n";
        }
    }
    if (out.empty())
        out = mainName + "(1,1): error: compilation failed\n";
    return out;
}

} // namespace QmDx
