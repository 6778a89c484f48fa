// The panel's filter: words typed with Control narrow the tree to the parameters
// whose names contain them. "FOG.DENS" shows the parameters containing DENS inside
// the first branches containing FOG on each path; names are compared in capitals.
#pragma once

#include "Utils/TuningControl/TuningControl.h"

#include <string>
#include <vector>

class TuningControl::CVisibleFilter {
public:
    explicit CVisibleFilter(CBranch* pRoot)
        : m_pRoot(pRoot)
    {
    }

    // Parses the text into words, marks which parameters pass and tidies the text.
    bool Apply();
    std::string& GetText() { return m_sText; }
    const std::vector<std::string>& GetWords() const { return m_Words; }

private:
    void Filter(CBranch& branch, size_t firstWord);

    CBranch* m_pRoot;
    std::vector<std::string> m_Words;
    std::string m_sText;
};
