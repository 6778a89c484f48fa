#include "Utils/TuningControl/VisibleFilter.h"

#include "Utils/TuningControl/Branch.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_push_back_actor.hpp>

namespace sp = boost::spirit::classic;

namespace {
bool Contains(const std::string& name, const std::string& word)
{
    return boost::algorithm::to_upper_copy(name).find(word) != std::string::npos;
}
} // namespace

bool TuningControl::CVisibleFilter::Apply()
{
    m_Words.clear();
    // A word that no "." follows is still collected: its action has run before the
    // repetition gives it back.
    const sp::rule<sp::phrase_scanner_t> word = sp::lexeme_d[+(sp::alnum_p | '_')];
    const sp::rule<sp::phrase_scanner_t> filter = *(!word[sp::push_back_a(m_Words)] >> '.');
    const bool bMatched = sp::parse(m_sText.c_str(), filter, sp::space_p).hit;

    m_pRoot->ClearFilterExpanded();
    Filter(*m_pRoot, 0);

    if (!m_sText.empty()) {
        const bool bTrailingDot = m_sText.back() == '.';
        std::string text;
        for (size_t i = 0; i < m_Words.size(); ++i)
            text += (i > 0 ? "." : "") + m_Words[i];
        if (bTrailingDot)
            text += '.';
        m_sText = text;
    }
    return bMatched;
}

void TuningControl::CVisibleFilter::Filter(CBranch& branch, size_t firstWord)
{
    if (firstWord >= m_Words.size()) {
        branch.SetShown(true);
        return;
    }
    for (auto& child : branch.GetBranches()) {
        if (Contains(child.first, m_Words[firstWord])) {
            Filter(child.second, firstWord + 1);
            if (firstWord + 1 >= m_Words.size())
                branch.SetFilterExpanded(true);
        } else {
            Filter(child.second, firstWord);
        }
    }
    for (auto& child : branch.GetLeaves()) {
        const bool bPasses = firstWord + 1 == m_Words.size() && Contains(child.first, m_Words[firstWord]);
        child.second.SetShown(bPasses);
        if (bPasses)
            branch.SetFilterExpanded(true);
    }
}
