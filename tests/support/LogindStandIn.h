// A stand-in for systemd-logind on a system bus of its own: a dbus-daemon
// listening in a temporary folder, and a thread that answers what the power
// layer asks of logind (the idle action and its time-out, the session's
// LockedHint) and counts the Suspend and Hibernate calls instead of acting.
//     LogindStandIn logind("suspend", 1000000);
//     env: "DBUS_SYSTEM_BUS_ADDRESS=" + logind.Address() ... logind.Suspends()
#pragma once

#include "TempFolder.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

struct DBusConnection;

class LogindStandIn {
public:
    LogindStandIn(const std::string& idleAction, uint64_t idleMicroseconds);
    ~LogindStandIn();
    LogindStandIn(const LogindStandIn&) = delete;
    LogindStandIn& operator=(const LogindStandIn&) = delete;

    // False where dbus-daemon is missing or the bus did not come up.
    bool Running() const { return m_pConnection != nullptr; }
    const std::string& Address() const { return m_strAddress; }
    void SetLocked(bool locked) { m_bLocked = locked; }
    int Suspends() const { return m_nSuspends; }

private:
    void Serve();

    TempFolder m_Folder{"logind"};
    std::string m_strAddress;
    std::string m_strIdleAction;
    uint64_t m_uIdleMicroseconds;
    pid_t m_BusPid = -1;
    DBusConnection* m_pConnection = nullptr;
    std::atomic<bool> m_bLocked{false};
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nSuspends{0};
    std::thread m_Thread;
};
