// One hot key of the application: the key and window message that trigger it,
// what it does, and the two columns of its help text. The one list of them
// serves the key dispatch, the loading screen and the F1 help.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

struct HelpLine {
    // Runs the hot key; true = handled, the run goes on.
    using Action = std::function<bool(intptr_t)>;

    int m_iKey = 0;
    UINT m_uMessage = 0;
    Action m_Action;
    std::string m_strKeyText;
    std::string m_strDescription;
    intptr_t m_Argument = 0;
};
