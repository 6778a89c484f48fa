#include "Utils/TuningControl/NodePath.h"

#include "Utils/TuningControl/Branch.h"

TuningControl::CLeaf* TuningControl::CNodePath::GetLeaf(const std::string& name)
{
    m_Components = Split(name);
    if (CLeaf* pLeaf = FindLeaf(m_Components))
        return pLeaf;
    return SetLeaf(m_Components, CLeafDesc(), std::vector<float>(1, 0.0f));
}

TuningControl::CLeaf* TuningControl::CNodePath::FindLeaf(const std::vector<std::string>& components) const
{
    if (components.empty())
        return nullptr;
    CBranch* pBranch = m_pRoot;
    for (size_t i = 0; i + 1 < components.size() && pBranch; ++i)
        pBranch = pBranch->FindBranch(components[i]);
    return pBranch ? pBranch->FindLeaf(components.back()) : nullptr;
}

TuningControl::CBranch* TuningControl::CNodePath::FindBranch(const std::vector<std::string>& components) const
{
    CBranch* pBranch = m_pRoot;
    for (size_t i = 0; i < components.size() && pBranch; ++i)
        pBranch = pBranch->FindBranch(components[i]);
    return pBranch;
}

TuningControl::CLeaf* TuningControl::CNodePath::SetLeaf(const std::vector<std::string>& components,
                                                        const CLeafDesc& desc, const std::vector<float>& values)
{
    if (components.empty())
        return nullptr;
    CBranch* pBranch = m_pRoot;
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        CBranch* pChild = pBranch->FindBranch(components[i]);
        pBranch = pChild ? pChild : &pBranch->AddBranch(components[i]);
    }
    CLeaf* pLeaf = pBranch->FindLeaf(components.back());
    if (!pLeaf)
        pLeaf = &pBranch->AddLeaf(components.back());
    pLeaf->Assign(desc, values);
    return pLeaf;
}

std::vector<std::string> TuningControl::CNodePath::Split(const std::string& name)
{
    std::vector<std::string> components;
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        components.push_back(name.substr(start, dot - start));
        if (dot == std::string::npos)
            return components;
        start = dot + 1;
    }
}

std::string TuningControl::CNodePath::Join(const std::vector<std::string>& components)
{
    std::string name;
    for (size_t i = 0; i < components.size(); ++i) {
        if (i > 0)
            name += '.';
        name += components[i];
    }
    return name;
}
