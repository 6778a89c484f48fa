// The configurator: starts the maker's manager program in configuration mode and
// returns at once. Shows one message when the manager is not there. Returns 0.
#include "ManagerLauncher.h"

int main()
{
    StartManager(GetManagerPath());
    return 0;
}
