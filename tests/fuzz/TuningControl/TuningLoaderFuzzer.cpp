// Feeds any text to the tunable-parameter loader, then writes the tree it built and
// walks its rows, as saving and the panel would.
#include "Utils/Log.h"
#include "Utils/TuningControl/Branch.h"
#include "Utils/TuningControl/TuningControl.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Keep only the last messages: the log would otherwise grow with every input.
    MainLog.SetLineLimit(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TuningControl tuning;
    tuning.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));

    char* pBuffer = nullptr;
    size_t length = 0;
    if (FILE* pFile = open_memstream(&pBuffer, &length)) {
        tuning.GetRoot().WriteValues(pFile, "");
        tuning.GetRoot().WriteState(pFile, "");
        std::fclose(pFile);
    }
    std::free(pBuffer);

    const int rows = tuning.GetRoot().CountLines();
    for (int row = 0; row < rows && row < 64; ++row)
        tuning.MoveCursor(1);
    return 0;
}
