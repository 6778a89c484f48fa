/*
 * Shows an error box with the caller's buttons, blocks until it is answered and returns the id of
 * the pressed button, or closeId when there was no choice or the box could not be shown.
 */
#include <SDL.h>

#include <vector>

#include "winuser.h"

// SDL shows a message box without its video being started, on a display connection of its own.
INT_PTR ShowButtonDialog(LPCSTR caption, LPCSTR text, const DIALOGBUTTON* buttons, int count, int closeId)
{
    std::vector<SDL_MessageBoxButtonData> data;
    for (int i = 0; i < count; ++i) {
        Uint32 flags = 0;
        if (buttons[i].isDefault)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].isCancel)
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back({flags, buttons[i].id, buttons[i].text});
    }
    const SDL_MessageBoxData box = {
        SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
        nullptr,
        caption ? caption : "",
        text ? text : "",
        static_cast<int>(data.size()),
        data.data(),
        nullptr,
    };
    int pressed = -1;
    // Closing the box without a button leaves -1, so button ids must not be negative.
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0)
        return closeId;
    return pressed;
}
