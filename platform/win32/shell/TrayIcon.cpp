// The notification-area icon on its own thread: GTK and the application
// indicator are used there only; the other threads hand it work through the
// toolkit's loop (g_idle_add) and take the chosen menu items from a locked queue.
#include "shellapi.h"

#include "PlatformLog.h"
#include "libloaderapi.h"

#include <libayatana-appindicator/app-indicator.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace {

const char kIconName[] = "quellmoor-tray";

struct TrayThread {
    std::thread thread;
    std::mutex mutex;
    std::deque<UINT> commands; // guarded by mutex
    std::string iconFolder;
    AppIndicator* indicator = nullptr; // the tray thread's
};

TrayThread g_Tray;

// Runs the work in the tray thread's loop.
void Post(std::function<void()> work)
{
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void QueueCommand(GtkMenuItem*, gpointer id)
{
    std::lock_guard<std::mutex> lock(g_Tray.mutex);
    g_Tray.commands.push_back(GPOINTER_TO_UINT(id));
}

std::string Tip(const NOTIFYICONDATAA& data)
{
    return std::string(data.szTip, strnlen(data.szTip, sizeof(data.szTip)));
}

// The icon theme of the indicator is a folder: the icon resource's PNG goes into a private one.
bool WriteIcon(HICON icon)
{
    HRSRC resource = FindResourceA(nullptr, reinterpret_cast<LPCSTR>(icon), MAKEINTRESOURCEA(14));
    const void* bytes = resource ? LockResource(LoadResource(nullptr, resource)) : nullptr;
    if (!bytes) {
        QmPlatformLog("Tray icon: the icon resource is missing\n");
        return false;
    }
    if (g_Tray.iconFolder.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string pattern = std::string(runtime && *runtime == '/' ? runtime : "/tmp") + "/quellmoor-tray-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            QmPlatformLog("Tray icon: can't make a folder for the icon\n");
            return false;
        }
        g_Tray.iconFolder = pattern;
    }
    const std::string path = g_Tray.iconFolder + "/" + kIconName + ".png";
    FILE* file = std::fopen(path.c_str(), "wb");
    const size_t size = SizeofResource(nullptr, resource);
    bool written = file && std::fwrite(bytes, 1, size, file) == size;
    if (file)
        written &= std::fclose(file) == 0;
    if (!written)
        QmPlatformLog("Tray icon: can't write %s\n", path.c_str());
    return written;
}

void RemoveIconFolder()
{
    if (g_Tray.iconFolder.empty())
        return;
    unlink((g_Tray.iconFolder + "/" + kIconName + ".png").c_str());
    rmdir(g_Tray.iconFolder.c_str());
    g_Tray.iconFolder.clear();
}

void RunTray(std::string tip, std::promise<bool>& started)
{
    // The process keeps its own locale; GTK would set it from the environment.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) {
        started.set_value(false);
        return;
    }
    g_Tray.indicator = app_indicator_new_with_path(
        "quellmoor-wallpaper", kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS, g_Tray.iconFolder.c_str());
    app_indicator_set_title(g_Tray.indicator, tip.c_str());
    // An indicator without a menu is not shown.
    app_indicator_set_menu(g_Tray.indicator, GTK_MENU(gtk_menu_new()));
    app_indicator_set_status(g_Tray.indicator, APP_INDICATOR_STATUS_ACTIVE);
    started.set_value(true);
    gtk_main();
    app_indicator_set_status(g_Tray.indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(g_Tray.indicator);
    g_Tray.indicator = nullptr;
    while (gtk_events_pending())
        gtk_main_iteration();
}

GtkWidget* MenuItem(const QmTrayMenuItem& item)
{
    if (item.uFlags & MF_SEPARATOR)
        return gtk_separator_menu_item_new();
    GtkWidget* widget = nullptr;
    if (item.uFlags & MF_CHECKED) {
        widget = gtk_check_menu_item_new_with_label(item.text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
    } else {
        widget = gtk_menu_item_new_with_label(item.text.c_str());
    }
    gtk_widget_set_sensitive(widget, (item.uFlags & MF_GRAYED) == 0);
    g_signal_connect(widget, "activate", G_CALLBACK(QueueCommand), GUINT_TO_POINTER(item.uID));
    return widget;
}

// The balloon as a desktop notification (org.freedesktop.Notifications).
bool Notify(const NOTIFYICONDATAA& data)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    const std::string title(data.szInfoTitle, strnlen(data.szInfoTitle, sizeof(data.szInfoTitle)));
    const std::string text(data.szInfo, strnlen(data.szInfo, sizeof(data.szInfo)));
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
        "Notify",
        g_variant_new("(susssasa{sv}i)", title.c_str(), 0u, "", title.c_str(), text.c_str(), nullptr, nullptr,
                      static_cast<gint32>(data.uTimeout ? data.uTimeout : 3000)),
        nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

} // namespace

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data)
{
    if (!data)
        return FALSE;
    switch (message) {
    case NIM_ADD: {
        if (g_Tray.thread.joinable() || !(data->uFlags & NIF_ICON) || !WriteIcon(data->hIcon))
            return FALSE;
        std::promise<bool> started;
        g_Tray.thread = std::thread(RunTray, Tip(*data), std::ref(started));
        if (started.get_future().get())
            return TRUE;
        g_Tray.thread.join();
        RemoveIconFolder();
        return FALSE;
    }
    case NIM_MODIFY:
        if (!g_Tray.thread.joinable())
            return FALSE;
        if (data->uFlags & NIF_ICON)
            WriteIcon(data->hIcon);
        if (data->uFlags & (NIF_TIP | NIF_ICON))
            Post([tip = Tip(*data)] {
                app_indicator_set_title(g_Tray.indicator, tip.c_str());
                app_indicator_set_icon_full(g_Tray.indicator, kIconName, tip.c_str());
            });
        return (data->uFlags & NIF_INFO) ? (Notify(*data) ? TRUE : FALSE) : TRUE;
    case NIM_DELETE:
        if (!g_Tray.thread.joinable())
            return FALSE;
        Post([] { gtk_main_quit(); });
        g_Tray.thread.join();
        RemoveIconFolder();
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL QmSetTrayMenu(const std::vector<QmTrayMenuItem>& items)
{
    if (!g_Tray.thread.joinable())
        return FALSE;
    Post([items] {
        GtkWidget* menu = gtk_menu_new();
        for (const QmTrayMenuItem& item : items) {
            GtkWidget* widget = MenuItem(item);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
            gtk_widget_show(widget);
        }
        app_indicator_set_menu(g_Tray.indicator, GTK_MENU(menu));
    });
    return TRUE;
}

BOOL QmTakeTrayCommand(UINT* id)
{
    std::lock_guard<std::mutex> lock(g_Tray.mutex);
    if (g_Tray.commands.empty() || !id)
        return FALSE;
    *id = g_Tray.commands.front();
    g_Tray.commands.pop_front();
    return TRUE;
}
