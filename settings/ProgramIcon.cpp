#include "ProgramIcon.h"

#include "Utils/Log.h"

#include <gtk/gtk.h>
#include <libloaderapi.h>
#include <windows.h>

namespace {
// The icon's resource: the type and number the renderer files its tray icon under.
constexpr WORD IconResourceType = 14;
constexpr WORD IconResourceId = 100;
} // namespace

std::string ProgramIconResource()
{
    HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(IconResourceId), MAKEINTRESOURCEA(IconResourceType));
    HGLOBAL data = info ? LoadResource(nullptr, info) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    return bytes ? std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, info)) : std::string();
}

bool SetProgramIcon(const std::string& png)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    const bool written =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &error);
    // Closed whatever the write gave, so the loader ends cleanly; its error
    // is kept only when the write had none.
    const bool closed = gdk_pixbuf_loader_close(loader, error ? nullptr : &error);
    GdkPixbuf* picture = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (picture)
        gtk_window_set_default_icon(picture);
    else
        LogPrintf(&MainLog, "Error: the program's icon is no picture (%s)\n", error ? error->message : "no data");
    if (error)
        g_error_free(error);
    g_object_unref(loader);
    return picture != nullptr;
}
