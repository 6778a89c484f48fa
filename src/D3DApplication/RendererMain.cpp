#include "Utils/Log.h"

int main()
{
    LogPrintf("Quellmoor 3D Screensaver\n");
    return 0;
}
