/*
 * Reads the camera group text into number sets and exclusion lists. Parse picks a target for each
 * line by its heading and lets ReadNumbers pull out the digits; a line without a known heading
 * becomes an exclusion.
 */
#include "Scene/CameraGroupsFile.h"

#include <climits>

// Anything but a digit separates numbers, so "1, 12" gives 1 and 12, and a minus sign is ignored.
std::vector<int> CCameraGroupsFile::ReadNumbers(const std::string& line)
{
    std::vector<int> numbers;
    bool inNumber = false;
    int value = 0;
    for (char c : line) {
        if (c >= '0' && c <= '9') {
            // A run too long for an int stays at the largest: no group has that number.
            const int digit = c - '0';
            // Tests before multiplying, since signed overflow is undefined: 214748364 followed by
            // 7 still fits, followed by 8 it becomes INT_MAX.
            value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
            inNumber = true;
        } else if (inNumber) {
            numbers.push_back(value);
            value = 0;
            inNumber = false;
        }
    }
    // A number at the very end has no separator after it to store it.
    if (inNumber)
        numbers.push_back(value);
    return numbers;
}

void CCameraGroupsFile::Parse(const std::vector<std::string>& lines)
{
    *this = CCameraGroupsFile();
    const struct {
        const char* prefix;
        std::set<int>* groups;
    } kinds[] = {{"Start groups:", &m_StartGroups},
                 {"Reversive groups:", &m_ReversiveGroups},
                 {"Static groups:", &m_StaticGroups},
                 {"Cycled groups:", &m_CycledGroups},
                 {"Groups with fade:", &m_FadeGroups}};
    for (const std::string& line : lines) {
        if (line.empty() || line[0] == '#')
            continue;
        std::set<int>* groups = nullptr;
        for (const auto& kind : kinds) {
            // The heading must start the line; leading spaces would make it an exclusion.
            if (line.rfind(kind.prefix, 0) == 0) {
                groups = kind.groups;
                break;
            }
        }
        const std::vector<int> numbers = ReadNumbers(line);
        // Repeated headings add to the same set.
        if (groups)
            groups->insert(numbers.begin(), numbers.end());
        else
            m_Exclusions.push_back(numbers);
    }
}
