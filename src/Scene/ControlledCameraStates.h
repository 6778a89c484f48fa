// The ten numbered views of the user-controlled cameras, kept between runs in
// "ControlledCameraStates.bin" in the working folder: ten 128-byte records,
// little-endian, record i belonging to digit key i.
#pragma once

#include <windows.h>

#include <array>
#include <string>

struct ControlledCameraState {
    float position[3]; // y-up frame for the free camera
    float centre[3]; // the orbiting camera's centre; zero for the free camera
    float look[3]; // the orbiting camera's look direction
    float rotation[16]; // the free camera's rotation, row-major
    BYTE reserved[8];
    BYTE valid; // 1: saved
    BYTE padding[3];
    float farPlane;
    float nearPlane;
    float fov; // radians
    float roll; // the orbiting camera's roll angle
};
static_assert(sizeof(ControlledCameraState) == 128);

using ControlledCameraStates = std::array<ControlledCameraState, 10>;

extern const char* const ControlledCameraStatesFile;

// Reads the file into states. A missing file leaves them as they are; a file
// that is not exactly ten records, or holds a record no camera could have
// written (a valid flag other than 0 and 1, a number that is not finite), is
// logged and ignored. True when the states were read.
bool LoadControlledCameraStates(ControlledCameraStates& states, const std::string& path = ControlledCameraStatesFile);
// Writes through a temporary file renamed over the old one, so a failed write
// never leaves a damaged file; a failure is logged.
bool SaveControlledCameraStates(const ControlledCameraStates& states,
                                const std::string& path = ControlledCameraStatesFile);
