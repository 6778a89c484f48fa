#include "LogindStandIn.h"

#include <dbus/dbus.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

extern char** environ;

namespace {

constexpr char kService[] = "org.freedesktop.login1";

void AppendVariant(DBusMessage* reply, int type, const char* signature, const void* value)
{
    DBusMessageIter iter, variant;
    dbus_message_iter_init_append(reply, &iter);
    dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    dbus_message_iter_close_container(&iter, &variant);
}

} // namespace

LogindStandIn::LogindStandIn(const std::string& idleAction, uint64_t idleMicroseconds)
    : m_strIdleAction(idleAction)
    , m_uIdleMicroseconds(idleMicroseconds)
{
    if (access("/usr/bin/dbus-daemon", X_OK) != 0)
        return;
    const std::string socket = m_Folder / "system_bus_socket";
    m_strAddress = "unix:path=" + socket;
    const std::string config = m_Folder / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>system</type><listen>"
                          << m_strAddress
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                             "<allow receive_sender=\"*\"/></policy></busconfig>\n";
    std::string configArgument = "--config-file=" + config;
    char* argv[] = {const_cast<char*>("/usr/bin/dbus-daemon"), configArgument.data(), const_cast<char*>("--nofork"),
                    const_cast<char*>("--nopidfile"), nullptr};
    // The bus's complaints (it may not raise its file limit) go to a file beside it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (m_Folder / "bus.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&m_BusPid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_BusPid = -1;
        return;
    }
    DBusError error;
    dbus_error_init(&error);
    for (int attempt = 0; attempt < 100 && !m_pConnection; ++attempt) {
        usleep(50 * 1000);
        if (access(socket.c_str(), F_OK) != 0)
            continue;
        m_pConnection = dbus_connection_open_private(m_strAddress.c_str(), &error);
        dbus_error_free(&error);
    }
    if (!m_pConnection)
        return;
    // Programs a daemon runs as another user reach the bus too.
    chmod(m_Folder.Path().c_str(), 0755);
    chmod(socket.c_str(), 0777);
    if (!dbus_bus_register(m_pConnection, &error) ||
        dbus_bus_request_name(m_pConnection, kService, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        dbus_error_free(&error);
        dbus_connection_close(m_pConnection);
        dbus_connection_unref(m_pConnection);
        m_pConnection = nullptr;
        return;
    }
    m_Thread = std::thread([this] { Serve(); });
}

LogindStandIn::~LogindStandIn()
{
    m_bStop = true;
    if (m_Thread.joinable())
        m_Thread.join();
    if (m_pConnection) {
        dbus_connection_close(m_pConnection);
        dbus_connection_unref(m_pConnection);
    }
    if (m_BusPid > 0) {
        kill(m_BusPid, SIGTERM);
        waitpid(m_BusPid, nullptr, 0);
    }
}

void LogindStandIn::Serve()
{
    while (!m_bStop && dbus_connection_read_write(m_pConnection, 100)) {
        while (DBusMessage* message = dbus_connection_pop_message(m_pConnection)) {
            if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) {
                dbus_message_unref(message);
                continue;
            }
            const char* member = dbus_message_get_member(message);
            DBusMessage* reply = nullptr;
            const char* interface = nullptr;
            const char* name = nullptr;
            if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "Get") &&
                dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                      DBUS_TYPE_INVALID)) {
                reply = dbus_message_new_method_return(message);
                const char* action = m_strIdleAction.c_str();
                const dbus_uint64_t microseconds = m_uIdleMicroseconds;
                const dbus_bool_t locked = m_bLocked ? TRUE : FALSE;
                if (std::strcmp(name, "IdleAction") == 0)
                    AppendVariant(reply, DBUS_TYPE_STRING, "s", &action);
                else if (std::strcmp(name, "IdleActionUSec") == 0)
                    AppendVariant(reply, DBUS_TYPE_UINT64, "t", &microseconds);
                else if (std::strcmp(name, "LockedHint") == 0)
                    AppendVariant(reply, DBUS_TYPE_BOOLEAN, "b", &locked);
                else {
                    dbus_message_unref(reply);
                    reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_PROPERTY, name);
                }
            } else if (member && (std::strcmp(member, "Suspend") == 0 || std::strcmp(member, "Hibernate") == 0)) {
                ++m_nSuspends;
                reply = dbus_message_new_method_return(message);
            } else {
                reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, member ? member : "");
            }
            dbus_connection_send(m_pConnection, reply, nullptr);
            dbus_message_unref(reply);
            dbus_message_unref(message);
        }
    }
}
