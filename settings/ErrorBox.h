// The programs' error box: a modal message with an error icon when a display is
// there, always also a line on standard error. QUELLMOOR_NO_MESSAGE_BOXES keeps
// it to the line (tests).
#pragma once

#include <string>

typedef struct _GtkWindow GtkWindow;

// Texts in UTF-8. The owner may be null.
void ShowErrorBox(GtkWindow* owner, const std::string& text, const std::string& caption);
