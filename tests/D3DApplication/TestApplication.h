// The framework with its protected steps in reach of the tests, and the log since a mark.
#pragma once

#include "d3dapp.h"

#include "Utils/Log.h"

#include <string>

namespace d3dapptest {

class TestApplication : public CD3DApplication {
public:
    explicit TestApplication(const std::string& commandLine = "")
        : CD3DApplication(commandLine)
    {
    }
    using CD3DApplication::CreateDeviceWithFallbacks;
    using CD3DApplication::OnUserInput;
    using CD3DApplication::SetUpPowerManagement;
    using CD3DApplication::StepMonitorCountdown;
    using CD3DApplication::StepSleepCountdown;
};

class LogMark {
public:
    LogMark()
        : m_uMark(MainLog.GetText().size())
    {
    }
    std::string Since() const { return MainLog.GetText().substr(m_uMark); }

private:
    size_t m_uMark;
};

} // namespace d3dapptest
