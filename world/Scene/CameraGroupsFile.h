// The text list "CameraGroups.txt": which camera groups may open a run, which
// play backwards too, which always forwards, which loop for a set time, which
// fade to and from black, and which groups may not follow one another.
//
//     # comment
//     Start groups: 1, 2, 3, 4
//     Groups with fade: 1; 2 3
//     1, 4, 10, 7        <- after any of these groups none of the others
#pragma once

#include <set>
#include <string>
#include <vector>

class CCameraGroupsFile {
public:
    // Every run of decimal digits on the line, as numbers, in line order.
    static std::vector<int> ReadNumbers(const std::string& line);

    // Replaces the sets with those of the lines (one entry per line of the file).
    void Parse(const std::vector<std::string>& lines);

    std::set<int> m_StartGroups;
    std::set<int> m_ReversiveGroups;
    std::set<int> m_StaticGroups;
    std::set<int> m_CycledGroups;
    std::set<int> m_FadeGroups;
    std::vector<std::vector<int>> m_Exclusions;
};
