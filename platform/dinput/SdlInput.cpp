// SDL2 events into the input state.
#include "InputState.h"

#include <SDL.h>

namespace {

int VirtualKeyFromSdl(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + (key - SDLK_F1);
    switch (key) {
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_CAPSLOCK:
        return VK_CAPITAL;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_MINUS:
        return VK_OEM_MINUS;
    case SDLK_PERIOD:
        return VK_OEM_PERIOD;
    default:
        return 0;
    }
}

int VirtualKeyFromButton(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return VK_LBUTTON;
    case SDL_BUTTON_RIGHT:
        return VK_RBUTTON;
    case SDL_BUTTON_MIDDLE:
        return VK_MBUTTON;
    case SDL_BUTTON_X1:
        return 0x05;
    case SDL_BUTTON_X2:
        return 0x06;
    default:
        return 0;
    }
}

// The window's origin on the screen; (0, 0) without a display or window.
void WindowOrigin(Uint32 windowId, int* x, int* y)
{
    *x = *y = 0;
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    if (SDL_Window* window = SDL_GetWindowFromID(windowId))
        SDL_GetWindowPosition(window, x, y);
}

} // namespace

void DInputHandleSdlEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int key = VirtualKeyFromSdl(event.key.keysym.sym);
        if (key == 0)
            break;
        if (event.type == SDL_KEYDOWN)
            DInput::KeyDown(key);
        else
            DInput::KeyUp(key);
        // The keyboard's own lock state wins over counting presses.
        DInput::SetToggled(VK_CAPITAL, (event.key.keysym.mod & KMOD_CAPS) != 0);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int key = VirtualKeyFromButton(event.button.button);
        if (key != 0 && event.type == SDL_MOUSEBUTTONDOWN)
            DInput::KeyDown(key);
        else if (key != 0)
            DInput::KeyUp(key);
        break;
    }
    case SDL_MOUSEMOTION: {
        DInput::MouseMotion(event.motion.xrel, event.motion.yrel);
        int x, y;
        WindowOrigin(event.motion.windowID, &x, &y);
        DInput::CursorMoved(x + event.motion.x, y + event.motion.y);
        break;
    }
    case SDL_MOUSEWHEEL: {
        int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        DInput::MouseWheel(notches * 120);
        break;
    }
    default:
        break;
    }
}
