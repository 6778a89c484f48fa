// Helpers shared by the tuning tests: reading what the log got, and reaching leaves
// without creating them.
#pragma once

#include "Utils/Log.h"
#include "Utils/TuningControl/Branch.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/TuningControl.h"

#include <string>

// The log text written since the capture was made.
class CLogCapture {
public:
    CLogCapture()
        : m_Start(MainLog.GetText().size())
    {
    }
    std::string Text() const { return MainLog.GetText().substr(m_Start); }
    size_t Count(const std::string& needle) const
    {
        const std::string text = Text();
        size_t count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++count;
        return count;
    }

private:
    size_t m_Start;
};

inline TuningControl::CLeaf* FindLeaf(TuningControl& tuning, const std::string& name)
{
    return tuning.GetPath().FindLeaf(TuningControl::CNodePath::Split(name));
}

inline float CurrentValue(TuningControl& tuning, const std::string& name, size_t index = 0)
{
    TuningControl::CLeaf* pLeaf = FindLeaf(tuning, name);
    return pLeaf ? pLeaf->GetValue(index).m_fCurrent : -12345.0f;
}
