#include "CommandLineSwitches.h"

#include <climits>
#include <sstream>
#include <vector>

namespace {

const char kTestingMode[] = "/TESTINGMODE=";

std::vector<std::string> Arguments(const std::string& commandLine)
{
    std::istringstream words(commandLine);
    std::vector<std::string> arguments;
    for (std::string word; words >> word;)
        arguments.push_back(word);
    return arguments;
}

// Digits only, up to INT_MAX; false for anything else, with outOfRange for digits beyond it.
bool ParseCount(const std::string& text, int* count, bool* outOfRange)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long long value = 0;
    for (const char digit : text) {
        value = value * 10 + (digit - '0');
        if (value > INT_MAX) {
            *outOfRange = true;
            return false;
        }
    }
    *count = static_cast<int>(value);
    return true;
}

} // namespace

bool HasSwitch(const std::string& commandLine, const char* name)
{
    for (const std::string& argument : Arguments(commandLine)) {
        if (argument == name)
            return true;
    }
    return false;
}

TestingModeSwitch FindTestingMode(const std::string& commandLine, TestingModeCounts* counts)
{
    for (const std::string& argument : Arguments(commandLine)) {
        if (argument.compare(0, sizeof(kTestingMode) - 1, kTestingMode) != 0)
            continue;
        std::istringstream numbers(argument.substr(sizeof(kTestingMode) - 1));
        std::string part;
        int* targets[] = {&counts->shots, &counts->firstDelay, &counts->interval};
        std::size_t parts = 0;
        bool counted = true;
        bool outOfRange = false;
        while (counted && std::getline(numbers, part, ','))
            counted = ++parts <= 3 && ParseCount(part, targets[parts - 1], &outOfRange);
        const bool whole = counted && parts == 3 && argument.back() != ',';
        if (whole)
            return TestingModeSwitch::Valid;
        *counts = TestingModeCounts{};
        return outOfRange ? TestingModeSwitch::OutOfRange : TestingModeSwitch::Malformed;
    }
    return TestingModeSwitch::Absent;
}

std::string TestingModeError(TestingModeSwitch found)
{
    switch (found) {
    case TestingModeSwitch::Malformed:
        return "/TESTINGMODE= takes three whole numbers: /TESTINGMODE=shots,first delay,interval "
               "(seconds), as in /TESTINGMODE=3,10,5";
    case TestingModeSwitch::OutOfRange:
        return "a /TESTINGMODE= number is beyond 2147483647";
    case TestingModeSwitch::Absent:
    case TestingModeSwitch::Valid:
        break;
    }
    return "";
}
