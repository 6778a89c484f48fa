// Picks items at random so that each is used about as often as the others and
// the one picked last is avoided while others are left. Draws from the C
// runtime generator the application seeds at start-up.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

template <class T>
class CRandomSelector {
public:
    void Add(const T& item)
    {
        m_Items.push_back(item);
        m_UseCounts.push_back(0);
        m_nSelected = -1;
    }
    // Appends without forgetting the last pick.
    void Append(const T& item)
    {
        m_Items.push_back(item);
        m_UseCounts.push_back(0);
    }
    void Clear()
    {
        m_Items.clear();
        m_UseCounts.clear();
    }

    // The least used items not excluded, in index order; the last pick is
    // excluded too unless nothing else is left.
    std::vector<int> GetCandidates()
    {
        m_Excluded.push_back(m_nSelected);
        std::vector<int> candidates;
        int least = 0;
        for (int i = 0; i < int(m_Items.size()); ++i) {
            if (std::find(m_Excluded.begin(), m_Excluded.end(), i) != m_Excluded.end())
                continue;
            if (candidates.empty() || m_UseCounts[i] < least) {
                candidates.assign(1, i);
                least = m_UseCounts[i];
            } else if (m_UseCounts[i] == least) {
                candidates.push_back(i);
            }
        }
        if (candidates.empty() && m_nSelected >= 0)
            candidates.push_back(m_nSelected);
        m_Excluded.pop_back();
        return candidates;
    }

    // Picks an item (the selector must not be empty) and counts its use;
    // returns its index.
    int Pick()
    {
        std::vector<int> candidates = GetCandidates();
        if (candidates.empty())
            m_nSelected = rand() % int(m_Items.size());
        else
            m_nSelected = candidates[rand() % int(candidates.size())];
        if (m_nSelected >= 0 && m_nSelected < int(m_Items.size()))
            ++m_UseCounts[m_nSelected];
        return m_nSelected;
    }

    std::vector<T> m_Items;
    std::vector<int> m_UseCounts;
    int m_nSelected = -1;
    std::vector<int> m_Excluded;
};
