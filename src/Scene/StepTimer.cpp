#include "Scene/StepTimer.h"

#include <algorithm>
#include <vector>

namespace {

// Never freed: timers owned by objects that live to the process's end are
// destroyed after every other static.
std::vector<CStepTimer*>& Timers()
{
    static auto* timers = new std::vector<CStepTimer*>();
    return *timers;
}

} // namespace

CStepTimer::CStepTimer(DWORD intervalMs, std::function<void()> callback)
    : m_dwInterval(intervalMs)
    , m_Callback(std::move(callback))
{
    Timers().push_back(this);
}

CStepTimer::~CStepTimer()
{
    auto& timers = Timers();
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void CStepTimer::RunDue(DWORD nowMs)
{
    // A callback may destroy timers (its own included): run from a copy and
    // skip those that are gone.
    std::vector<CStepTimer*> timers = Timers();
    for (CStepTimer* timer : timers) {
        auto& live = Timers();
        if (std::find(live.begin(), live.end(), timer) == live.end())
            continue;
        if (!timer->m_bStarted) {
            timer->m_bStarted = true;
            timer->m_dwLastRun = nowMs;
            continue;
        }
        if (nowMs - timer->m_dwLastRun < timer->m_dwInterval)
            continue;
        timer->m_dwLastRun = nowMs;
        timer->m_Callback();
    }
}

size_t CStepTimer::Count() { return Timers().size(); }
