// Suspend, hibernate, the idle policy and the session's lock through
// systemd-logind on the system bus; the mains supply from sysfs. Without a bus or logind every call
// fails and the reason is logged once.
#include "XServer.h"

#include <PlatformLog.h>
#include <windows.h>
#include <powerapi.h>

#include <dbus/dbus.h>

#include <dirent.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr char kService[] = "org.freedesktop.login1";
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";

DBusConnection* SystemBus()
{
    static DBusConnection* s_pBus = nullptr;
    static bool s_bTried = false;
    if (!s_bTried) {
        s_bTried = true;
        DBusError error;
        dbus_error_init(&error);
        s_pBus = dbus_bus_get(DBUS_BUS_SYSTEM, &error);
        if (!s_pBus)
            QmPlatformLog("Power: no system bus (%s); suspend and the idle policy are unavailable\n",
                          error.message ? error.message : "unknown error");
        dbus_error_free(&error);
    }
    return s_pBus;
}

// Sends a call and returns its reply (null on failure, reported once per member).
DBusMessage* Call(DBusMessage* message)
{
    DBusConnection* bus = SystemBus();
    if (!bus || !message) {
        if (message)
            dbus_message_unref(message);
        return nullptr;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, message, 5000, &error);
    if (!reply)
        QmPlatformLog("Power: logind call %s failed: %s\n", dbus_message_get_member(message),
                      error.message ? error.message : "unknown error");
    dbus_error_free(&error);
    dbus_message_unref(message);
    return reply;
}

// What a property of logind holds, by its type: a string, an unsigned 64-bit number or a truth value.
struct PropertyValue {
    std::string* text = nullptr;
    dbus_uint64_t* number = nullptr;
    bool* truth = nullptr;
};

// A property of one of logind's objects.
bool GetProperty(const char* path, const char* interface, const char* name, PropertyValue value)
{
    DBusMessage* message = dbus_message_new_method_call(kService, path, "org.freedesktop.DBus.Properties", "Get");
    if (!message)
        return false;
    dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusMessage* reply = Call(message);
    if (!reply)
        return false;
    bool found = false;
    DBusMessageIter iter, variant;
    if (dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&iter, &variant);
        const int type = dbus_message_iter_get_arg_type(&variant);
        if (value.text && type == DBUS_TYPE_STRING) {
            const char* text = nullptr;
            dbus_message_iter_get_basic(&variant, &text);
            *value.text = text ? text : "";
            found = true;
        } else if (value.number && type == DBUS_TYPE_UINT64) {
            dbus_message_iter_get_basic(&variant, value.number);
            found = true;
        } else if (value.truth && type == DBUS_TYPE_BOOLEAN) {
            dbus_bool_t truth = FALSE;
            dbus_message_iter_get_basic(&variant, &truth);
            *value.truth = truth != FALSE;
            found = true;
        }
    }
    dbus_message_unref(reply);
    return found;
}

bool CallAction(const char* member)
{
    DBusMessage* message = dbus_message_new_method_call(kService, kPath, kManager, member);
    if (!message)
        return false;
    dbus_bool_t interactive = FALSE;
    dbus_message_append_args(message, DBUS_TYPE_BOOLEAN, &interactive, DBUS_TYPE_INVALID);
    DBusMessage* reply = Call(message);
    if (!reply)
        return false;
    dbus_message_unref(reply);
    return true;
}

} // namespace

namespace qmpower {

// The session this process runs in ("auto"); a process outside any session
// asks once and is told no more.
bool SessionLocked()
{
    static bool s_bAnswers = true;
    bool locked = false;
    if (s_bAnswers && !GetProperty("/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
                                   "LockedHint", {nullptr, nullptr, &locked}))
        s_bAnswers = false;
    return locked;
}

} // namespace qmpower

// logind's idle action stands for the policy on mains and battery alike; the
// monitor's time-out is the DPMS off time-out.
BOOL GetCurrentPowerPolicies(GLOBAL_POWER_POLICY* global, POWER_POLICY* policy)
{
    if (!global || !policy) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string action;
    dbus_uint64_t microseconds = 0;
    if (!GetProperty(kPath, kManager, "IdleAction", {&action}) ||
        !GetProperty(kPath, kManager, "IdleActionUSec", {nullptr, &microseconds})) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::memset(policy, 0, sizeof(*policy));
    USER_POWER_POLICY& user = policy->user;
    const DWORD powerAction = action == "suspend"     ? PowerActionSleep
                              : action == "hibernate" ? PowerActionHibernate
                                                      : PowerActionNone;
    user.IdleAc.Action = user.IdleDc.Action = powerAction;
    const ULONG seconds = powerAction == PowerActionNone ? 0 : static_cast<ULONG>(microseconds / 1000000);
    user.IdleTimeoutAc = user.IdleTimeoutDc = seconds;
    UINT videoOff = 0;
    SystemParametersInfoA(SPI_GETPOWEROFFTIMEOUT, 0, &videoOff, 0);
    user.VideoTimeoutAc = user.VideoTimeoutDc = videoOff;
    return TRUE;
}

BOOL GetSystemPowerStatus(SYSTEM_POWER_STATUS* status)
{
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memset(status, 0, sizeof(*status));
    status->ACLineStatus = 255;
    status->BatteryFlag = 255;
    status->BatteryLifePercent = 255;
    DIR* folder = opendir("/sys/class/power_supply");
    if (!folder)
        return TRUE;
    while (dirent* entry = readdir(folder)) {
        const std::string base = std::string("/sys/class/power_supply/") + entry->d_name;
        std::ifstream type(base + "/type");
        std::string kind;
        if (!(type >> kind) || kind != "Mains")
            continue;
        std::ifstream online(base + "/online");
        int value = 0;
        if (online >> value)
            status->ACLineStatus = value ? 1 : 0;
    }
    closedir(folder);
    return TRUE;
}

BOOL SetSuspendState(BOOL hibernate, BOOL, BOOL)
{
    if (CallAction(hibernate ? "Hibernate" : "Suspend"))
        return TRUE;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

BOOL SetSystemPowerState(BOOL suspend, BOOL)
{
    if (CallAction(suspend ? "Suspend" : "Hibernate"))
        return TRUE;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
