#include "Scene/ControlledCameraStates.h"

#include "Utils/Log.h"

#include <OutsideFile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

const char* const ControlledCameraStatesFile = "ControlledCameraStates.bin";

namespace {

constexpr size_t kFileSize = sizeof(ControlledCameraStates);

bool Plausible(const ControlledCameraState& state)
{
    if (state.valid > 1)
        return false;
    float numbers[32];
    static_assert(offsetof(ControlledCameraState, reserved) == 100);
    std::memcpy(numbers, &state, 100);
    for (int i = 0; i < 25; ++i) {
        if (!std::isfinite(numbers[i]))
            return false;
    }
    return std::isfinite(state.farPlane) && std::isfinite(state.nearPlane) && std::isfinite(state.fov) &&
           std::isfinite(state.roll);
}

} // namespace

bool LoadControlledCameraStates(ControlledCameraStates& states, const std::string& path)
{
    QmOutsideFile::Status status = QmOutsideFile::Status::Refused;
    std::string reason;
    FILE* file = QmOutsideFile::OpenStream(path, QmOutsideFile::Kind::Data, &status, &reason);
    if (status == QmOutsideFile::Status::Refused)
        LogPrintf(&MainLog, "Error: %s, saved camera states ignored\n", reason.c_str());
    if (!file)
        return false;
    ControlledCameraStates read;
    size_t size = std::fread(read.data(), 1, kFileSize, file);
    bool longer = std::fgetc(file) != EOF;
    std::fclose(file);
    if (size != kFileSize || longer) {
        LogPrintf(&MainLog, "Error: %s is not %u bytes long, saved camera states ignored\n", path.c_str(),
                  unsigned(kFileSize));
        return false;
    }
    for (const ControlledCameraState& state : read) {
        if (!Plausible(state)) {
            LogPrintf(&MainLog, "Error: %s is damaged, saved camera states ignored\n", path.c_str());
            return false;
        }
    }
    states = read;
    return true;
}

bool SaveControlledCameraStates(const ControlledCameraStates& states, const std::string& path)
{
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        LogPrintf(&MainLog, "Error: cannot write %s, camera states not saved\n", temporary.c_str());
        return false;
    }
    bool written = std::fwrite(states.data(), 1, kFileSize, file) == kFileSize;
    written = std::fflush(file) == 0 && written;
    written = fsync(fileno(file)) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        LogPrintf(&MainLog, "Error: cannot write %s, camera states not saved\n", path.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
