#include "Utils/Log.h"

int main()
{
    LogPrintf(&MainLog, "Quellmoor 3D Screensaver\n");
    return 0;
}
