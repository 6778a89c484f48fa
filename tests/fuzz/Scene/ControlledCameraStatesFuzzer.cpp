// The saved camera views over arbitrary bytes: a file is taken whole or not
// at all, and what is taken holds only flags and finite numbers.
#include "Scene/ControlledCameraStates.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/quellmoor-camera-states-fuzz-" + std::to_string(getpid()) + ".bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    ControlledCameraStates states{};
    const bool loaded = LoadControlledCameraStates(states, path);
    std::remove(path.c_str());
    if (loaded && size != sizeof(ControlledCameraStates))
        std::abort(); // only a whole file of ten records is taken
    for (const ControlledCameraState& state : states) {
        if (state.valid > 1 || !std::isfinite(state.fov) || !std::isfinite(state.position[0]))
            std::abort();
    }
    return 0;
}
