// The renderer's switches. Each is a whole argument of the command line, in its
// exact case: a path such as "/home/me/wallpapers" holds "/w" but is no switch.
//     TestingModeCounts counts;
//     if (FindTestingMode(commandLine, &counts) == TestingModeSwitch::Valid) ...
#pragma once

#include <string>

// True when one of the command line's arguments is exactly that switch.
bool HasSwitch(const std::string& commandLine, const char* name);

enum class TestingModeSwitch { Absent, Valid, Malformed, OutOfRange };

struct TestingModeCounts {
    int shots = 0;
    int firstDelay = 0;
    int interval = 0;
};

// "/TESTINGMODE=shots,first delay,interval": three decimal numbers, each at most
// 2147483647. An argument that begins so but does not fit is Malformed.
TestingModeSwitch FindTestingMode(const std::string& commandLine, TestingModeCounts* counts);
// The line telling a user what is wrong with the switch ("" when nothing is).
std::string TestingModeError(TestingModeSwitch found);
