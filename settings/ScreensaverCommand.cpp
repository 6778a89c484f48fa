/*
 * Turns the process's arguments into one line of text and reads a mode and an optional window
 * number from it. JoinCommandLine quotes the program's name so that ParseCommandLine can step over
 * it; slashes in its path would otherwise be taken for a switch. Only the first switch after the
 * name counts, and only its first letter, in either case.
 */
#include "ScreensaverCommand.h"

#include <cctype>
#include <climits>

namespace {
// The run of decimal digits at pos as a signed 32-bit number, saturating.
int ReadNumber(const std::string& line, size_t pos)
{
    long long value = 0;
    for (; pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos])); ++pos) {
        value = value * 10 + (line[pos] - '0');
        // Tested after each digit: the value was at most INT_MAX before it, so ten times that plus
        // nine still fits in a long long.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

// The handle after the switch letter: everything up to the first digit is skipped.
int OptionalNumber(const std::string& line, size_t pos)
{
    // "/p:1234" and "/p 1234" both give 1234.
    while (pos < line.size() && !std::isdigit(static_cast<unsigned char>(line[pos])))
        ++pos;
    return pos < line.size() ? ReadNumber(line, pos) : 0;
}
} // namespace

ScreensaverCommand ParseCommandLine(const std::string& line)
{
    size_t pos = 0;
    if (!line.empty() && line[0] == '"') {
        const size_t close = line.find('"', 1);
        pos = close == std::string::npos ? line.size() : close + 1;
    } else {
        const size_t blank = line.find(' ');
        pos = blank == std::string::npos ? line.size() : blank + 1;
    }
    ScreensaverCommand command;
    const size_t slash = line.find_first_of("/-", pos);
    // Without a switch the defaults stand: settings mode and no owner. A quote that is never
    // closed ends here too, as pos is then the line's end.
    if (pos >= line.size() || slash == std::string::npos)
        return command;
    const size_t letter = slash + 1;
    // A slash or dash at the very end gives 0 and runs the renderer, like an unknown letter.
    switch (letter < line.size() ? std::tolower(static_cast<unsigned char>(line[letter])) : 0) {
    case 'c':
        command.mode = ScreensaverCommand::Settings;
        command.window = OptionalNumber(line, letter + 1);
        break;
    case 'p':
        command.mode = ScreensaverCommand::Preview;
        command.window = OptionalNumber(line, letter + 1);
        break;
    case 'a':
        command.mode = ScreensaverCommand::ChangePassword;
        command.window = OptionalNumber(line, letter + 1);
        break;
    case 't':
        command.mode = ScreensaverCommand::Exit;
        break;
    default:
        command.mode = ScreensaverCommand::Run;
        break;
    }
    return command;
}

std::string JoinCommandLine(int argc, char** argv)
{
    std::string line = "\"" + std::string(argc > 0 ? argv[0] : "") + "\"";
    for (int i = 1; i < argc; ++i)
        line += " " + std::string(argv[i]);
    return line;
}
