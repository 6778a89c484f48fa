// Resolves dotted names ("Fog.LayeredFog.Opacity") to the nodes of the tree.
// Names are split at every "." (so "a..b" has an empty middle component) and
// compared byte for byte.
#pragma once

#include "Utils/TuningControl/TuningControl.h"

#include <string>
#include <vector>

class TuningControl::CNodePath {
public:
    explicit CNodePath(CBranch* pRoot)
        : m_pRoot(pRoot)
    {
    }

    // The leaf at the name, created with the value 0 (and missing branches) when
    // absent. Neither its hidden nor its used flag changes.
    CLeaf* GetLeaf(const std::string& name);
    CLeaf* FindLeaf(const std::vector<std::string>& components) const;
    // The branch reached by following every component through child branches.
    CBranch* FindBranch(const std::vector<std::string>& components) const;
    // Creates the leaf when absent, then gives it the description and values.
    CLeaf* SetLeaf(const std::vector<std::string>& components, const CLeafDesc& desc, const std::vector<float>& values);

    static std::vector<std::string> Split(const std::string& name);
    static std::string Join(const std::vector<std::string>& components);

private:
    CBranch* m_pRoot;
    std::vector<std::string> m_Components;
};
