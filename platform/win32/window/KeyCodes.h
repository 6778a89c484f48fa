// SDL key codes to Windows virtual-key codes.
#pragma once

#include <windef.h>

#include <SDL_keycode.h>

namespace qmwindow {

// 0 for keys without a virtual-key code.
UINT VirtualKeyFromSDL(SDL_Keycode key);

} // namespace qmwindow
