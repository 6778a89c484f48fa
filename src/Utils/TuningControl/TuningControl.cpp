#include "Utils/TuningControl/TuningControl.h"

#include "Utils/Log.h"
#include "Utils/TuningControl/Branch.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/RenameRule.h"
#include "Utils/TuningControl/StructLoader.h"
#include "Utils/TuningControl/VisibleFilter.h"

#include <set>
#include <utility>

TuningControl::TuningControl()
    : m_pRoot(std::make_unique<CBranch>())
    , m_pLoader(std::make_unique<CStructLoader>(m_pRoot.get()))
    , m_pPath(std::make_unique<CNodePath>(m_pRoot.get()))
    , m_pFilter(std::make_unique<CVisibleFilter>(m_pRoot.get()))
{
    m_pRoot->SetAlwaysShown(true);
}

TuningControl::~TuningControl() = default;

bool TuningControl::Exists(const std::string& name) { return m_pPath->FindLeaf(CNodePath::Split(name)) != nullptr; }

float* TuningControl::GetValuePtr(const std::string& name)
{
    CLeaf* pLeaf = m_pPath->GetLeaf(name);
    pLeaf->MarkShownAndUsed();
    return &pLeaf->GetFirstValue().m_fCurrent;
}

float* TuningControl::GetValuePtrWithDefault(const std::string& name, float fDefault)
{
    if (!Exists(name)) {
        CLeaf* pLeaf = m_pPath->GetLeaf(name);
        pLeaf->MarkShownAndUsed();
        pLeaf->GetFirstValue().m_fCurrent = fDefault;
    }
    return GetValuePtr(name);
}

void TuningControl::Register(const std::string& name, Callback1 callback)
{
    RegisterEntry({name}, [callback](const float* v) { callback(v[0]); });
}

void TuningControl::Register2(const std::string& name1, const std::string& name2, Callback2 callback)
{
    RegisterEntry({name1, name2}, [callback](const float* v) { callback(v[0], v[1]); });
}

void TuningControl::Register3(const std::string& name1, const std::string& name2, const std::string& name3,
                              Callback3 callback)
{
    RegisterEntry({name1, name2, name3}, [callback](const float* v) { callback(v[0], v[1], v[2]); });
}

void TuningControl::Register4(const std::string& name1, const std::string& name2, const std::string& name3,
                              const std::string& name4, Callback4 callback)
{
    RegisterEntry({name1, name2, name3, name4}, [callback](const float* v) { callback(v[0], v[1], v[2], v[3]); });
}

void TuningControl::Register5(const std::string& name1, const std::string& name2, const std::string& name3,
                              const std::string& name4, const std::string& name5, Callback5 callback)
{
    RegisterEntry({name1, name2, name3, name4, name5},
                  [callback](const float* v) { callback(v[0], v[1], v[2], v[3], v[4]); });
}

void TuningControl::RegisterEntry(const std::vector<std::string>& names, std::function<void(const float*)> callback)
{
    CallbackTable& table = m_Callbacks[names.size() - 1];
    const CCallbackEntry entry{std::move(callback), names};
    for (const std::string& name : names)
        table.emplace(name, entry);
    CallEntry(entry);
}

float TuningControl::ReadValue(const std::string& name)
{
    CLeaf* pLeaf = m_pPath->GetLeaf(name);
    pLeaf->MarkShownAndUsed();
    return pLeaf->GetFirstValue().m_fCurrent;
}

void TuningControl::CallEntry(const CCallbackEntry& entry)
{
    float values[5] = {};
    for (size_t i = 0; i < entry.m_Names.size(); ++i)
        values[i] = ReadValue(entry.m_Names[i]);
    entry.m_Callback(values);
}

// Callbacks are copied out first: one of them may register, or rename, others.
void TuningControl::CallTablesFrom(size_t firstTable, const std::string& name)
{
    for (size_t table = firstTable; table < m_Callbacks.size(); ++table) {
        const auto range = m_Callbacks[table].equal_range(name);
        std::vector<CCallbackEntry> entries;
        for (auto it = range.first; it != range.second; ++it)
            entries.push_back(it->second);
        for (const CCallbackEntry& entry : entries)
            CallEntry(entry);
    }
}

void TuningControl::SetValue(const std::string& name, float value)
{
    // The application sets the handler at start-up; until then only the callbacks hear.
    if (m_pChangeHandler)
        m_pChangeHandler->OnChange(name, value);
    const auto range = m_Callbacks[0].equal_range(name);
    std::vector<CCallbackEntry> entries;
    for (auto it = range.first; it != range.second; ++it)
        entries.push_back(it->second);
    for (const CCallbackEntry& entry : entries)
        entry.m_Callback(&value);
    CallTablesFrom(1, name);
}

void TuningControl::ApplyName(const std::string& name) { CallTablesFrom(0, name); }

void TuningControl::ApplyAll()
{
    for (const CallbackTable& table : m_Callbacks) {
        std::vector<CCallbackEntry> entries;
        for (const auto& item : table)
            entries.push_back(item.second);
        for (const CCallbackEntry& entry : entries)
            CallEntry(entry);
    }
}

void TuningControl::AddRenameRule(const std::string& pattern, const std::string& replacement)
{
    try {
        m_RenameRules.emplace_back(std::regex(pattern, std::regex::ECMAScript), replacement);
    } catch (const std::regex_error& error) {
        LogPrintf(&MainLog, "Tuning: rename rule \"%s\" is not a valid expression (%s)\n", pattern.c_str(),
                  error.what());
        return;
    }

    CallbackTable& table = m_Callbacks[0];
    std::vector<std::pair<std::string, std::string>> moves;
    std::set<std::string> newNames;
    for (auto it = table.begin(); it != table.end(); it = table.upper_bound(it->first)) {
        std::string newName;
        for (const CRenameRule& rule : m_RenameRules) {
            if (rule.Rename(it->first, newName)) {
                moves.emplace_back(it->first, newName);
                newNames.insert(newName);
                break;
            }
        }
    }

    for (const auto& move : moves) {
        const auto range = table.equal_range(move.first);
        std::vector<CCallbackEntry> entries;
        for (auto it = range.first; it != range.second; ++it)
            entries.push_back(it->second);
        table.erase(move.first);
        for (CCallbackEntry& entry : entries) {
            entry.m_Names.assign(1, move.second);
            table.emplace(move.second, std::move(entry));
        }
        m_pPath->GetLeaf(move.first)->Hide();
    }

    for (const std::string& name : newNames) {
        if (!Exists(name)) {
            CLeaf* pLeaf = m_pPath->GetLeaf(name);
            pLeaf->MarkShownAndUsed();
            pLeaf->GetFirstValue().m_fCurrent = 0.0f;
        }
        m_pPath->GetLeaf(name)->MarkShownAndUsed();
        ApplyName(name);
    }
}

const std::string& TuningControl::GetFilterText() const { return m_pFilter->GetText(); }
