/*
 * Writes the error to standard error first, so it is recorded even when no box can be shown.
 */
#include "ErrorBox.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

void ShowErrorBox(GtkWindow* owner, const std::string& text, const std::string& caption)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    if (std::getenv("QUELLMOOR_NO_MESSAGE_BOXES") || !gtk_init_check(nullptr, nullptr))
        return;
    // The "%s" keeps percent signs in the text from being read as formats.
    GtkWidget* box =
        gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}
